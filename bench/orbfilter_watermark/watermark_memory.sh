#!/bin/bash
# Maximum resident memory of orbfilter with "Print Watermark" on: a small job
# (a few pages) and a generated job of about SIZE megabytes (default 1024) with
# the same prolog and setup, its pages repeated, long lines included. The
# filter streams the job line by line, so both figures should be about equal.
#   watermark_memory.sh <orbfilter> [SIZE_MB]
#   watermark_memory.sh --job PAGES      writes the generated job of PAGES pages
# The generated job is piped into the filter; the filter spools it to TMPDIR
# (about SIZE megabytes there while it runs), and its output is discarded.
set -euo pipefail
orbfilter=$1
size_mb=${2:-1024}
work=$(mktemp -d /tmp/watermark-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

readonly options="Wren=True ColorModel=Gray"
readonly landscape="com.apple.print.subTicket.page_format_ticket..d.com.apple.print.PageFormat.PMOrientation..n.=2"

# The job's head: header comments, a prolog with a page end the filter
# patches, and a setup section with the watermark style as CUPS writes it.
head_part() {
    cat <<'PS'
%!PS-Adobe-3.0
%%Title: memory bench
%%Creator: watermark bench
%%Pages: (atend)
%%EndComments
%%BeginProlog
/pg {/Helvetica findfont 12 scalefont setfont 72 700 moveto show showpage} bind def
/ep{pgsave restore showpage}def
%%EndProlog
%%BeginSetup
[{
%%BeginFeature: *WmStyle Copy
/WMSIZE 36 def /WMANGLE 30 def /WMCOLOR {0.8 0.8 0.8} def /WMFLAG 2 def
/WMTEXT (COPY) def
%%EndFeature
} stopped cleartomark
%%EndSetup
PS
}

# The pages: each a text line, a 20000-byte line of hex image data (longer
# than the filter's line buffer) and the page end; then the trailer.
make_job() {  # pages
    head_part
    awk -v pages="$1" 'BEGIN {
        hex = "5a"
        while (length(hex) < 20000) hex = hex hex
        hex = substr(hex, 1, 20000)
        for (n = 1; n <= pages; n++) {
            printf "%%%%Page: %d %d\n", n, n
            printf "gsave 100 300 translate 100 100 scale 100 100 8 [100 0 0 -100 0 100] {<%s>} image grestore\n", hex
            printf "(Page %d) pg\n", n
        }
        printf "%%%%Trailer\n%%%%Pages: %d\n%%%%EOF\n", pages
    }'
}

# max_rss <pages> <filter options>: the filter's maximum resident set in kB
# while it prints a generated job of that many pages (written into a FIFO by
# a separate process, so that only the filter is measured).
max_rss() {
    local pages=$1 filter_options=$2 rc=0
    rm -f "$work/job.fifo"
    mkfifo "$work/job.fifo"
    make_job "$pages" > "$work/job.fifo" &
    local generator=$!
    TMPDIR="$work" /usr/bin/time -f '%M' -o "$work/time.txt" \
        "$orbfilter" 1 velmora-no-such-user bench 1 "$filter_options" < "$work/job.fifo" > /dev/null || rc=$?
    wait "$generator" || true
    [ "$rc" -eq 0 ] || { echo "orbfilter failed (status $rc)" >&2; exit 1; }
    tail -n 1 "$work/time.txt"
}

if [ "$orbfilter" = --job ]; then
    make_job "$size_mb"
    exit 0
fi

# A page is about 20 kB.
big_pages=$((size_mb * 1024 * 1024 / 20130))
small=$(max_rss 3 "$options")
big=$(max_rss "$big_pages" "$options $landscape")
printf 'orbfilter max RSS, watermark on: %d kB for a 3-page job, %d kB for a %d-page job of about %d MB\n' \
    "$small" "$big" "$big_pages" "$size_mb"
