#!/bin/bash
# Throughput and memory of orbfilter with covers on a large job, against cat
# of the same file: the whole filter (spooling, option scan, stages, page
# stream with its marker search) on a 1 GB job and on a 10 MB job, each
# side's max RSS. The page stream keeps one chunk and its texts in memory,
# so the two jobs' max RSS should differ by well under 1 MB.
#
#   sheets_bench.sh ORBFILTER [BIG_MB]     (BIG_MB defaults to 1024)
set -euo pipefail
filter=$1
big_mb=${2:-1024}
small_mb=10
work=$(mktemp -d /tmp/orbfilter-sheets-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM
export TMPDIR=$work

# A job as the CUPS chain writes it: header, prolog, setup, then pages of
# text (about 8 KB each, labelled page comments) and a trailer.
make_job() {  # MB file
    awk -v mb="$1" 'BEGIN {
        line = "72 700 moveto (The quick brown fox jumps over the lazy dog, page text) show"
        body = ""
        for (i = 0; i < 100; i++) body = body line "\n"
        pages = int(mb * 1048576 / (length(body) + 40)) + 1
        printf "%%!PS-Adobe-3.0\n%%%%Pages: (atend)\n%%%%EndComments\n%%%%BeginProlog\n"
        printf "%%%%EndProlog\n%%%%BeginSetup\n/Helvetica findfont 10 scalefont setfont\n%%%%EndSetup\n"
        for (p = 1; p <= pages; p++) {
            printf "%%%%Page: (%d) %d\n%sshowpage\n", p, p, body
        }
        printf "%%%%Trailer\n%%%%Pages: %d\n%%%%EOF\n", pages
    }' > "$2"
}

# Elapsed seconds, CPU seconds (user + system) and max RSS (KB) of a command
# reading the file on standard input. The filter runs under its own path as
# argument 0, which stands for the queue.
measure() {  # file command...
    local file=$1
    shift
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" < "$file" > /dev/null
    awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time"
}

covers="ZmCoverModeValue=5 ZmCovermodeRadioButtonState=2"
make_job "$small_mb" "$work/small.ps"
make_job "$big_mb" "$work/big.ps"
size=$(stat -c %s "$work/big.ps")
mb=$((size / 1048576))

cat "$work/big.ps" > /dev/null   # every run starts with the file in the page cache
report() {  # label elapsed cpu rss
    awk -v label="$1" -v e="$2" -v c="$3" -v r="$4" -v mb="$mb" -v ce="$cat_elapsed" -v cc="$cat_cpu" 'BEGIN {
        printf "%-28s %7.2f s elapsed (%5.1f x cat, %7.1f MB/s)  %6.2f s CPU (%5.1f x cat)  max RSS %d KB\n",
            label, e, e / (ce > 0 ? ce : 0.01), mb / (e > 0 ? e : 0.01), c, c / (cc > 0 ? cc : 0.01), r
    }'
}
read -r cat_elapsed cat_cpu cat_rss < <(measure "$work/big.ps" cat)
echo "job: $size bytes, $(grep -c '^%%Page:' "$work/big.ps") pages; machine load: $(cut -d' ' -f1-3 /proc/loadavg)"
report "cat" "$cat_elapsed" "$cat_cpu" "$cat_rss"
read -r e c r < <(measure "$work/big.ps" "$filter" 1 bench job 1 "")
report "orbfilter, no sheets" "$e" "$c" "$r"
read -r e c big_rss < <(measure "$work/big.ps" "$filter" 1 bench job 1 "$covers")
report "orbfilter, covers" "$e" "$c" "$big_rss"
read -r e c small_rss < <(measure "$work/small.ps" "$filter" 1 bench job 1 "$covers")
echo "max RSS with covers: $big_rss KB on the $big_mb MB job, $small_rss KB on the $small_mb MB job (difference $((big_rss - small_rss)) KB)"
