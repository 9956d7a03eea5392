# What the sample doors share: talking to the caller on the terminal Portico gives them
# (their standard input and output), and the caller's name from the drop file.

# A line to the caller; the terminal ends it with CR LF.
say() {
    printf '%s\n' "$*"
}

# A question, and the caller's answer in $answer, read and echoed by the terminal.
ask() {
    printf '%s' "$*"
    answer=
    IFS= read -r answer || true
}

# The caller's name from the drop file PORTICO_DROPFILE names, on the line its kind of
# file holds it; else whoever calls (a PCBoard system directory holds no such line).
caller_name() {
    file=${PORTICO_DROPFILE:-}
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
