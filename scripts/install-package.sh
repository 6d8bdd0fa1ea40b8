#!/bin/bash
# Installs the driver on this machine as a Debian package, from a fresh
# Debian 12 machine, as root: installs what the build needs, builds in
# build-package/, makes the package printer-driver-velmora with CPack and
# installs it with apt, which brings in what it depends on (CUPS,
# cups-filters, Ghostscript). Remove it again with
#   apt-get remove printer-driver-velmora   (keeps the users' settings)
#   apt-get purge printer-driver-velmora    (removes them too)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
readonly BUILD_DIR="$root/build-package"

[ "$(id -u)" -eq 0 ] || { echo "install-package: run as root" >&2; exit 1; }
scripts/install-deps.sh
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BENCHMARKS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
(cd "$BUILD_DIR" && rm -f printer-driver-velmora_*.deb && cpack -G DEB >/dev/null)
debs=("$BUILD_DIR"/printer-driver-velmora_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "install-package: no package made" >&2; exit 1; }
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${debs[0]}"
echo "installed $(basename "${debs[0]}"); queues: lpadmin -p NAME -E -v URI -m velmora/velmora-oc4500.ppd"
