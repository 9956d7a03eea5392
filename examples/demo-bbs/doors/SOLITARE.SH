#!/bin/sh
# A sample door that deals one card and returns.
. ./doors/CALLER.SH
say ""
say "   Solitaire - a sample door of the Portico demo board"
set -- Ace 2 3 4 5 6 7 8 9 10 Jack Queen King
second=$(date +%S)
shift $(( ${second#0} % 13 ))  # without the leading 0, which would make it octal
say "   Your card: the $1 of hearts."
ask "   Press Enter to go back to the menu "
