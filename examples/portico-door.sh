#!/bin/sh
# A host's external program for Portico: the host runs this script for a caller who
# chose the door menu, with the drop file's path as the first argument; the script
# starts "portico --run-doors" in the board's directory, which runs the doors the
# caller opens and ends when the caller leaves the menu.
#
#   portico-door.sh DROPFILE [LOCAL]
#
# PORTICO_BOARD names the board's directory (PORTICO.CFG, the display files, the door
# list and the doors); unset, the board is the directory the host started the script in.
# Copy /usr/share/doc/portico/demo-bbs there to start with. A host that gives its doors an
# environment of their own (ENiGMA's env:) must set PATH there too, so that portico is
# found. Callers on modern terminals (PuTTY, a Linux or macOS terminal) want
# PORTICO_CHARSET=auto.
#
# The caller's line: a host that runs doors on a pty or redirects standard input and
# output needs nothing more. A host that hands the caller's socket over as a descriptor
# names it in DOOR32.SYS, or set COMLINK=fd:N here (telnet:fd:N when the stream still
# speaks telnet). Without a console of its own (a door on a host's pty has none) set
# LOCALCON=none.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 DROPFILE [LOCAL]" >&2
    exit 99
fi
board=${PORTICO_BOARD:-$(pwd)}
# The drop file as an absolute path, before the working directory changes.
case $1 in
    /*) drop=$1 ;;
    *) drop=$(pwd)/$1 ;;
esac
shift
cd "$board"
# Minutes without a key before an idle caller is let go (0: never).
: "${PORTICO_IDLE:=5}"
export PORTICO_IDLE
exec portico --run-doors PORTICO.CFG "$drop" "$@"
