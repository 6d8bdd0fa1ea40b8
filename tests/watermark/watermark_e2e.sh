#!/bin/bash
# "Print Watermark" through the private CUPS scheduler with the OC4500 PPD: the
# four-page test document printed with each watermark style (and once with a
# page border, CUPS's ESPshowpage prolog); the captured job renders with the
# style's mark on every page, and with more ink on every page than the same
# document printed without the watermark.
#   watermark_e2e.sh STYLE     Confidential, Draft, Copy, Urgent, or Border
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../cups/e2e-lib.sh
. "$here/../cups/e2e-lib.sh"

readonly DOCUMENT="$VELMORA_SOURCE_DIR/tests/cups/four-pages.ps"
readonly DOCUMENT_PAGES=4
readonly PPD="${VELMORA_BUILT_PPD_DIR:?}/velmora-oc4500.ppd"

[ $# -eq 1 ] || { echo "usage: $0 STYLE" >&2; exit 2; }
case_name=$1
style=$case_name
options=()
if [ "$case_name" = Border ]; then
    style=Draft
    options=(-o page-border=double)
fi
# The text of each style, as the PPD's code defines it.
case "$style" in
    Confidential) mark=CONFIDENTIAL ;;
    Draft) mark=DRAFT ;;
    Copy) mark=COPY ;;
    Urgent) mark=URGENT ;;
    *) echo "unknown style $style" >&2; exit 2 ;;
esac

e2e_init "watermark_$case_name"
e2e_add_queue "$PPD"

# ink <inkcov file> <page>: the sum of the page's four coverage figures.
ink() {
    sed -n "${2}p" "$1" | awk '{ printf "%.6f\n", $1 + $2 + $3 + $4 }'
}

# The document without the watermark, for the ink of each page.
e2e_print "$DOCUMENT" -o WmStyle="$style" "${options[@]}"
e2e_postscript "$E2E_PRN" "$E2E_WORK/plain.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=inkcov -o "$E2E_WORK/plain.inkcov" "$E2E_WORK/plain.ps" \
    >"$E2E_WORK/plain-gs.log" 2>&1 || fail "Ghostscript could not render the job without watermark"
expect_absent "$E2E_PRN" "DrawOverlay"

e2e_print "$DOCUMENT" -o Wren=True -o WmStyle="$style" "${options[@]}"
expect_line_count "$E2E_PRN" "%%BeginFeature: *WmStyle $style" 1
expect_line_count "$E2E_PRN" "%%BeginFeature: *Wren True" 1
PS="$E2E_WORK/job.ps"
e2e_postscript "$E2E_PRN" "$PS"
PAGES=$(e2e_render "$PS" "$E2E_WORK/page")
[ "$PAGES" -eq "$DOCUMENT_PAGES" ] || fail "the job renders to $PAGES pages, expected $DOCUMENT_PAGES"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=inkcov -o "$E2E_WORK/job.inkcov" "$PS" \
    >"$E2E_WORK/job-gs.log" 2>&1 || fail "Ghostscript could not render the job"
for page in $(seq 1 "$PAGES"); do
    expect_page_text "$E2E_WORK/page" "$page" "Test page $page"
    expect_page_text "$E2E_WORK/page" "$page" "$mark"
    awk -v a="$(ink "$E2E_WORK/job.inkcov" "$page")" -v b="$(ink "$E2E_WORK/plain.inkcov" "$page")" \
        'BEGIN { exit !(a > b) }' || fail "page $page has no more ink with the watermark than without"
done
echo "PASS: $case_name (job $E2E_JOB, $PAGES pages marked $mark)"
