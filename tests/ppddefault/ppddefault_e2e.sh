#!/bin/bash
# ppddefault on a real queue: a private CUPS scheduler creates the queue (and
# its PPD file, with the owner and mode it gives such files), ppddefault
# changes the default page size there, the scheduler serves the changed
# default, and the queue is removed again.
# Usage: ppddefault_e2e.sh PATH-TO-ppddefault SOURCE-DIR
set -u

readonly skip_status=77
readonly test_ppd=$(cd "$(dirname "$0")" && pwd)/office.ppd
readonly queue=velmora-ppddefault-e2e

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The starred (default) choice of PageSize as the scheduler reports it.
served_default_page_size() {
    lpoptions -p "$queue" -l | sed -n 's/^PageSize\/[^:]*:.* \*\([^ ]*\).*$/\1/p'
}

inner() {
    local program=$1
    lpadmin -p "$queue" -E -v "capture:$VELMORA_CAPTURE_DIR" -P "$test_ppd" ||
        { echo "lpadmin could not create the queue" >&2; return 1; }
    local ppd=$CUPS_SERVERROOT/ppd/$queue.ppd
    [ -f "$ppd" ] || { echo "the scheduler made no $ppd" >&2; lpadmin -x "$queue"; return 1; }

    local before_owner before_default target
    before_owner=$(stat -c '%u:%g %a' "$ppd")
    before_default=$(served_default_page_size)
    [ -n "$before_default" ] || fail "no default page size served"
    if [ "$before_default" = "A4" ]; then target=Letter; else target=A4; fi
    local expected
    expected=$(mktemp)
    sed "s/^\*DefaultPageSize: .*\$/*DefaultPageSize: $target/" "$ppd" > "$expected"

    # The server root comes from CUPS_SERVERROOT, as for every CUPS client tool.
    local output
    output=$("$program" "$queue" "PageSize=$target")
    [ "$output" = "success" ] || fail "output '$output'"
    cmp -s "$expected" "$ppd" || { fail "PPD is not the expected edit"; diff "$expected" "$ppd" >&2; }
    rm -f "$expected"
    [ "$(stat -c '%u:%g %a' "$ppd")" = "$before_owner" ] ||
        fail "owner/mode $(stat -c '%u:%g %a' "$ppd"), was $before_owner"
    echo "default page size served: $before_default, then $(served_default_page_size); owner and mode $before_owner"
    [ "$(served_default_page_size)" = "$target" ] ||
        fail "scheduler serves default '$(served_default_page_size)', expected $target"
    local leftovers
    leftovers=$(ls -A "$CUPS_SERVERROOT/ppd" | grep -v "^$queue.ppd\$")
    [ -z "$leftovers" ] || fail "leftover files in the ppd folder: $leftovers"

    lpadmin -x "$queue" || fail "lpadmin could not remove the queue"
    [ ! -e "$ppd" ] || fail "$ppd still there after removing the queue"
    [ "$failures" -eq 0 ]
}

if [ "${1:-}" = "--inner" ]; then
    inner "$2"
    exit $?
fi

program=$1
source_dir=$2
sandbox_script=$source_dir/scripts/cups-sandbox.sh
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the private scheduler needs root"
    exit $skip_status
fi
[ -x "$program" ] || { echo "missing program $program" >&2; exit 1; }
[ -f "$sandbox_script" ] || { echo "missing $sandbox_script" >&2; exit 1; }
[ -r "$test_ppd" ] || { echo "missing $test_ppd" >&2; exit 1; }

sandbox=$(mktemp -d /tmp/ppddefault-e2e-XXXXXX)
chmod 755 "$sandbox"
bash "$sandbox_script" run "$sandbox" -- bash "$0" --inner "$program"
status=$?
if [ "$status" -ne 0 ] && [ -f "$sandbox/log/error_log" ]; then
    echo "--- last lines of the scheduler's error log" >&2
    tail -n 30 "$sandbox/log/error_log" >&2
fi
rm -rf "$sandbox"
[ "$status" -eq 0 ] && echo "ok: ppddefault on a scheduler's queue"
exit "$status"
