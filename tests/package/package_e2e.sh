#!/bin/bash
# The installed package at work in a private CUPS scheduler: the package is
# installed with dpkg into a throw-away root, the scheduler is pointed at the
# installed filters and model folder (scripts/cups-sandbox.sh add-root), and
#  - lpinfo -m lists every installed PPD under the name the README gives it,
#    and the README names no model that is not installed;
#  - lpadmin -m with that name makes a queue for each model;
#  - a four-page document prints through each queue: PJL around the
#    PostScript for the PostScript models, a sound device stream of four
#    pages (read back with the installed hbrdecode) for the host-based one.
#   package_e2e.sh SANDBOX_PREFIX
# SANDBOX_PREFIX-root holds the installed files, SANDBOX_PREFIX-cups the
# scheduler; both are removed at the end. Needs root (exit 77 otherwise).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=package-lib.sh
. "$here/package-lib.sh"
prefix=$1
require_dpkg
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the private scheduler needs root (it runs filters as user lp)"
    exit "$PACKAGE_SKIP"
fi
: "${VELMORA_SOURCE_DIR:?}"
deb=$(package_deb)
sandbox_script="$VELMORA_SOURCE_DIR/scripts/cups-sandbox.sh"
document="$VELMORA_SOURCE_DIR/tests/cups/four-pages.ps"
readonly DOCUMENT_PAGES=4
readonly JOB_SECONDS=120
work="$VELMORA_PACKAGE_WORK/e2e"
root="$prefix-root"
sandbox="$prefix-cups"
rm -rf -- "$work"
mkdir -p "$work"

clean_up() {
    "$sandbox_script" clean "$sandbox" >/dev/null 2>&1 || true
    rm -rf -- "$root"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

make_root "$root"
root_dpkg "$root" -i "$deb" >"$work/dpkg.out" 2>&1 || fail "dpkg -i failed: $(cat "$work/dpkg.out")"
model_dir="$root$(cups-config --datadir)/model/velmora"

"$sandbox_script" clean "$sandbox"
eval "$("$sandbox_script" start "$sandbox")"
"$sandbox_script" add-root "$sandbox" "$root"

# The names: every installed PPD, and the README's.
(cd "$model_dir" && ls -- *.ppd) | sed 's|^|velmora/|' | LC_ALL=C sort >"$work/installed-names"
grep -o 'velmora/velmora-[a-z0-9-]*\.ppd' "$VELMORA_SOURCE_DIR/README.md" | LC_ALL=C sort -u \
    >"$work/readme-names"
diff -u "$work/readme-names" "$work/installed-names" >"$work/names.diff" ||
    fail "the README's PPD names (-) and the installed PPDs (+) differ:$(printf '\n'; cat "$work/names.diff")"

lpinfo -m >"$work/models" 2>&1 || fail "lpinfo -m failed: $(cat "$work/models")"
while read -r name; do
    nickname=$(sed -n 's/^\*NickName: "\(.*\)"$/\1/p' "$model_dir/${name#velmora/}")
    grep -qxF "$name $nickname" "$work/models" ||
        fail "lpinfo -m does not list \"$name $nickname\": $(grep -i velmora "$work/models" || echo none)"
done <"$work/installed-names"

# Prints the document on a queue; the device data goes to $work/QUEUE.prn.
print_on() {
    local queue=$1 answer job state
    shift
    answer=$(lp -d "$queue" -t "Package test" "$@" "$document" 2>&1) || fail "lp on $queue: $answer"
    job=$(printf '%s\n' "$answer" | sed -n "s/^request id is $queue-\([0-9][0-9]*\) .*/\1/p")
    [ -n "$job" ] || fail "no job id in: $answer"
    if ! state=$("$sandbox_script" wait-job "$sandbox" "$job" "$JOB_SECONDS"); then
        grep -F "[Job $job]" "$sandbox/log/error_log" | grep -v '^D' | tail -n 20 >&2 || true
        fail "job $job on $queue ended as: $state"
    fi
    cp "$VELMORA_CAPTURE_DIR/$queue/job-$job.prn" "$work/$queue.prn"
}

while read -r name; do
    base=$(basename "$name" .ppd)
    queue=${base//-/_}
    out=$(lpadmin -p "$queue" -E -v "capture:$VELMORA_CAPTURE_DIR/$queue" -m "$name" 2>&1) ||
        fail "lpadmin -m $name failed: $out"
    if grep -q 'orbfilter"$' "$model_dir/${name#velmora/}"; then
        print_on "$queue" -o Duplex=DuplexNoTumble
        printf '\n\033%%-12345X@PJL JOB NAME="' >"$work/pjl-start"
        head -c "$(stat -c %s "$work/pjl-start")" "$work/$queue.prn" | cmp -s - "$work/pjl-start" ||
            fail "$queue: the device data does not begin with the PJL job"
        grep -qxF '@PJL ENTER LANGUAGE=POSTSCRIPT' "$work/$queue.prn" || fail "$queue: no PostScript entered"
        grep -q '^%%BeginFeature: \*Duplex DuplexNoTumble' "$work/$queue.prn" ||
            fail "$queue: the chosen duplex did not reach the document"
        [ "$(grep -c '^%%Page: ' "$work/$queue.prn")" -eq "$DOCUMENT_PAGES" ] ||
            fail "$queue: the document's pages are not all there"
    else
        print_on "$queue" -o Resolution=300dpi
        "$root/usr/bin/hbrdecode" "$work/$queue.prn" >"$work/$queue.commands" 2>&1 ||
            fail "$queue: hbrdecode finds the device stream broken: $(tail -n 3 "$work/$queue.commands")"
        grep -qx "pages $DOCUMENT_PAGES" "$work/$queue.commands" ||
            fail "$queue: the device stream does not hold $DOCUMENT_PAGES pages"
    fi
    echo "printed through $queue ($name)"
done <"$work/installed-names"
echo "PASS: lpinfo -m lists $(wc -l <"$work/installed-names") models by the README's names; a job printed through each"
