#!/bin/bash
# Integration tests of the built orbfilter on jobs made by make_jobs.sh.
#   orbfilter_integration.sh <case> <orbfilter> <job folder> <work folder>
# Cases: cli, producers, binary, sigterm, write_errors.
set -uo pipefail
case_name=$1
orbfilter=$2
jobs=$3
work=$4

readonly queue=velmora-it-queue
readonly version_text="Orbfilter for Linux Version is Phase3 PreAlpha1"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"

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
    # Cancel a job while its document is still arriving: the spool file goes.
    mkdir -p "$work/sigterm.tmp"
    mkfifo "$work/in.fifo"
    (TMPDIR="$work/sigterm.tmp" exec -a "$queue" "$orbfilter" 42 velmora-no-such-user title 1 "" \
        < "$work/in.fifo" > "$work/sigterm.out" 2> "$work/sigterm.err") &
    pid=$!
    exec 3> "$work/in.fifo"
    head -c 20000 "$jobs/groff.job" >&3
    for ((i = 0; i < 200; i++)); do
        [ -n "$(ls -A "$work/sigterm.tmp")" ] && [ -s "$work/sigterm.tmp/$(ls -A "$work/sigterm.tmp" | head -1)" ] && break
        sleep 0.05
    done
    [ -n "$(ls -A "$work/sigterm.tmp")" ] || fail "sigterm: no spool file appeared"
    kill -TERM "$pid"
    wait "$pid"
    status=$?
    exec 3>&-
    [ "$status" -ne 0 ] || fail "sigterm: exit status 0 after SIGTERM"
    expect_no_temp_files sigterm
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

if [ "$failures" -gt 0 ]; then
    echo "$case_name: $failures failure(s)" >&2
    exit 1
fi
echo "$case_name: passed"
