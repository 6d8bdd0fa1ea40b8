#!/bin/bash
# The colour adjustment of a PostScript queue reaches the device's PJL
# colour lines through the private CUPS scheduler. The queue's defaults are
# changed with ppddefault and the job sets no option: the choices then reach
# the filter only as the feature blocks CUPS writes into the document's
# setup section. A second job chooses colour balance on the command line.
# Usage: pjl_e2e.sh CASE PPDDEFAULT
set -euo pipefail
case_name=$1
ppddefault=$2
source "$VELMORA_SOURCE_DIR/tests/cups/e2e-lib.sh"
e2e_init "pjl_$case_name"
e2e_add_queue "${VELMORA_BUILT_PPD_DIR:?}/velmora-oc4500.ppd"

printf '%%!PS\n/Helvetica findfont 20 scalefont setfont 72 720 moveto (Colour) show showpage\n' \
    >"$E2E_WORK/doc.ps"

# The PJL job header: the lines before the document's own PJL or PostScript.
pjl_header() {
    sed -n '1,/^@PJL COMMENT/d; /^@PJL SET JOBNAME/q; /^%!PS/q; p' "$E2E_PRN" | grep '^@PJL SET Z'
}

case $case_name in
feature_blocks)
    out=$("$ppddefault" "$E2E_QUEUE" Cadj=True Cabt=5 Cact=-5 Cast=10 CaHr=-10 CaHm=5)
    [ "$out" = success ] || fail "ppddefault: $out"
    e2e_print "$E2E_WORK/doc.ps"
    e2e_postscript "$E2E_PRN" "$E2E_WORK/job.ps"
    # No option of the job carried the choices: only the setup section did.
    grep -q '^%%BeginFeature: \*Cabt 5' "$E2E_WORK/job.ps" ||
        fail "no Cabt feature block in the document: $(grep BeginFeature "$E2E_WORK/job.ps" | head)"
    pjl_header >"$E2E_WORK/colour-lines.txt" || true
    printf '%s\n' \
        "@PJL SET ZHUER=-10.000000" \
        "@PJL SET ZHUEM=5.000000" \
        "@PJL SET ZSATURATION=10.000000" \
        "@PJL SET ZLIGHTNESS=5.000000" \
        "@PJL SET ZCONTRAST=-5.000000" >"$E2E_WORK/expected.txt"
    cmp -s "$E2E_WORK/expected.txt" "$E2E_WORK/colour-lines.txt" ||
        fail "colour lines: $(cat "$E2E_WORK/colour-lines.txt")"
    ;;
colour_balance)
    e2e_print "$E2E_WORK/doc.ps" -o CaColorSpace=1 -o CaCR=5 -o CaYB=-10 -o Cadj=True -o Cast=5
    pjl_header >"$E2E_WORK/colour-lines.txt" || true
    printf '%s\n' "@PJL SET ZRGBLEVELR=5.000000" "@PJL SET ZRGBLEVELB=-10.000000" \
        >"$E2E_WORK/expected.txt"
    cmp -s "$E2E_WORK/expected.txt" "$E2E_WORK/colour-lines.txt" ||
        fail "colour balance lines: $(cat "$E2E_WORK/colour-lines.txt")"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
lpadmin -x "$E2E_QUEUE" || true
echo "ok: $case_name"
