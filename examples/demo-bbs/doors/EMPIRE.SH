#!/bin/sh
# A sample door for callers with 90 minutes left.
. ./doors/CALLER.SH
say ""
say "   Galactic Empire - a sample door of the Portico demo board"
ask "   Name your planet: "
say "   ${answer:-Nowhere} joins the empire."
ask "   Press Enter to go back to the menu "
