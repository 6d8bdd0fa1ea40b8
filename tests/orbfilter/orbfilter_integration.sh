#!/bin/bash
# Integration tests of the built orbfilter on jobs made by make_jobs.sh.
#   orbfilter_integration.sh <case> <orbfilter> <job folder> <work folder>
# Cases: cli, producers, binary, sigterm, file_size_limit, read_error,
# ppd_fetch, user_file, write_errors.
set -uo pipefail
case_name=$1
orbfilter=$2
jobs=$3
work=$4

readonly queue=velmora-it-queue
readonly version_text="Orbfilter for Linux Version is Phase3 PreAlpha1"
# shellcheck source=checks-lib.sh
source "$(dirname "$0")/checks-lib.sh"
check_name="$case_name"
fresh_folder "$work"

# run_filter <name> <input> <user> <options>: runs the filter as CUPS does
# (argument 0 is the queue name) with a private TMPDIR; sets status and
# leaves <name>.out, <name>.err and the folder <name>.tmp.
run_filter() {
    local name=$1 input=$2 user=$3 options=$4
    mkdir -p "$work/$name.tmp"
    (TMPDIR="$work/$name.tmp" exec -a "$queue" "$orbfilter" 42 "$user" "Integration job" 1 "$options" \
        < "$input" > "$work/$name.out" 2> "$work/$name.err")
    status=$?
}

expect_no_temp_files() {  # <name>
    if [ -n "$(ls -A "$work/$1.tmp")" ]; then
        fail "$1: temporary files left behind: $(ls -A "$work/$1.tmp")"
    fi
}

# Byte offset of the first line that begins with <prefix>, or nothing.
line_offset() {  # <file> <prefix>
    grep -a -b -m1 "^$2" "$1" | cut -d: -f1
}

# from_line <file> <prefix>: the file from the first line beginning with prefix.
from_line() {
    local offset
    offset=$(line_offset "$1" "$2")
    [ -n "$offset" ] && tail -c +"$((offset + 1))" "$1"
}

# render <file> <folder>: one text file per page (Ghostscript txtwrite) and the
# ink coverage of every page.
render() {
    mkdir -p "$2"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -o "$2/page-%03d.txt" "$1" > "$2/gs.log" 2>&1
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=inkcov -o "$2/inkcov.txt" "$1" >> "$2/gs.log" 2>&1
}

# check_job <name> <job> <user> <options>: the filter's output prints the same
# pages as the job, and everything after the setup section passes byte for byte.
check_job() {
    local name=$1 job=$2
    run_filter "$name" "$job" "$3" "$4"
    [ "$status" -eq 0 ] || fail "$name: exit status $status"
    [ -s "$work/$name.err" ] && fail "$name: wrote on standard error: $(head -c 200 "$work/$name.err")"
    expect_no_temp_files "$name"

    # The device takes the PostScript after the PJL header; render that part.
    from_line "$work/$name.out" '%!PS-Adobe' > "$work/$name.ps" || fail "$name: no %!PS-Adobe line in the output"
    render "$job" "$work/$name.in-render"
    render "$work/$name.ps" "$work/$name.out-render"
    local pages_in pages_out
    pages_in=$(ls "$work/$name.in-render"/page-*.txt 2>/dev/null | wc -l)
    pages_out=$(ls "$work/$name.out-render"/page-*.txt 2>/dev/null | wc -l)
    [ "$pages_in" -gt 0 ] || fail "$name: the job itself renders no page"
    [ "$pages_in" -eq "$pages_out" ] || fail "$name: $pages_in pages in, $pages_out out"
    cat "$work/$name.in-render"/page-*.txt > "$work/$name.in.txt"
    cat "$work/$name.out-render"/page-*.txt > "$work/$name.out.txt" 2>/dev/null
    cmp -s "$work/$name.in.txt" "$work/$name.out.txt" || fail "$name: rendered text differs"
    cmp -s "$work/$name.in-render/inkcov.txt" "$work/$name.out-render/inkcov.txt" ||
        fail "$name: ink coverage differs"
    [ -s "$work/$name.in.txt" ] || [ "$name" = binary ] || fail "$name: the job renders no text"

    # With no sheets requested, nothing after "%%EndSetup" is changed.
    from_line "$job" '%%EndSetup' > "$work/$name.in-tail"
    from_line "$work/$name.out" '%%EndSetup' > "$work/$name.out-tail"
    [ -s "$work/$name.in-tail" ] || fail "$name: the job has no %%EndSetup line"
    cmp -s "$work/$name.in-tail" "$work/$name.out-tail" || fail "$name: output after %%EndSetup differs"
}

