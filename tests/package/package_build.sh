#!/bin/bash
# Makes the Debian package from the build with CPack, as
# "cmake --build BUILD --target package" does, into WORK/package.deb.
#   package_build.sh BUILD_DIR WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=package-lib.sh
. "$here/package-lib.sh"
build=$1 work=$2
require_dpkg

rm -rf -- "$work"
mkdir -p "$work/cpack"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.out" 2>&1 ||
    fail "cpack failed: $(tail -n 20 "$work/cpack.out")"
debs=("$work"/cpack/"$PACKAGE_NAME"_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single package: ${debs[*]}"
cp "${debs[0]}" "$work/package.deb"
# The staging folder is not needed any more.
rm -rf -- "$work/cpack/_CPack_Packages"
echo "PASS: $(basename "${debs[0]}"), $(stat -c %s "$work/package.deb") bytes"
