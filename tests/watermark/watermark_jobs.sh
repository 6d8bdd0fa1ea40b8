#!/bin/bash
# The built orbfilter with "Print Watermark" on jobs made by
# make_watermark_jobs.sh, rendered with Ghostscript (-dSAFER).
#   watermark_jobs.sh <case> <orbfilter> <job folder> <work folder>
# Cases:
#   producers    groff, enscript, poppler, cairo, ps2write and the CUPS test
#                page: every page shows the mark and carries more ink than
#                without it; the pages are those of the job
#   cups_prolog  CUPS's ESPshowpage prolog (page border, two-up) present and
#                absent, each with and without a %%Creator comment: every
#                page prints, with the mark
#   landscape    a landscape job gets the orientation line: the mark stands
#                upright across the page's short side
#   off          watermark off, monochrome (the macro resource is written):
#                every producer's pages render as the job's own
set -uo pipefail
case_name=$1
orbfilter=$2
jobs=$3
work=$4

readonly queue=velmora-wm-queue
readonly landscape_option="com.apple.print.subTicket.page_format_ticket..d.com.apple.print.PageFormat.PMOrientation..n.=2"
# shellcheck source=../orbfilter/checks-lib.sh
source "$(dirname "$0")/../orbfilter/checks-lib.sh"
check_name="$case_name"
fresh_folder "$work"

# run_filter <name> <job> <options>: the filter's output in <name>.out, its
# PostScript part (what the device's interpreter reads) in <name>.ps.
run_filter() {
    local name=$1 job=$2 options=$3 status
    (exec -a "$queue" "$orbfilter" 42 velmora-no-such-user "Watermark job" 1 "$options" \
        < "$job" > "$work/$name.out" 2> "$work/$name.err")
    status=$?
    [ "$status" -eq 0 ] || fail "$name: exit status $status"
    [ -s "$work/$name.err" ] && fail "$name: wrote on standard error: $(head -c 200 "$work/$name.err")"
    sed -n '/^%!PS-Adobe/,$p' "$work/$name.out" > "$work/$name.ps"
}

# render <file> <folder>: page-NNN.txt (text per page) and inkcov.txt.
render() {
    local file=$1 folder=$2
    mkdir -p "$folder"
    timeout 300 gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -o "$folder/page-%03d.txt" "$file" \
        > "$folder/gs.log" 2>&1 || fail "$file: Ghostscript failed: $(tail -n 3 "$folder/gs.log")"
    timeout 300 gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=inkcov -o "$folder/inkcov.txt" "$file" \
        >> "$folder/gs.log" 2>&1 || fail "$file: Ghostscript failed: $(tail -n 3 "$folder/gs.log")"
    if grep -q 'Error' "$folder/gs.log"; then
        fail "$file: Ghostscript reported an error: $(grep -m 2 'Error' "$folder/gs.log")"
    fi
}

page_count() {
    ls "$1"/page-*.txt 2>/dev/null | wc -l
}

# Ink of page N (1-based): the sum of the four coverage figures.
page_ink() {
    sed -n "${2}p" "$1/inkcov.txt" | awk '{ printf "%.6f\n", $1 + $2 + $3 + $4 }'
}

# words <render folder> <mark text>: the words of all pages, sorted, without
# the mark's.
words() {
    cat "$1"/page-*.txt | tr -s ' \r\n' '\n\n\n' | grep -v -x -F -e "$2" -e '' | sort
}

# check_marked <name> <job> <mark text> <options>: the job printed with the
# watermark has the job's pages, each with the mark and with more ink.
check_marked() {
    local name=$1 job=$2 text=$3 options=$4 pages page
    run_filter "$name" "$job" "$options"
    render "$job" "$work/$name.job-render"
    render "$work/$name.ps" "$work/$name.render"
    pages=$(page_count "$work/$name.job-render")
    [ "$pages" -gt 0 ] || fail "$name: the job itself renders no page"
    [ "$(page_count "$work/$name.render")" -eq "$pages" ] ||
        fail "$name: $pages pages in the job, $(page_count "$work/$name.render") printed"
    for ((page = 1; page <= pages; page++)); do
        local file
        file=$(printf '%s/page-%03d.txt' "$work/$name.render" "$page")
        grep -qF -- "$text" "$file" 2>/dev/null || fail "$name: page $page does not show $text"
        awk -v a="$(page_ink "$work/$name.render" "$page")" -v b="$(page_ink "$work/$name.job-render" "$page")" \
            'BEGIN { exit !(a > b) }' || fail "$name: page $page has no more ink with the mark than without"
    done
    # The job's own text is all there: the words of the pages, the mark's
    # left out.
    cmp -s <(words "$work/$name.job-render" "$text") <(words "$work/$name.render" "$text") ||
        fail "$name: the job's own text differs once marked"
}

