#!/bin/bash
# Covers end to end: a four-page document printed through the private CUPS
# scheduler on a queue with the product PPD, the cover options chosen with
# lp, the device data caught and rendered.
#
#   e2e_covers.sh CASE
#     simplex   front cover with page 1, both covers wanted: a blank back cover
#     duplex    the same, two-sided: each cover and the body on sheets of their own
#     labelled  page comments whose labels are not their ordinals
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../cups/e2e-lib.sh
. "$here/../cups/e2e-lib.sh"

readonly DOCUMENT="$here/../cups/four-pages.ps"
readonly PPD="$VELMORA_SOURCE_DIR/ppd/velmora-oc4500.ppd"

# The rendered sides, one word each: the document page shown, or "-".
rendered_sides() {
    local page words=""
    for page in $(seq 1 "$PAGES"); do
        if grep -q 'Test page' "$PAGE-$page.txt"; then
            words+="$(grep -o 'Test page [0-9]*' "$PAGE-$page.txt" | head -n 1 | cut -d' ' -f3) "
        else
            grep -q '[^[:space:]]' "$PAGE-$page.txt" && fail "side $page shows neither a page nor nothing"
            words+="- "
        fi
    done
    echo "${words% }"
}

print_covers() {  # document, want, lp options...
    local document=$1 want=$2 sides
    shift 2
    e2e_print "$document" -o ZmCoverModeValue=1 -o ZmCovermodeRadioButtonState=2 -o CvrM=MF1 "$@"
    PS="$E2E_WORK/job.ps"
    PAGE="$E2E_WORK/page"
    e2e_postscript "$E2E_PRN" "$PS"
    PAGES=$(e2e_render "$PS" "$PAGE")
    sides=$(rendered_sides)
    [ "$sides" = "$want" ] || fail "the job renders to the sides \"$sides\", expected \"$want\""
    # The cover medium is selected after the setup section, before page 1;
    # the body medium comes back before the page of ordinal 2; the blank
    # back cover goes right before the trailer comment.
    sed -n '/^%%EndSetup$/,/^%%Page: .* 1$/p' "$PS" | grep -qx 'currentpagedevice' ||
        fail "no cover medium selection between %%EndSetup and page 1"
    sed -n '/^%%Page: .* 1$/,/^%%Page: .* 2$/p' "$PS" | grep -qx 'setpagedevice' ||
        fail "the body medium is not selected again before page 2"
    grep -B1 -x '%%Trailer' "$PS" | head -n 1 | grep -qE '^(ESP)?showpage$' ||
        fail "no blank back cover right before the trailer comment"
}

[ $# -eq 1 ] || { echo "usage: $0 CASE" >&2; exit 2; }
e2e_init "covers_$1"
e2e_add_queue "$PPD"
case "$1" in
    simplex) print_covers "$DOCUMENT" "1 2 3 4 -" ;;
    duplex) print_covers "$DOCUMENT" "1 - 2 3 4 - - -" -o Duplex=DuplexNoTumble ;;
    labelled)
        sed -E 's/^%%Page: ([0-9]+) ([0-9]+)$/%%Page: (p-\1) \2/' "$DOCUMENT" >"$E2E_WORK/labelled.ps"
        grep -q '^%%Page: (p-2) 2$' "$E2E_WORK/labelled.ps" || fail "no labelled page comments"
        print_covers "$E2E_WORK/labelled.ps" "1 2 3 4 -"
        ;;
    *) echo "unknown case $1" >&2; exit 2 ;;
esac
echo "PASS: covers $1 (job $E2E_JOB, $PAGES sides)"
