# Helpers of the package tests. Sourced; the test's environment names:
#   VELMORA_PACKAGE_WORK  the folder of the package tests (package.deb is there)
#   VELMORA_SOURCE_DIR    the source tree
set -euo pipefail

readonly PACKAGE_SKIP=77
readonly PACKAGE_NAME=printer-driver-velmora

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The tests need dpkg; where it is missing (not a Debian system) they are
# skipped.
require_dpkg() {
    if ! command -v dpkg >/dev/null || ! command -v dpkg-deb >/dev/null; then
        echo "SKIP: dpkg is not installed"
        exit "$PACKAGE_SKIP"
    fi
}

package_deb() {
    : "${VELMORA_PACKAGE_WORK:?}"
    local deb="$VELMORA_PACKAGE_WORK/package.deb"
    [ -f "$deb" ] || fail "no package: $deb (made by the package_build test)"
    echo "$deb"
}

# Installs the package into ROOT, a throw-away folder laid out as a system
# that has dpkg's database and nothing else. dpkg runs the package's own
# maintainer scripts without changing root (they use DPKG_ROOT), and does not
# ask for the dependencies, which live in the real system.
#   make_root ROOT; root_dpkg ROOT ARGS...
make_root() {
    local root=$1
    rm -rf -- "$root"
    install -d -m 0755 "$root" "$root/var" "$root/var/lib" "$root/var/lib/dpkg" \
        "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
    : >"$root/var/lib/dpkg/status"
    : >"$root/var/lib/dpkg/available"
}

root_dpkg() {
    local root=$1
    shift
    dpkg --root="$root" --force-script-chrootless --force-depends --log=/dev/null "$@"
}

# Every path below ROOT apart from dpkg's database, one per line, sorted.
root_files() {
    local root=$1
    (cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' \
        -not -path './var/lib/dpkg' -not -path './var/lib/dpkg/*' | sed 's|^\./|/|' | LC_ALL=C sort)
}
