# What the sample doors share: talking to the caller on the line Portico lends them
# (their standard input and output), and the caller's name from the drop file.

cr=$(printf '\r')
lf=$(printf '\n.')  # a command substitution strips a trailing LF, so one with a dot after
lf=${lf%.}
pending=  # a key typed right behind an Enter, for the next question

# A DOOR32.SYS host may hand the caller's socket over at the number on its line 2 (0 to 2,
# or -1: standard input and output): the door talks on it.
drop_file=${PORTICO_DROPFILE:-}
case $(printf '%s' "$drop_file" | tr '[:lower:]' '[:upper:]') in
    *SFDOORS.DAT*) ;;
    *DOOR32.SYS*)
        handle=$(sed -n 2p "$drop_file" 2>/dev/null | tr -d '\r ')
        if [ "${handle:-0}" -gt 2 ] 2>/dev/null && { true <&"$handle"; } 2>/dev/null; then
            eval "exec <&$handle >&$handle"
        fi
        ;;
esac

# A terminal (a host's pty) is read as a socket is, byte by byte with the door's own echo,
# whatever mode the host left it in: raw for the door's time, and given back as it was.
if [ -t 0 ]; then
    terminal_mode=$(stty -g)
    trap 'stty "$terminal_mode"' EXIT
    trap 'exit 1' HUP INT TERM
    stty raw -echo
fi

# A line to the caller; CR LF, since neither a socket nor a raw terminal adds the CR.
say() {
    printf '%s\r\n' "$*"
}

# One byte from the caller in $c (empty at the end of the line's input).
read_byte() {
    c=$(dd bs=1 count=1 2>/dev/null; echo .)
    c=${c%.}
}

# A question, and the caller's answer in $answer, echoed as it is typed. CR, CR LF, CR NUL
# and LF alone (as netcat sends it) are each one Enter.
ask() {
    printf '%s' "$*"
    answer=
    while :; do
        if [ -n "$pending" ]; then
            c=$pending
            pending=
        else
            read_byte
        fi
        case $c in
            "$cr")
                # A telnet client's Enter is CR NUL or CR LF: its second byte goes too, and
                # any other comes back as the first of the next answer.
                c=$(timeout 0.3 dd bs=1 count=1 2>/dev/null | tr -d '\000'; echo .)
                c=${c%.}
                [ "$c" = "$lf" ] || pending=$c
                break
                ;;
            "" | "$lf") break ;;
            *) answer=$answer$c; printf '%s' "$c" ;;
        esac
    done
    printf '\r\n'
}

# The caller's name from the drop file PORTICO_DROPFILE names, on the line its kind of
# file holds it; else whoever calls (a PCBoard system directory holds no such line).
caller_name() {
    file=$drop_file
    case $(printf '%s' "$file" | tr '[:lower:]' '[:upper:]') in
        *SFDOORS.DAT*) line=2 ;;
        *DOOR32.SYS*) line=6 ;;
        *DOOR.SYS*) line=10 ;;
        *CALLINFO.BBS*)
            # Line 1 is the caller's record number in one layout, the name in the other.
            line=1
            sed -n 1p "$file" 2>/dev/null | tr -d '\r ' | grep -q '^[0-9][0-9]*$' && line=2
            ;;
        *USERINFO.DAT*) line=1 ;;
        *) line= ;;
    esac
    name=
    [ -n "$line" ] && name=$(sed -n "${line}p" "$file" 2>/dev/null | tr -d '\r')
    echo "${name:-caller}"
}
