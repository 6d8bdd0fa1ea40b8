#!/bin/bash
# "cmake --install" with DESTDIR and a prefix puts the filters where CUPS runs
# them (cups-config --serverbin, mode 0755), the PPDs compiled in the build
# (PPD_DIR) in CUPS's model folder (cups-config --datadir, folder
# model/velmora, mode 0644) whatever the prefix, the tools in <prefix>/bin, and
# the printer application's systemd unit (mode 0644) in
# <prefix>/lib/systemd/system, starting the program of that prefix.
#   install_layout.sh BUILD_DIR WORK_DIR PPD_DIR FILTER_NAME... -- TOOL_NAME...
set -euo pipefail
build=$1 work=$2 ppd_dir=$3
shift 3
filters=()
tools=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do filters+=("$1"); shift; done
[ $# -gt 0 ] && shift
tools=("$@")

fail() { echo "FAIL: $*" >&2; exit 1; }

stage="$work/stage"
prefix=/opt/velmora-install-test
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >"$work/install.out" 2>&1 ||
    fail "cmake --install failed: $(tail -n 5 "$work/install.out")"

expect_file() {
    local path=$1 mode=$2
    [ -f "$path" ] || fail "not installed: ${path#"$stage"}"
    [ "$(stat -c %a "$path")" = "$mode" ] ||
        fail "${path#"$stage"} has mode $(stat -c %a "$path"), expected $mode"
}

serverbin=$(cups-config --serverbin)
for filter in "${filters[@]}"; do
    expect_file "$stage$serverbin/filter/$filter" 755
done
for tool in "${tools[@]}"; do
    expect_file "$stage$prefix/bin/$tool" 755
done
if [[ " ${tools[*]} " == *" velmora-printer-app "* ]]; then
    unit="$stage$prefix/lib/systemd/system/velmora-printer-app.service"
    expect_file "$unit" 644
    program=$(sed -n 's/^ExecStart=\([^ ]*\) .*/\1/p' "$unit")
    [ "$program" = "$prefix/bin/velmora-printer-app" ] ||
        fail "the unit starts '$program', not the installed $prefix/bin/velmora-printer-app"
fi
model_dir=$stage$(cups-config --datadir)/model/velmora
ls "$ppd_dir"/*.ppd >/dev/null 2>&1 || fail "no PPD in $ppd_dir"
for ppd in "$ppd_dir"/*.ppd; do
    expect_file "$model_dir/$(basename "$ppd")" 644
    cmp -s "$ppd" "$model_dir/$(basename "$ppd")" ||
        fail "installed $(basename "$ppd") differs from the one built"
    cupstestppd -W all -R "$stage" "$model_dir/$(basename "$ppd")" >"$work/cupstestppd.out" 2>&1 ||
        fail "cupstestppd on the installed $(basename "$ppd"): $(grep -v PASS "$work/cupstestppd.out")"
done
echo "PASS: ${#filters[@]} filter(s), ${#tools[@]} tool(s) and the PPDs installed under $stage"
