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

# The caller's name: line 10 of DOOR.SYS, else whoever calls.
caller_name() {
    name=$(sed -n '10p' "${PORTICO_DROPFILE:-}" 2>/dev/null | tr -d '\r')
    echo "${name:-caller}"
}
