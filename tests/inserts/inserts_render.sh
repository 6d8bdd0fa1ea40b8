#!/bin/bash
# Insert and interleave sheets on jobs made through the CUPS chain by five
# producers (tests/orbfilter/make_jobs.sh), rendered with Ghostscript: the
# output's pages are matched to the job's own pages by their pixels, so each
# case states exactly which document page (or a blank side) every rendered
# page is.
#   inserts_render.sh <orbfilter> <job folder> <test PPD> <work folder>
set -uo pipefail
orbfilter=$1
jobs=$2
ppd=$3
work=$4

readonly queue=velmora-inserts-queue
readonly producers="groff enscript poppler cairo ps2write"
readonly resolution=30
# shellcheck source=../orbfilter/checks-lib.sh
source "$(dirname "$0")/../orbfilter/checks-lib.sh"
check_name=inserts_render
fresh_folder "$work"

# A job whose page comments carry labels other than their ordinals
# ("%%Page: 2 1"): CUPS printing a page range.
cupsfilter -p "$ppd" -m application/vnd.cups-postscript -o page-ranges=2-3 \
    "$jobs/src/groff.ps" > "$work/range.job" 2> "$work/range.log" ||
    fail "cupsfilter could not make the page-range job"
grep -aq '^%%Page: 2 1$' "$work/range.job" || fail "the page-range job has no \"%%Page: 2 1\" line"

# pages <postscript> <folder>: renders every page to a grey map; prints one
# line per page, in order: "blank" for a page without ink, else its checksum.
pages() {
    mkdir -p "$2"
    rm -f "$2"/p-*.pgm
    if ! gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r"$resolution" \
        -o "$2/p-%03d.pgm" "$1" > "$2/gs.log" 2>&1 || grep -q 'Error' "$2/gs.log"; then
        fail "Ghostscript could not render $1: $(grep -m 3 Error "$2/gs.log")"
    fi
    local page
    for page in "$2"/p-*.pgm; do
        [ -f "$page" ] || continue
        # The grey map's header is four lines; white is byte 255.
        if [ "$(tail -n +5 "$page" | tr -d '\377' | wc -c)" -eq 0 ]; then
            echo blank
        else
            md5sum < "$page" | cut -d' ' -f1
        fi
    done
}

# check <job> <name> <options> <expected>: runs the filter with the options
# and compares what each rendered page shows with expected, one symbol per
# page: the document's page number, or "b" for a blank side.
check() {
    local job=$1 name=$2 options=$3 expected=$4 label
    label="$(basename "$job" .job) $name"
    local dir="$work/$(basename "$job" .job)-$name"
    mkdir -p "$dir/tmp"
    (TMPDIR="$dir/tmp" exec -a "$queue" "$orbfilter" 7 velmora-no-such-user "Inserts job" 1 "$options" \
        < "$job" > "$dir/out.prn" 2> "$dir/err")
    local status=$?
    [ "$status" -eq 0 ] || fail "$label: exit status $status"
    if grep -v '^INFO: ' "$dir/err" | grep -q .; then
        fail "$label: standard error: $(head -c 200 "$dir/err")"
    fi
    [ -z "$(ls -A "$dir/tmp")" ] || fail "$label: temporary files left: $(ls -A "$dir/tmp")"
    sed -n '/^%!PS-Adobe/,$p' "$dir/out.prn" > "$dir/out.ps"

    local -a in_sums out_sums
    mapfile -t in_sums < <(pages "$job" "$dir/in")
    mapfile -t out_sums < <(pages "$dir/out.ps" "$dir/out")
    local shown="" sum i
    for sum in "${out_sums[@]}"; do
        if [ "$sum" = blank ]; then
            shown+="b"
            continue
        fi
        local found="?"
        for i in "${!in_sums[@]}"; do
            if [ "${in_sums[$i]}" = "$sum" ]; then
                found=$((i + 1))
                break
            fi
        done
        shown+="$found"
    done
    [ "$shown" = "$expected" ] ||
        fail "$label ($options): rendered pages \"$shown\", expected \"$expected\""
    LAST_DIR=$dir
}

# The three-page jobs of every producer.
for producer in $producers; do
    job="$jobs/$producer.job"
    # The pages differ from each other, so each output page names one.
    [ "$(grep -ac '^%%Page:' "$job")" -eq 3 ] || fail "$producer: not a three-page job"

    check "$job" none "" "123"
    # Blank insert sheets.
    check "$job" blank "Pins=On ZmPageinsertValue=0 ZmPageinsertNums=2" "1b23"
    check "$job" blank-custom "Pins=On ZmPageinsertValue=0 ZmPageinsertNums=Custom.3,1" "b12b3"
    check "$job" blank-duplex "Pins=On ZmPageinsertValue=0 ZmPageinsertNums=2 Duplex=DuplexNoTumble" \
        "1bbb23"
    # The listed page on the insert medium (the back stays blank in duplex).
    check "$job" page "Pins=On ZmPageinsertValue=1 ZmPageinsertNums=2" "123"
    check "$job" page-duplex "Pins=On ZmPageinsertValue=1 ZmPageinsertNums=2 Duplex=DuplexTumble" \
        "1b2b3"
    check "$job" page-last "Pins=On ZmPageinsertValue=1 ZmPageinsertNums=3" "123"
    [ "$(grep -a -B2 -x '%%Trailer' "$LAST_DIR/out.ps" | tr '\n' ' ')" = "setpagedevice restore %%Trailer " ] ||
        fail "$producer page-last: the closing does not come right before the trailer"
    # A blank insert side, then the page.
    check "$job" side "Pins=On ZmPageinsertValue=2 ZmPageinsertNums=2" "1b23"
    check "$job" side-duplex "Pins=On ZmPageinsertValue=2 ZmPageinsertNums=2 Duplex=DuplexNoTumble" \
        "1bb23"
    # The page and the next on both sides of one insert sheet.
    check "$job" both "Pins=On ZmPageinsertValue=3 ZmPageinsertNums=1" "123"
    check "$job" both-duplex "Pins=On ZmPageinsertValue=3 ZmPageinsertNums=2 Duplex=DuplexNoTumble" \
        "1b23"
    check "$job" both-last-duplex \
        "Pins=On ZmPageinsertValue=3 ZmPageinsertNums=3 Duplex=DuplexNoTumble" "123b"
    # Interleaving: a blank sheet, or the page again, after every page.
    check "$job" interleave "ZmIntLvValue=1" "1b2b3b"
    # Ghostscript's ps2write defines each page's objects in a table that a
    # second run of the page's text cannot define again (a plain duplicate of
    # one of its pages fails the same way), so its pages cannot be printed
    # twice by running them again.
    if [ "$producer" != ps2write ]; then
        check "$job" interleave-copy "ZmIntLvValue=2" "112233"
    fi
    check "$job" interleave-negative "ZmIntLvValue=-1" "123"
    # With inserts on, interleaving is off for the whole job, and it says so.
    check "$job" interleave-inserts "ZmIntLvValue=1 Pins=On ZmPageinsertValue=0 ZmPageinsertNums=2" \
        "1b23"
    grep -qx 'INFO: Transparency interleaving is off for this job: it does not combine with covers or page inserts' \
        "$LAST_DIR/err" || fail "$producer interleave-inserts: no INFO line"
done

# Page comments found by their ordinal: pages 2 and 3 of the document are
# the job's pages 1 and 2.
check "$work/range.job" blank "Pins=On ZmPageinsertValue=0 ZmPageinsertNums=2" "1b2"
check "$work/range.job" interleave-copy "ZmIntLvValue=2" "1122"

finish_checks
