#!/bin/sh
# A sample door: Portico runs it, lending it the caller's line, and shows the menu again
# when it returns.
. ./doors/CALLER.SH
say ""
say "   Trade Wars - a sample door of the Portico demo board"
say ""
ask "   What do you trade today, $(caller_name)? "
say "   The market takes ${answer:-nothing} at a fair price."
ask "   Press Enter to go back to the menu "
