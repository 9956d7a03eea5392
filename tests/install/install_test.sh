#!/bin/sh
# cmake --install of the build directory given into a scratch prefix: the program, its
# manual page (which man renders without a warning), the README, the host wrapper, the web
# console's service and the sample board with its doors executable.
set -eu
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/portico-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
fail() {
    echo "install: $*" >&2
    exit 1
}
for f in bin/portico libexec/portico/portico-web share/man/man1/portico.1.gz share/doc/portico/README.md \
    share/doc/portico/portico-door.sh share/doc/portico/portico-web.service \
    share/doc/portico/xterm.js-LICENSE share/doc/portico/demo-bbs/PORTICO.CFG \
    share/doc/portico/demo-bbs/DOOR.SYS share/doc/portico/demo-bbs/doors/TRADE.SH; do
    [ -f "$prefix/$f" ] || fail "$f is missing"
done
for f in bin/portico libexec/portico/portico-web share/doc/portico/portico-door.sh share/doc/portico/demo-bbs/doors/TRADE.SH; do
    [ -x "$prefix/$f" ] || fail "$f is not executable"
done
case "$("$prefix/bin/portico" --version)" in
    "portico 2.00 ("*" build)") ;;
    *) fail "the installed program does not run" ;;
esac
# --web finds the web console's program where the install put it.
"$prefix/bin/portico" --web 1.2.3.4:0 2>"$prefix/web.err" && fail "--web took a non-loopback address"
grep -q "is not a loopback address" "$prefix/web.err" || fail "--web did not run portico-web: $(cat "$prefix/web.err")"

MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/portico.1.gz" >"$prefix/man.txt" 2>"$prefix/man.err"
[ ! -s "$prefix/man.err" ] || fail "man: $(cat "$prefix/man.err")"
for text in "portico --run-doors CONFIG DROPFILE" "PORTICO_IDLE" "EXIT STATUS" \
    "--web-cert FILE | --web-insecure" "PORTICO_WEB_TOKEN_FILE"; do
    grep -q -- "$text" "$prefix/man.txt" || fail "the manual page does not show $text"
done
echo "installed and rendered"
