#!/bin/bash
# lintian, run as an unprivileged user as Debian runs it, with pedantic,
# informational and experimental tags, finds nothing in the package (the
# overrides it ships give their reasons).
#   package_lintian.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=package-lib.sh
. "$here/package-lib.sh"
require_dpkg
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps.sh)"
deb=$(package_deb)

readonly LINTIAN_USER=velmora-lintian
# A copy that the unprivileged user can read, in a folder it may write to.
scratch=$(mktemp -d /tmp/velmora-lintian.XXXXXX)
trap 'rm -rf -- "$scratch"' EXIT
chmod 0755 "$scratch"
cp "$deb" "$scratch/$PACKAGE_NAME.deb"
chmod 0644 "$scratch/$PACKAGE_NAME.deb"

lintian_command=(lintian --pedantic --display-info --display-experimental --tag-display-limit 0
    "$scratch/$PACKAGE_NAME.deb")
if [ "$(id -u)" -eq 0 ]; then
    if ! id "$LINTIAN_USER" >/dev/null 2>&1; then
        useradd --system --user-group --no-create-home --home-dir /nonexistent \
            --shell /usr/sbin/nologin "$LINTIAN_USER"
    fi
    status=0
    runuser -u "$LINTIAN_USER" -- env HOME="$scratch" TMPDIR="$scratch" "${lintian_command[@]}" \
        >"$scratch/lintian.out" 2>&1 || status=$?
else
    status=0
    env TMPDIR="$scratch" "${lintian_command[@]}" >"$scratch/lintian.out" 2>&1 || status=$?
fi
cat "$scratch/lintian.out"
[ "$status" -eq 0 ] || fail "lintian exited with status $status"
[ ! -s "$scratch/lintian.out" ] || fail "lintian reports the lines above"
echo "PASS: lintian --pedantic --display-info --display-experimental: no tag"