case "$case_name" in
cli)
    mkdir -p "$work/cli.tmp"
    (cd "$work" && TMPDIR="$work/cli.tmp" exec -a "$queue" "$orbfilter" --version > version.out 2> version.err)
    [ $? -eq 0 ] || fail "--version: non-zero exit status"
    [ "$(cat "$work/version.out")" = "$version_text" ] || fail "--version: wrong text"
    [ "$(wc -c < "$work/version.out")" -eq 48 ] || fail "--version: not the text and one line feed"
    [ -s "$work/version.err" ] && fail "--version: wrote on standard error"

    refused=("--version extra" "1 user title" "1 user title 1" "1 user title 1 opts file.ps" "")
    for arguments in "${refused[@]}"; do
        # shellcheck disable=SC2086
        (TMPDIR="$work/cli.tmp" exec -a "$queue" "$orbfilter" $arguments < /dev/null \
            > "$work/refused.out" 2> "$work/refused.err")
        status=$?
        [ "$status" -eq 1 ] || fail "arguments '$arguments': exit status $status"
        [ "$(cat "$work/refused.err")" = "$version_text" ] &&
            [ "$(wc -c < "$work/refused.err")" -eq 47 ] || fail "arguments '$arguments': wrong message"
        [ -s "$work/refused.out" ] && fail "arguments '$arguments': wrote on standard output"
    done
    expect_no_temp_files cli
    ;;
producers)
    for job in groff enscript poppler cairo ps2write pdf; do
        check_job "$job" "$jobs/$job.job" velmora-no-such-user "Duplex=None PageSize=A4 InputSlot=Tray1"
    done
    # A local account (the user file is looked for, the name is stamped).
    check_job groff-local "$jobs/groff.job" root ""
    ;;
binary)
    check_job binary "$jobs/binary.job" velmora-no-such-user ""
    # The byte comparison after "%%EndSetup" covered the image sections.
    [ "$(wc -c < "$work/binary.in-tail")" -gt 100000 ] || fail "binary: the pages are missing"
    head -c 100000 "$work/binary.in-tail" | tr -d -c '\000' | wc -c | grep -q '^[1-9]' ||
        fail "binary: the job holds no NUL byte"
    ;;
sigterm)
    # Cancel a job while its document is still arriving: the spool file is
    # open but has no name, and nothing is left behind. SIGQUIT and SIGINT
    # are taken like SIGTERM.
    for signal_name in TERM QUIT INT HUP; do
        name=sig$signal_name
        mkdir -p "$work/$name.tmp"
        rm -f "$work/in.fifo"
        mkfifo "$work/in.fifo"
        (TMPDIR="$work/$name.tmp" exec -a "$queue" "$orbfilter" 42 velmora-no-such-user title 1 "" \
            < "$work/in.fifo" > "$work/$name.out" 2> "$work/$name.err") &
        pid=$!
        exec 3> "$work/in.fifo"
        head -c 20000 "$jobs/groff.job" >&3
        spooling=
        for ((i = 0; i < 400; i++)); do
            if ls -l "/proc/$pid/fd" 2> /dev/null | grep -q "$work/$name.tmp/.*(deleted)"; then
                spooling=yes
                break
            fi
            sleep 0.05
        done
        [ -n "$spooling" ] || fail "$name: no spool file open while the document arrives"
        [ -z "$(ls -A "$work/$name.tmp")" ] ||
            fail "$name: the spool file keeps a name while the job runs: $(ls -A "$work/$name.tmp")"
        kill -"$signal_name" "$pid"
        wait "$pid"
        status=$?
        exec 3>&-
        [ "$status" -ne 0 ] || fail "$name: exit status 0 after SIG$signal_name"
        expect_no_temp_files "$name"
    done
    ;;
file_size_limit)
    # The spool file outgrows the file-size limit: SIGXFSZ ends the job with
    # an error status instead of a core dump, and no copy of the document stays.
    mkdir -p "$work/fsize.tmp"
    (TMPDIR="$work/fsize.tmp" exec -a "$queue" prlimit --fsize=65536 "$orbfilter" 42 \
        velmora-no-such-user title 1 "" < "$jobs/binary.job" > /dev/null 2> "$work/fsize.err")
    status=$?
    [ "$status" -eq 1 ] || fail "file size limit: exit status $status"
    expect_no_temp_files fsize
    ;;
read_error)
    # A read error on the input is not the end of the job: the device must
    # not get a cut job reported as printed. A folder as standard input
    # gives EISDIR on the first read.
    run_filter read_error "$work" velmora-no-such-user ""
    [ "$status" -eq 1 ] || fail "read error: exit status $status"
    grep -q '^ERROR: Unable to read the job' "$work/read_error.err" ||
        fail "read error: no ERROR line: $(cat "$work/read_error.err")"
    expect_no_temp_files read_error
    ;;
ppd_fetch)
    # A scheduler that accepts the connection and never answers: a job
    # cancelled while its PPD is being fetched ends at once, not after the
    # client library gives up, and leaves no file.
    mkdir -p "$work/fetch.tmp"
    python3 - "$work/silent.sock" "$work/accepted" <<'PYTHON' &
import socket, sys, time
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sys.argv[1])
server.listen(8)
held = []
open(sys.argv[2] + ".listening", "w").close()
while True:
    connection, _ = server.accept()
    held.append(connection)
    open(sys.argv[2], "w").close()
