#!/bin/sh
# Installs every Debian package that the build, the tests, the benchmarks, the
# Debian package of the driver and the demo need. Only missing packages are installed, and the package lists are
# refreshed only when something has to be installed, so a second run is quick.
set -eu

PACKAGES="
cmake
g++
make
pkg-config
libcups2-dev
libcupsimage2-dev
libssl-dev
libgtest-dev
libbenchmark-dev
ghostscript
cups
cups-client
cups-daemon
cups-filters
cups-bsd
cups-ipp-utils
curl
libjpeg-dev
libpappl-dev
procps
poppler-utils
libjbig-dev
zlib1g-dev
jbigkit-bin
groff
enscript
file
locales
cups-ppdc
dpkg-dev
lintian
fakeroot
man-db
clang-14
libfuzzer-14-dev
python3
"

missing=""
for package in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done

if [ -z "$missing" ]; then
    echo "install-deps: all packages present"
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi

echo "install-deps: installing$missing"
$SUDO apt-get update -qq
# The tests and the demo never use the system's scheduler (they start a
# private one), so whether the cups package starts it does not matter.
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
