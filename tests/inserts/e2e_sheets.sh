#!/bin/bash
# Insert and interleave sheets end to end: the four-page test document printed
# with lp through the private CUPS scheduler on a queue with the product PPD,
# the sheet options chosen in lp's options; the captured job must render with
# Ghostscript to exactly the expected sequence of document pages and blank
# sides.
#
#   e2e_sheets.sh CASE
#     CASE: interleave, interleave-copy, inserts, inserts-both-sides
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../cups/e2e-lib.sh
. "$here/../cups/e2e-lib.sh"

readonly DOCUMENT="$here/../cups/four-pages.ps"
readonly PPD="${VELMORA_BUILT_PPD_DIR:?}/velmora-oc4500.ppd"

# print_and_check EXPECTED [lp options]: EXPECTED names every rendered page in
# order, "b" for a blank side, a digit for the document page it shows.
print_and_check() {
    local expected=$1
    shift
    e2e_print "$DOCUMENT" "$@"
    local ps="$E2E_WORK/job.ps" prefix="$E2E_WORK/page" count page shown=""
    e2e_postscript "$E2E_PRN" "$ps"
    count=$(e2e_render "$ps" "$prefix")
    for page in $(seq 1 "$count"); do
        if ! grep -q '[^[:space:]]' "$prefix-$page.txt"; then
            shown+="b"
        else
            shown+=$(grep -o 'Test page [0-9]' "$prefix-$page.txt" | head -n 1 | tr -dc '0-9')
        fi
    done
    [ "$shown" = "$expected" ] || fail "the job renders to pages \"$shown\", expected \"$expected\""
    PS=$ps
}

[ $# -eq 1 ] || { echo "usage: $0 CASE" >&2; exit 2; }
e2e_init "sheets_$1"
e2e_add_queue "$PPD"
case "$1" in
    interleave)
        # A blank sheet after every page, the last one included.
        print_and_check "1b2b3b4b" -o ZmIntLvValue=1 -o Tmed=PF1 -o MediaType=Transparency
        ;;
    interleave-copy)
        # Every page printed again, right after itself.
        print_and_check "11223344" -o ZmIntLvValue=2 -o Tmed=PF2
        ;;
    inserts)
        # A blank insert sheet before page 2 ...
        print_and_check "1b234" -o Pins=On -o ZmPageinsertValue=0 -o ZmPageinsertNums=2 \
            -o Pmed=Internal
        ;;
    inserts-both-sides)
        # ... and, typed as a custom list, pages 2 and 3 each opening an insert
        # sheet in a two-sided job: page 2 alone (the body sheet and the insert
        # sheet get blank backs), pages 3 and 4 on the next insert sheet,
        # closed before the trailer.
        print_and_check "1b2b34" -o Pins=On -o ZmPageinsertValue=3 -o ZmPageinsertNums=Custom.3,2 \
            -o Pmed=PF2 -o Duplex=DuplexNoTumble
        sed -n '/^%%Page: 4 4$/,$p' "$PS" | grep -q -x 'restore' ||
            fail "no closing between page 4 and the trailer"
        ;;
    *) echo "unknown case $1" >&2; exit 2 ;;
esac
echo "PASS: sheets $1 (job $E2E_JOB)"
