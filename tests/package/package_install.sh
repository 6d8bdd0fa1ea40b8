#!/bin/bash
# The package installed with dpkg into a throw-away root, its maintainer
# scripts included: every file in place with its owner and mode, the users'
# settings folder created, every program answering --help (orbfilter
# --version; the printer application without a server running), the systemd
# unit starting the installed program; "dpkg -r" removes every file it
# installed and keeps the users' settings, "dpkg --purge" removes those too,
# leaving nothing.
#   package_install.sh
# Without root it runs under fakeroot, which dpkg needs for owners.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=package-lib.sh
. "$here/package-lib.sh"
require_dpkg
if [ "$(id -u)" -ne 0 ]; then
    command -v fakeroot >/dev/null || fail "not root and fakeroot is not installed"
    exec fakeroot -- bash "$0" "$@"
fi
deb=$(package_deb)
work="$VELMORA_PACKAGE_WORK/install"
root="$work/root"
rm -rf -- "$work"
mkdir -p "$work"
trap 'rm -rf -- "$root"' EXIT

# What the package installs: every path of dpkg-deb's list, folders included.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | grep -v '^$' |
    LC_ALL=C sort >"$work/packaged"
readonly SETTINGS=/usr/share/velmora

expect_mode() {
    local path=$1 want=$2
    [ -e "$root$path" ] || fail "$path is missing"
    [ "$(stat -c '%U:%G %a' "$root$path")" = "$want" ] ||
        fail "$path is $(stat -c '%U:%G %a' "$root$path"), expected $want"
}

make_root "$root"
root_dpkg "$root" -i "$deb" >"$work/dpkg-install.out" 2>&1 ||
    fail "dpkg -i failed: $(cat "$work/dpkg-install.out")"
root_dpkg "$root" -s "$PACKAGE_NAME" | grep -qx 'Status: install ok installed' ||
    fail "the package is not installed and configured"

# Every packaged path and the settings folder, nothing else.
{ cat "$work/packaged"; echo "$SETTINGS"; } | LC_ALL=C sort >"$work/expected"
root_files "$root" >"$work/installed"
diff -u "$work/expected" "$work/installed" >"$work/installed.diff" ||
    fail "installed files differ (- expected, + found):$(printf '\n'; cat "$work/installed.diff")"
filter_dir=$(cups-config --serverbin)/filter
model_dir=$(cups-config --datadir)/model/velmora
[ "$filter_dir" = /usr/lib/cups/filter ] || fail "CUPS's filter folder here is $filter_dir"
for filter in orbfilter rastertohbr; do expect_mode "$filter_dir/$filter" "root:root 755"; done
for tool in hbrdecode orbconfig ppddefault velmora-printer-app; do
    expect_mode "/usr/bin/$tool" "root:root 755"
done
readonly UNIT=/usr/lib/systemd/system/velmora-printer-app.service
expect_mode "$UNIT" "root:root 644"
unit_program=$(sed -n 's/^ExecStart=\([^ ]*\) .*/\1/p' "$root$UNIT")
[ "$unit_program" = /usr/bin/velmora-printer-app ] && [ -x "$root$unit_program" ] ||
    fail "the unit starts '$unit_program', which is not the installed program"
for ppd in velmora-oc4500 velmora-om4000 velmora-hbr; do
    expect_mode "$model_dir/$ppd.ppd" "root:root 644"
done
# The filter (user lp) reads the settings, orbconfig (root) writes them.
expect_mode "$SETTINGS" "root:root 755"

# Every program tells how it is used, on standard output, with status 0. The
# printer application does so without a server: it neither asks one nor
# starts one (its home and temporary folders, empty ones, stay empty).
mkdir "$work/home"
for program in /usr/bin/hbrdecode /usr/bin/orbconfig /usr/bin/ppddefault \
    /usr/bin/velmora-printer-app "$filter_dir/rastertohbr"; do
    status=0
    HOME="$work/home" TMPDIR="$work/home" timeout 30 "$root$program" --help \
        >"$work/help.out" 2>"$work/help.err" || status=$?
    [ "$status" -eq 0 ] || fail "$program --help: exit status $status"
    [ ! -s "$work/help.err" ] || fail "$program --help writes to standard error: $(cat "$work/help.err")"
    head -n 1 "$work/help.out" | grep -qi "^usage: .*$(basename "$program")" ||
        fail "$program --help does not begin with its usage: $(head -n 1 "$work/help.out")"
done
[ "$("$root$filter_dir/orbfilter" --version)" = "Orbfilter for Linux Version is Phase3 PreAlpha1" ] ||
    fail "orbfilter --version"
# --help asked nothing of a server and started none.
[ -z "$(ls -A "$work/home")" ] ||
    fail "velmora-printer-app --help left files: $(ls -A "$work/home" | tr '\n' ' ')"

# A user's settings, written by the installed orbconfig where the filter reads them.
"$root/usr/bin/orbconfig" --root "$root$SETTINGS" set alice office CustomJobName Report ||
    fail "orbconfig could not write a setting"
[ -f "$root$SETTINGS/alice/office.cfg" ] || fail "orbconfig wrote no settings file"

# Removal: every installed file goes, the users' settings stay.
root_dpkg "$root" -r "$PACKAGE_NAME" >"$work/dpkg-remove.out" 2>&1 ||
    fail "dpkg -r failed: $(cat "$work/dpkg-remove.out")"
root_files "$root" >"$work/after-remove"
printf '%s\n' /usr /usr/share "$SETTINGS" "$SETTINGS/alice" "$SETTINGS/alice/office.cfg" \
    >"$work/expected-after-remove"
diff -u "$work/expected-after-remove" "$work/after-remove" >"$work/remove.diff" ||
    fail "after dpkg -r (- expected, + found):$(printf '\n'; cat "$work/remove.diff")"
grep -qx "CustomJobName=Report" "$root$SETTINGS/alice/office.cfg" || fail "the user's setting was lost"

# Purge: the settings go too, nothing is left.
root_dpkg "$root" --purge "$PACKAGE_NAME" >"$work/dpkg-purge.out" 2>&1 ||
    fail "dpkg --purge failed: $(cat "$work/dpkg-purge.out")"
root_files "$root" >"$work/after-purge"
[ ! -s "$work/after-purge" ] || fail "left after dpkg --purge: $(tr '\n' ' ' <"$work/after-purge")"
root_dpkg "$root" -s "$PACKAGE_NAME" >/dev/null 2>&1 && fail "dpkg still knows the package after purge"

# Installed again and purged at once: nothing is left either.
root_dpkg "$root" -i "$deb" >"$work/dpkg-install.out" 2>&1 || fail "second dpkg -i failed"
root_dpkg "$root" --purge "$PACKAGE_NAME" >"$work/dpkg-purge.out" 2>&1 || fail "dpkg --purge failed"
root_files "$root" >"$work/after-purge"
[ ! -s "$work/after-purge" ] || fail "left after install and purge: $(tr '\n' ' ' <"$work/after-purge")"
echo "PASS: $(wc -l <"$work/packaged") paths installed with their modes, removed; settings kept by -r, purged"
