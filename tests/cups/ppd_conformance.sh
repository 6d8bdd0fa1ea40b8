#!/bin/bash
# Every PPD of the package (compiled from ppd/velmora.drv into PPD_DIR) passes
# cupstestppd with warnings counted as errors, the filters it names included:
# they are looked up in a root folder holding the built filter programs where
# CUPS keeps filters.
#   ppd_conformance.sh PPD_DIR WORK_DIR FILTER_PROGRAM...
set -euo pipefail
ppd_dir=$1 work=$2
shift 2
serverbin=$(cups-config --serverbin)
root="$work/root"
rm -rf "$root"
mkdir -p "$root$serverbin/filter"
for program in "$@"; do
    install -m 0755 "$program" "$root$serverbin/filter/"
done
status=0
ls "$ppd_dir"/*.ppd >/dev/null 2>&1 || { echo "FAIL: no PPD in $ppd_dir"; exit 1; }
for ppd in "$ppd_dir"/*.ppd; do
    if ! cupstestppd -W all -R "$root" "$ppd" >"$work/cupstestppd.out" 2>&1; then
        echo "FAIL: cupstestppd $(basename "$ppd"):"
        grep -v 'PASS' "$work/cupstestppd.out"
        status=1
    else
        echo "PASS: $(basename "$ppd")"
    fi
done
exit "$status"
