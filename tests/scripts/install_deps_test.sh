#!/usr/bin/env bash
# The dependency script against stand-ins for dpkg-query, apt-get, sudo and sleep: what it
# installs for building alone (the demo) and for the tests, that a package whose triggers
# are pending counts as installed, that another apt run's lock is waited for, and that any
# other failure of apt is one.
set -uo pipefail
script=${1:?usage: install_deps_test.sh PATH/TO/install-deps.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

mkdir "$work/bin"
# dpkg-query -W -f=FORMAT PACKAGE: the package's status from $work/status ("package status"
# lines); a package not listed is not installed.
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
for p; do :; done
status=$(sed -n "s/^$p //p" "$WORK/status")
[ -n "$status" ] || exit 1
printf '%s' "$status"
EOF
# apt-get: its arguments logged; it fails once for each line of $work/failures, with that
# line as its message.
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
echo "$*" >>"$WORK/apt.log"
if [ -s "$WORK/failures" ]; then
    head -n 1 "$WORK/failures" >&2
    sed -i 1d "$WORK/failures"
    exit 100
fi
EOF
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
printf '#!/bin/sh\n' >"$work/bin/sleep"
chmod +x "$work/bin"/*

# run NAME [ARG]: the script with the stand-ins; its output in $out, its status in $got.
run() {
    rm -f "$work/apt.log"
    touch "$work/apt.log"
    out=$(WORK=$work PATH="$work/bin:$PATH" bash "$script" "$@" 2>&1)
    got=$?
}
installed() {  # the packages the last run's last install asked apt-get for
    grep -o 'install -y -qq .*' "$work/apt.log" | tail -n 1 | cut -d' ' -f4-
}

build="cmake g++ make pkg-config libtelnet-dev zlib1g-dev libwebsockets-dev libssl-dev"
: >"$work/status"
: >"$work/failures"
run build
[ "$got" -eq 0 ] || fail "build: exit $got: $out"
[ "$(installed)" = "$build" ] || fail "build installs '$(installed)', not '$build'"

run
[ "$got" -eq 0 ] || fail "tests: exit $got: $out"
for p in $build libgtest-dev libbenchmark-dev libvterm-dev faketime clang-format lintian; do
    grep -qw -- "$p" <<<"$(installed)" || fail "tests: $p is not installed: $(installed)"
done

# Everything there, one package with its triggers still to run: nothing to install.
for p in $build; do echo "$p install ok installed"; done >"$work/status"
sed -i 's/^libtelnet-dev .*/libtelnet-dev install ok triggers-pending/' "$work/status"
run build
[ "$got" -eq 0 ] && [ ! -s "$work/apt.log" ] || fail "triggers pending: apt was run: $(cat "$work/apt.log")"
sed -i 's/^libtelnet-dev .*/libtelnet-dev deinstall ok config-files/' "$work/status"
run build
[ "$(installed)" = "libtelnet-dev" ] || fail "a removed package is not installed: '$(installed)'"

# Another apt run holds the lists' lock, then the cache's: waited for, then installed.
: >"$work/status"
printf '%s\n' "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" \
    "E: Could not get lock /var/cache/apt/archives/lock. It is held by process 1 (apt-get)" \
    >"$work/failures"
run build
[ "$got" -eq 0 ] || fail "lock: exit $got: $out"
grep -q "Waiting for the lock of another apt run" <<<"$out" || fail "lock: no word of the wait: $out"
[ "$(installed)" = "$build" ] || fail "lock: installs '$(installed)'"

# Any other failure is one at once.
echo "E: Unable to locate package libtelnet-dev" >"$work/failures"
run build
[ "$got" -ne 0 ] || fail "a failed apt run passed"
[ "$(wc -l <"$work/apt.log")" -eq 1 ] || fail "a failed apt run was tried again"

[ "$failures" -eq 0 ] && echo "install-deps: all cases passed"
exit "$failures"
