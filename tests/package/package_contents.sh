#!/bin/bash
# What the package holds, read from the .deb itself: its control fields and
# dependencies (each satisfied on this system), the exact file list with
# modes and owners, programs stripped and built with the hardening flags,
# manual pages that man reads without a warning, a systemd unit that starts
# the packaged program and names packaged documents, the copyright file, a
# changelog of the package's version, md5sums, and PPDs that are the ones
# built and pass cupstestppd next to the packaged filters.
#   package_contents.sh VERSION BUILT_PPD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=package-lib.sh
. "$here/package-lib.sh"
version=$1 built_ppds=$2
require_dpkg
deb=$(package_deb)
work="$VELMORA_PACKAGE_WORK/contents"
rm -rf -- "$work"
mkdir -p "$work"

# ---------------------------------------------------------------- control
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$PACKAGE_NAME" ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = "text" ] || fail "Section: $(field Section)"
[ "$(field Priority)" = "optional" ] || fail "Priority: $(field Priority)"
field Maintainer | grep -qE '^[^<>]+ <[^<>@]+@[^<>@]+>$' || fail "Maintainer: $(field Maintainer)"

depends=$(field Depends)
# CUPS runs the filters; cups-filters and Ghostscript render the raster of
# the host-based model; the rest is what the programs link (libpappl1: the
# printer application).
for needed in cups cups-filters ghostscript libc6 libcups2 libcupsimage2 libssl3 libstdc++6 \
    libjbig0 zlib1g libpappl1; do
    printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qxF "$needed" ||
        fail "Depends lacks $needed: $depends"
done
# Every dependency is met by this system, so the package installs here.
printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//' | while read -r name op wanted; do
    installed=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null || true)
    [ -n "$installed" ] || fail "dependency $name is not installed on this system"
    if [ -n "$op" ]; then
        op=${op#(}
        wanted=${wanted%)}
        dpkg --compare-versions "$installed" "$op" "$wanted" ||
            fail "dependency $name $op $wanted: this system has $installed"
    fi
done

# -------------------------------------------------------------- file list
# mode owner/group path, as dpkg-deb lists them (directories end in /).
cat >"$work/expected" <<'LIST'
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/hbrdecode
-rwxr-xr-x root/root ./usr/bin/orbconfig
-rwxr-xr-x root/root ./usr/bin/ppddefault
-rwxr-xr-x root/root ./usr/bin/velmora-printer-app
drwxr-xr-x root/root ./usr/lib/
drwxr-xr-x root/root ./usr/lib/cups/
drwxr-xr-x root/root ./usr/lib/cups/filter/
-rwxr-xr-x root/root ./usr/lib/cups/filter/orbfilter
-rwxr-xr-x root/root ./usr/lib/cups/filter/rastertohbr
drwxr-xr-x root/root ./usr/lib/systemd/
drwxr-xr-x root/root ./usr/lib/systemd/system/
-rw-r--r-- root/root ./usr/lib/systemd/system/velmora-printer-app.service
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/cups/
drwxr-xr-x root/root ./usr/share/cups/model/
drwxr-xr-x root/root ./usr/share/cups/model/velmora/
-rw-r--r-- root/root ./usr/share/cups/model/velmora/velmora-hbr.ppd
-rw-r--r-- root/root ./usr/share/cups/model/velmora/velmora-oc4500.ppd
-rw-r--r-- root/root ./usr/share/cups/model/velmora/velmora-om4000.ppd
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/printer-driver-velmora/
-rw-r--r-- root/root ./usr/share/doc/printer-driver-velmora/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/printer-driver-velmora/copyright
drwxr-xr-x root/root ./usr/share/lintian/
drwxr-xr-x root/root ./usr/share/lintian/overrides/
-rw-r--r-- root/root ./usr/share/lintian/overrides/printer-driver-velmora
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/hbrdecode.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/orbconfig.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/ppddefault.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/velmora-printer-app.1.gz
drwxr-xr-x root/root ./usr/share/man/man8/
-rw-r--r-- root/root ./usr/share/man/man8/orbfilter.8.gz
-rw-r--r-- root/root ./usr/share/man/man8/rastertohbr.8.gz
LIST
dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' | LC_ALL=C sort >"$work/actual"
LC_ALL=C sort -o "$work/expected" "$work/expected"
diff -u "$work/expected" "$work/actual" >"$work/list.diff" ||
    fail "file list differs (- expected, + packaged):$(printf '\n'; cat "$work/list.diff")"