PYTHON
    server_pid=$!
    for ((i = 0; i < 200; i++)); do [ -e "$work/accepted.listening" ] && break; sleep 0.05; done
    (TMPDIR="$work/fetch.tmp" CUPS_SERVER="$work/silent.sock" exec -a "$queue" "$orbfilter" 42 \
        velmora-no-such-user title 1 "" < "$jobs/groff.job" > /dev/null 2> "$work/fetch.err") &
    pid=$!
    for ((i = 0; i < 400; i++)); do [ -e "$work/accepted" ] && break; sleep 0.05; done
    [ -e "$work/accepted" ] || fail "ppd fetch: the filter never asked the scheduler"
    kill -TERM "$pid"
    # Far less than the client library's own time-out, which a blocked
    # signal would wait for.
    for ((i = 0; i < 200; i++)); do kill -0 "$pid" 2> /dev/null || break; sleep 0.05; done
    if kill -0 "$pid" 2> /dev/null; then
        fail "ppd fetch: the cancelled job is still running 10 s after SIGTERM"
        kill -KILL "$pid"
    fi
    wait "$pid"
    status=$?
    kill "$server_pid"
    wait "$server_pid" 2> /dev/null
    [ "$status" -ne 0 ] || fail "ppd fetch: exit status 0 after SIGTERM"
    expect_no_temp_files fetch
    ;;
user_file)
    # The user's file as a FIFO nobody writes to, and as a link to an
    # endless device: the job neither waits nor grows, and prints. The file
    # lives in the filter's real configuration folder (root only).
    if [ "$(id -u)" -ne 0 ]; then
        echo "skipped: the configuration folder needs root"
        exit 77
    fi
    config_folder=/usr/share/velmora/root
    user_queue=velmora-it-userfile-$$
    made_root=; made_folder=
    [ -d /usr/share/velmora ] || { mkdir -p /usr/share/velmora && made_root=yes; }
    [ -d "$config_folder" ] || { mkdir -p "$config_folder" && made_folder=yes; }
    config=$config_folder/$user_queue.cfg
    for kind in fifo zero-link; do
        rm -f "$config"
        if [ "$kind" = fifo ]; then mkfifo "$config"; else ln -s /dev/zero "$config"; fi
        mkdir -p "$work/$kind.tmp"
        (TMPDIR="$work/$kind.tmp" exec -a "$user_queue" timeout -s KILL 60 "$orbfilter" 42 root \
            "User file job" 1 "" < "$jobs/groff.job" > "$work/$kind.out" 2> "$work/$kind.err")
        status=$?
        [ "$status" -eq 0 ] || fail "$kind: exit status $status"
        from_line "$work/$kind.out" '%!PS-Adobe' > "$work/$kind.ps" || fail "$kind: no document"
        render "$work/$kind.ps" "$work/$kind.render"
        [ -n "$(ls "$work/$kind.render"/page-*.txt 2> /dev/null)" ] || fail "$kind: prints no page"
        # The stamped job name shows the file was not taken for settings.
        grep -a -q '@PJL JOB NAME="User file job [0-9]\{6\} [0-9]\{6\}"' "$work/$kind.out" ||
            fail "$kind: job name line $(grep -a -m1 'JOB NAME' "$work/$kind.out")"
        expect_no_temp_files "$kind"
    done
    rm -f "$config"
    [ -n "$made_folder" ] && rmdir "$config_folder"
    [ -n "$made_root" ] && rmdir /usr/share/velmora
    ;;
write_errors)
    # A full device: an error line and status 1, and no temporary file left.
    mkdir -p "$work/full.tmp"
    (TMPDIR="$work/full.tmp" exec -a "$queue" "$orbfilter" 42 velmora-no-such-user title 1 "" \
        < "$jobs/pdf.job" > /dev/full 2> "$work/full.err")
    status=$?
    [ "$status" -eq 1 ] || fail "full output: exit status $status"
    grep -q '^ERROR: ' "$work/full.err" || fail "full output: no ERROR line"
    expect_no_temp_files full

    # A reader that goes away: the same, also where SIGPIPE would end the
    # process (its default, which the caller may have changed).
    mkdir -p "$work/pipe.tmp"
    (TMPDIR="$work/pipe.tmp" exec env --default-signal=PIPE bash -c 'exec -a "$0" "$@"' \
        "$queue" "$orbfilter" 42 velmora-no-such-user title 1 "" \
        < "$jobs/pdf.job" 2> "$work/pipe.err") | head -c 1 > /dev/null
    status=${PIPESTATUS[0]}
    [ "$status" -eq 1 ] || fail "closed pipe: exit status $status"
    grep -q '^ERROR: ' "$work/pipe.err" || fail "closed pipe: no ERROR line"
    expect_no_temp_files pipe

    # No spool file can be made: TMPDIR is a plain file.
    echo x > "$work/not-a-folder"
    (TMPDIR="$work/not-a-folder" exec -a "$queue" "$orbfilter" 42 velmora-no-such-user title 1 "" \
        < "$jobs/groff.job" > "$work/nospool.out" 2> "$work/nospool.err")
    status=$?
    [ "$status" -eq 1 ] || fail "no spool file: exit status $status"
    grep -q '^ERROR: ' "$work/nospool.err" || fail "no spool file: no ERROR line"
    [ -s "$work/nospool.out" ] && fail "no spool file: wrote on standard output"
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

finish_checks
