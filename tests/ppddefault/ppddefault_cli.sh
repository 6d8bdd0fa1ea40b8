#!/bin/bash
# Runs the ppddefault program on a copy of the tests' PPD file in a server root
# of its own and checks what it prints, its exit status and what became of the
# PPD. Usage: ppddefault_cli.sh CASE PATH-TO-ppddefault
set -u

case_name=$1
program=$2
test_ppd=$(dirname "$0")/office.ppd
nobody_uid=65534
nobody_gid=65534
# Small enough that the temporary copy of the test PPD (about 3 KB) cannot be written.
size_limit=1024

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

[ -r "$test_ppd" ] || { echo "missing $test_ppd" >&2; exit 1; }
[ -x "$program" ] || { echo "missing program $program" >&2; exit 1; }

work=$(mktemp -d /tmp/ppddefault-cli-XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
root=$work/etc
mkdir -p "$root/ppd" "$work/bin"
cp "$program" "$work/bin/ppddefault"
chmod 755 "$work/bin/ppddefault"
ppd=$root/ppd/office.ppd
cp "$test_ppd" "$ppd"
chmod 644 "$ppd"

# Runs the program as another, unprivileged user when started as root, so that
# file permissions apply; as that same user otherwise.
as_other_user() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=$nobody_uid --regid=$nobody_gid --clear-groups "$@"
    else
        "$@"
    fi
}

expect_ppd_untouched() {
    cmp -s "$test_ppd" "$ppd" || fail "the PPD was changed"
    local entries
    entries=$(ls -A "$root/ppd")
    [ "$entries" = "office.ppd" ] || fail "ppd folder holds: $(echo $entries)"
}

case $case_name in
success)
    output=$(CUPS_SERVERROOT=$root "$work/bin/ppddefault" office PageSize=A4 Duplex=DuplexNoTumble)
    status=$?
    [ "$status" -eq 0 ] || fail "exit status $status"
    [ "$output" = "success" ] || fail "output '$output'"
    # No newline after the word.
    printf 'success' > "$work/expected-output"
    CUPS_SERVERROOT=$root "$work/bin/ppddefault" office > "$work/output"
    cmp -s "$work/expected-output" "$work/output" || fail "output is not exactly 'success'"
    sed -e 's/^\*DefaultPageSize: Letter$/*DefaultPageSize: A4/' \
        -e 's/^\*DefaultDuplex: None$/*DefaultDuplex: DuplexNoTumble/' "$test_ppd" > "$work/expected"
    cmp -s "$work/expected" "$ppd" || { fail "PPD differs from the expected edit"; diff "$work/expected" "$ppd" >&2; }
    [ "$(ls -A "$root/ppd")" = "office.ppd" ] || fail "leftover files: $(ls -A "$root/ppd")"
    ;;
control_character)
    # A form feed in a value would make a PPD line that CUPS cannot load.
    output=$(CUPS_SERVERROOT=$root "$work/bin/ppddefault" office "PageSize=A4"$'\f' Duplex=None)
    status=$?
    [ "$status" -eq 0 ] || fail "exit status $status"
    [ "$output" = "ppddefault: option names and values must not contain control characters" ] ||
        fail "output '$output'"
    expect_ppd_untouched
    ;;
usage)
    output=$("$work/bin/ppddefault")
    status=$?
    [ "$status" -eq 0 ] || fail "exit status $status"
    [ "$output" = "Usage: ppddefault queue [Option=Value ...]" ] || fail "output '$output'"
    ;;
killed_while_writing)
    # The file size limit stops the program with SIGXFSZ in the middle of
    # writing the new text.
    CUPS_SERVERROOT=$root prlimit --fsize=$size_limit "$work/bin/ppddefault" office PageSize=A4 > "$work/output"
    status=$?
    [ "$status" -eq $((128 + $(kill -l XFSZ))) ] || fail "exit status $status, expected death by SIGXFSZ"
    grep -q success "$work/output" && fail "reported success"
    expect_ppd_untouched
    ;;
write_failure)
    # With SIGXFSZ ignored, writing past the limit fails with EFBIG instead.
    output=$(trap '' XFSZ; CUPS_SERVERROOT=$root prlimit --fsize=$size_limit "$work/bin/ppddefault" office PageSize=A4)
    status=$?
    [ "$status" -eq 0 ] || fail "exit status $status"
    case $output in
    "ppddefault: cannot write $ppd.tmp."??????": File too large") ;;
    *) fail "output '$output'" ;;
    esac
    expect_ppd_untouched
    ;;
unreadable_ppd)
    chmod 000 "$ppd"
    output=$(CUPS_SERVERROOT=$root as_other_user "$work/bin/ppddefault" office PageSize=A4)
    status=$?
    chmod 644 "$ppd"
    [ "$status" -eq 0 ] || fail "exit status $status"
    [ "$output" = "Permission denied" ] || fail "output '$output'"
    expect_ppd_untouched
    ;;
folder_not_writable)
    chmod 555 "$root/ppd"
    output=$(CUPS_SERVERROOT=$root as_other_user "$work/bin/ppddefault" office PageSize=A4)
    status=$?
    chmod 755 "$root/ppd"
    [ "$status" -eq 0 ] || fail "exit status $status"
    [ "$output" = "ppddefault: cannot create a temporary file beside $ppd: Permission denied" ] ||
        fail "output '$output'"
    expect_ppd_untouched
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "ok: $case_name"
