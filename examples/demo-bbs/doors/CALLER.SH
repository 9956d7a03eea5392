# What the sample doors share: talking to the caller on the line Portico lends them
# (their standard input and output), and the caller's name from the drop file.

cr=$(printf '\r')
lf=$(printf '\n')

# A line to the caller; CR LF, since a socket has no terminal to add the CR.
say() {
    printf '%s\r\n' "$*"
}

# A question, and the caller's answer in $answer. A terminal reads the line itself (and
# echoes it); on a socket the door reads byte by byte, echoes what is typed, and takes
# CR, CR LF or LF alone as the Enter.
ask() {
    printf '%s' "$*"
    answer=
    if [ -t 0 ]; then
        IFS= read -r answer || true
        answer=${answer%"$cr"}
        return
    fi
    while :; do
        c=$(dd bs=1 count=1 2>/dev/null; echo .)
        c=${c%.}
        case $c in
            "$cr")
                # A telnet client's Enter is CR NUL or CR LF: the second byte goes too.
                timeout 0.3 dd bs=1 count=1 >/dev/null 2>&1 || true
                break
                ;;
            "" | "$lf") break ;;
            *) answer=$answer$c; printf '%s' "$c" ;;
        esac
    done
    printf '\r\n'
}

# The caller's name: line 10 of DOOR.SYS, else whoever calls.
caller_name() {
    name=$(sed -n '10p' "${PORTICO_DROPFILE:-}" 2>/dev/null | tr -d '\r')
    echo "${name:-caller}"
}