case "$case_name" in
producers)
    for job in groff enscript poppler cairo ps2write testpage; do
        check_marked "$job" "$jobs/$job.job" CONFIDENTIAL "Wren=True"
    done
    # Monochrome: the macro resource goes in too.
    check_marked groff-gray "$jobs/groff.job" CONFIDENTIAL "Wren=True ColorModel=Gray"
    ;;
cups_prolog)
    for job in plain plain-nocreator border border-nocreator nup nup-nocreator; do
        check_marked "$job" "$jobs/$job.job" CONFIDENTIAL "Wren=True"
    done
    # The hook goes in front of CUPS's lines only when the job names no
    # creator, else at the end of the prolog.
    hook_start='userdict/ESPshowpage {sysshowpage} put'
    for job in border-nocreator nup-nocreator; do
        sed -n '/^%%BeginProlog/,/^%%EndProlog/p' "$work/$job.out" | sed -n 2p | grep -qxF "$hook_start" ||
            fail "$job: the hook is not the prolog's first line"
    done
    for job in border nup plain plain-nocreator; do
        sed -n '/^%%BeginProlog/,/^%%EndProlog/p' "$work/$job.out" | tail -n 9 | head -n 1 |
            grep -qxF "$hook_start" || fail "$job: the hook does not end the prolog"
    done
    for job in plain plain-nocreator border border-nocreator nup nup-nocreator; do
        [ "$(grep -cxF "$hook_start" "$work/$job.out")" -eq 1 ] || fail "$job: not one hook"
    done
    # Two-up: two document pages per sheet, one mark per sheet.
    [ "$(page_count "$work/nup.render")" -eq 2 ] || fail "nup: expected 2 sheets"
    ;;
landscape)
    # Two empty pages: all ink is the mark's. The style's angle is 0.
    for orientation in portrait landscape; do
        options="Wren=True"
        [ "$orientation" = landscape ] && options="Wren=True $landscape_option"
        run_filter "$orientation" "$jobs/blank.job" "$options"
        gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox "$work/$orientation.ps" > "$work/$orientation.bbox" 2>&1 ||
            fail "$orientation: Ghostscript failed"
        [ "$(grep -c '^%%BoundingBox' "$work/$orientation.bbox")" -eq 2 ] || fail "$orientation: expected 2 pages"
    done
    grep -qx '/WMANGLE WMANGLE 90 sub def' "$work/landscape.out" || fail "landscape: no orientation line"
    grep -q 'WMANGLE WMANGLE 90 sub' "$work/portrait.out" && fail "portrait: an orientation line"
    # Width and height of each page's ink.
    while read -r _ x0 y0 x1 y1; do
        [ $((x1 - x0)) -gt $((2 * (y1 - y0))) ] || fail "portrait: the mark is not across the page ($x0 $y0 $x1 $y1)"
    done < <(grep '^%%BoundingBox' "$work/portrait.bbox")
    while read -r _ x0 y0 x1 y1; do
        [ $((y1 - y0)) -gt $((2 * (x1 - x0))) ] || fail "landscape: the mark is not upright ($x0 $y0 $x1 $y1)"
    done < <(grep '^%%BoundingBox' "$work/landscape.bbox")
    ;;
off)
    for job in groff enscript poppler cairo ps2write testpage border nup; do
        run_filter "$job" "$jobs/$job.job" "ColorModel=Gray"
        grep -q '^%%BeginResource: Macro_Basic' "$work/$job.out" || fail "$job: no macro resource"
        grep -q 'DrawOverlay' "$work/$job.out" && fail "$job: watermark written while off"
        render "$jobs/$job.job" "$work/$job.job-render"
        render "$work/$job.ps" "$work/$job.render"
        cmp -s <(cat "$work/$job.job-render"/page-*.txt) <(cat "$work/$job.render"/page-*.txt) ||
            fail "$job: rendered text differs"
        cmp -s "$work/$job.job-render/inkcov.txt" "$work/$job.render/inkcov.txt" || fail "$job: ink differs"
    done
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

finish_checks