# ------------------------------------------------------- programs, hardening
x="$work/extracted"
dpkg-deb -x "$deb" "$x"
dpkg-deb -e "$deb" "$x/DEBIAN"
(cd "$x" && md5sum --quiet -c DEBIAN/md5sums) || fail "md5sums do not match the files"
for program in usr/bin/hbrdecode usr/bin/orbconfig usr/bin/ppddefault \
    usr/bin/velmora-printer-app usr/lib/cups/filter/orbfilter usr/lib/cups/filter/rastertohbr; do
    file="$x/$program"
    sections=$(readelf -SW "$file")
    for section in .symtab .comment .debug_info; do
        ! grep -qF " $section " <<<"$sections" || fail "$program is not stripped: it has $section"
    done
    imports=$(readelf --dyn-syms -W "$file")
    grep -qE ' __[a-z_]+_chk(@|$)' <<<"$(grep -v __stack_chk <<<"$imports")" ||
        fail "$program calls no checked function: built without _FORTIFY_SOURCE"
    grep -q ' __stack_chk_fail' <<<"$imports" || fail "$program has no stack protector"
    readelf -lW "$file" | grep -q GNU_RELRO || fail "$program has no read-only relocations"
    readelf -dW "$file" | grep -qE 'BIND_NOW|FLAGS_1.*NOW' || fail "$program is not bound at once"
    readelf -hW "$file" | grep -qE 'Type: +DYN' || fail "$program is not position independent"
done

# ------------------------------------------------------------ manual pages
for page in "$x"/usr/share/man/man*/*.gz; do
    name=$(basename "$page")
    gzip -t "$page" || fail "$name is not gzip data"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) ||
        fail "man cannot show $name"
    [ -z "$warnings" ] || fail "man warns about $name: $warnings"
    # The section of the folder is the page's own.
    section=$(zcat "$page" | sed -n 's/^\.TH [^ ]* \([0-9]\) .*/\1/p')
    [ "man$section" = "$(basename "$(dirname "$page")")" ] || fail "$name states section $section"
done
for program in hbrdecode orbconfig ppddefault velmora-printer-app; do
    [ -f "$x/usr/share/man/man1/$program.1.gz" ] || fail "no manual page for $program"
done
for filter in orbfilter rastertohbr; do
    [ -f "$x/usr/share/man/man8/$filter.8.gz" ] || fail "no manual page for $filter"
done

# ------------------------------------------------------------ systemd unit
# The service starts the packaged program, and what it gives as its
# documentation is in the package: a manual page (man:NAME(SECTION)) or a
# file (file:///PATH).
unit="$x/usr/lib/systemd/system/velmora-printer-app.service"
unit_values() { sed -n "s/^$1=//p" "$unit"; }
exec_start=$(unit_values ExecStart)
[ "$(printf '%s\n' "$exec_start" | wc -l)" -eq 1 ] ||
    fail "the unit has not one ExecStart: $exec_start"
[ "${exec_start%% *}" = /usr/bin/velmora-printer-app ] ||
    fail "the unit starts ${exec_start%% *}, not the packaged /usr/bin/velmora-printer-app"
[ "$(printf '%s\n' "$exec_start" | awk '{print $2}')" = server ] ||
    fail "the unit runs no server: $exec_start"
documents=$(unit_values Documentation)
[ -n "$documents" ] || fail "the unit names no documentation"
for document in $documents; do
    case $document in
        man:*\(*\))
            page=${document#man:}
            name=${page%(*} section=${page##*(}
            section=${section%)}
            path="usr/share/man/man$section/$name.$section.gz"
            ;;
        file:///*) path=${document#file:///} ;;
        *) fail "the unit's documentation $document is neither a manual page nor a file" ;;
    esac
    [ -f "$x/$path" ] || fail "the unit's documentation $document is not in the package (/$path)"
done
if command -v systemd-analyze >/dev/null; then
    # systemd reads the unit without a complaint (an unknown key or a value
    # it cannot parse is only a warning). The program it starts is the
    # extracted one; its documentation was checked above.
    mkdir "$work/unit"
    sed "s|^ExecStart=/usr/bin/|ExecStart=$x/usr/bin/|" "$unit" >"$work/unit/$(basename "$unit")"
    status=0
    SYSTEMD_LOG_LEVEL=notice systemd-analyze verify --man=no "$work/unit/$(basename "$unit")" \
        >"$work/unit.out" 2>&1 || status=$?
    [ "$status" -eq 0 ] && [ ! -s "$work/unit.out" ] ||
        fail "systemd-analyze verify (status $status): $(cat "$work/unit.out")"
fi

# ------------------------------------------------------ copyright, changelog
doc="$x/usr/share/doc/$PACKAGE_NAME"
head -n 1 "$doc/copyright" |
    grep -qxF "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
    fail "copyright is not in the machine-readable format"
grep -q '^Files: \*$' "$doc/copyright" || fail "copyright has no Files: * paragraph"
zcat "$doc/changelog.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Source)" = "$PACKAGE_NAME" ] ||
    fail "the changelog is not the package's"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
    fail "the changelog's version is not $version"

# -------------------------------------------------------------------- PPDs
model="$x/usr/share/cups/model/velmora"
for ppd in "$built_ppds"/*.ppd; do
    cmp -s "$ppd" "$model/$(basename "$ppd")" || fail "packaged $(basename "$ppd") is not the one built"
done
for ppd in "$model"/*.ppd; do
    cupstestppd -W all -R "$x" "$ppd" >"$work/cupstestppd.out" 2>&1 ||
        fail "cupstestppd $(basename "$ppd"): $(grep -v PASS "$work/cupstestppd.out")"
done
rm -rf -- "$x"
echo "PASS: control, $(wc -l <"$work/actual") paths, hardened programs, manual pages, documents, PPDs"
