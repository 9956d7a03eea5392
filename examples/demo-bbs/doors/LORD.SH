#!/bin/sh
# A sample door for callers of level 20 with 30 minutes left.
. ./doors/CALLER.SH
say ""
say "   Legend of the Red - a sample door of the Portico demo board"
say ""
ask "   Fight the dragon (Y/N)? "
case $answer in
    [Yy]*) say "   The dragon yawns. Come back with more experience." ;;
    *) say "   A wise choice. The inn is warm." ;;
esac
ask "   Press Enter to go back to the menu "
