#!/bin/bash
# The installed PPD is found by the scheduler's driver list, the capture device
# by its device list, and a queue made from the listed driver offers the
# options of the print dialog.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e-lib.sh
. "$here/e2e-lib.sh"

e2e_init lpinfo
lpinfo -m >"$E2E_WORK/models" 2>&1 || fail "lpinfo -m failed: $(cat "$E2E_WORK/models")"
grep -qxF "velmora/velmora-oc4500.ppd Velmora OC4500 PS, 1.0" "$E2E_WORK/models" ||
    fail "lpinfo -m does not list the PPD: $(grep -i velmora "$E2E_WORK/models" || echo none)"
grep -qxF "velmora/velmora-om4000.ppd Velmora OM4000 PS, 1.0" "$E2E_WORK/models" ||
    fail "lpinfo -m does not list the monochrome model's PPD"
lpinfo -v >"$E2E_WORK/devices" 2>&1 || fail "lpinfo -v failed"
grep -qxF "direct capture" "$E2E_WORK/devices" || fail "lpinfo -v does not list the capture backend"

lpadmin -x "$E2E_QUEUE" >/dev/null 2>&1 || true
out=$(lpadmin -p "$E2E_QUEUE" -E -v "capture:$E2E_CAPTURE" -m velmora/velmora-oc4500.ppd 2>&1) ||
    fail "lpadmin -m failed: $out"
lpoptions -p "$E2E_QUEUE" -l >"$E2E_WORK/options" 2>&1 || fail "lpoptions -l failed"
while IFS= read -r line; do
    grep -qxF -- "$line" "$E2E_WORK/options" || fail "lpoptions -l lacks: $line"
done <<'LINES'
Duplex/2-Sided Printing: *None DuplexNoTumble DuplexTumble
InputSlot/Paper Source: *AutoSelect Internal PF1 PF2 MF1
Wren/Print Watermark: True *False
WmStyle/Watermark Style: *Confidential Draft Copy Urgent
ZCCollate/Collate: *True False
CvrM/Cover Paper Source: Internal *PF1 PF2 MF1
Pmed/Insert Paper Source: Internal *PF1 PF2 MF1
Tmed/Interleave Paper Source: *Internal PF1 PF2 MF1
ZmIntLvValue/Interleave Sheets: *0 1 2
Pins/Insert Sheets: *Off On
LINES
grep -q '^ZmManagment/Management Number: .*Custom\.' "$E2E_WORK/options" ||
    fail "the management number cannot be typed: $(grep ZmManagment "$E2E_WORK/options")"
grep -q '^ZmPageinsertNums/Insert at Pages: .*Custom\.' "$E2E_WORK/options" ||
    fail "the insert page list cannot be typed: $(grep ZmPageinsertNums "$E2E_WORK/options")"
echo "PASS: lpinfo"
