#!/bin/sh
# A sample door only the sysop (level 100) may open.
. ./doors/CALLER.SH
say ""
say "   Sysop Tools - the drop file Portico handed over:"
say "   ${PORTICO_DROPFILE:-none}"
ask "   Press Enter to go back to the menu "
