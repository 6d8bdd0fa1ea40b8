#!/bin/bash
# rastertohbr and hbrdecode as processes: arguments, unreadable input, a reader
# that goes away, a cancelled job, and broken device streams.
# Usage: filter_process.sh CASE RASTERTOHBR HBRDECODE WORK_DIR
set -u

case_name=$1
filter=$2
decoder=$3
work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

fail() {
    echo "FAIL ($case_name): $*" >&2
    exit 1
}

# Raster of one or more A4 pages at 300 dpi: "page" draws a grey box per page.
make_raster() {
    local pages=$1 out=$2 ps=$work/pages.ps i
    {
        echo "%!PS"
        for i in $(seq 1 "$pages"); do
            echo "<< /PageSize [595 842] >> setpagedevice 0.5 setgray 72 72 $((100 + 10 * i)) 400 rectfill"
            echo "0 setgray /Helvetica findfont 24 scalefont setfont 72 600 moveto (Page $i) show showpage"
        done
    } >"$ps"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=cups -dcupsColorSpace=3 -dcupsBitsPerColor=8 -r300 \
        -sOutputFile="$out" "$ps" >/dev/null 2>&1 || fail "Ghostscript could not make $out"
}

case $case_name in
usage)
    "$filter" 1 2 3 4 >out.bin 2>err.txt
    [ $? -eq 1 ] || fail "exit status with 5 arguments"
    [ "$(cat err.txt)" = "ERROR: rastertohbr job-id user title copies options [file]" ] ||
        fail "usage text: $(cat err.txt)"
    [ ! -s out.bin ] || fail "output written"
    ;;
unopenable_file)
    "$filter" 1 alice title 1 "" "$work/missing.ras" >out.bin 2>err.txt
    [ $? -eq 1 ] || fail "exit status"
    [ "$(cat err.txt)" = "ERROR: Unable to open raster file - : No such file or directory" ] ||
        fail "message: $(cat err.txt)"
    [ ! -s out.bin ] || fail "output written"
    ;;
empty_input)
    "$filter" 1 alice title 1 "" </dev/null >out.bin 2>err.txt
    [ $? -eq 1 ] || fail "exit status"
    [ "$(cat err.txt)" = "ERROR: No pages found!" ] || fail "message: $(cat err.txt)"
    [ ! -s out.bin ] || fail "output written"
    ;;
broken_pipe)
    # The reader takes 100 bytes and leaves: the filter must say so and fail,
    # not die silently of SIGPIPE.
    make_raster 3 job.ras
    set -o pipefail
    "$filter" 1 alice title 1 "" job.ras 2>err.txt | head -c 100 >/dev/null
    status=${PIPESTATUS[0]}
    [ "$status" -eq 1 ] || fail "exit status $status (141 would be a silent SIGPIPE death)"
    grep -q '^ERROR: Unable to send print data' err.txt || fail "no error message: $(cat err.txt)"
    ;;
cancelled)
    # SIGTERM while the filter waits for the rest of page 2: page 2 still gets
    # its page end, and the job its closing commands.
    make_raster 2 job.ras
    size=$(stat -c %s job.ras)
    mkfifo feed
    "$filter" 1 alice title 1 "" <feed >out.bin 2>err.txt &
    pid=$!
    exec 3>feed
    head -c $((size - 100000)) job.ras >&3
    for _ in $(seq 1 100); do
        grep -q 'Printing page 2' err.txt && break
        sleep 0.1
    done
    grep -q 'Printing page 2' err.txt || { kill "$pid"; fail "page 2 never started"; }
    kill -TERM "$pid"
    sleep 0.5
    exec 3>&-
    wait "$pid"
    status=$?
    [ "$status" -eq 0 ] || fail "exit status $status after SIGTERM: $(cat err.txt)"
    grep -q '^INFO: Job cancelled' err.txt || fail "no cancel message: $(cat err.txt)"
    "$decoder" out.bin >listing.txt 2>decode.txt || fail "broken stream: $(cat decode.txt)"
    [ "$(grep -c ' F length 1' listing.txt)" -eq 2 ] || fail "expected 2 page ends: $(cat listing.txt)"
    tail -n 3 listing.txt | grep -q ' T length 0' || fail "no T at the end"
    ;;
decode_broken_streams)
    make_raster 1 job.ras
    "$filter" 1 alice title 1 "" job.ras >good.bin 2>/dev/null || fail "filter failed"
    "$decoder" good.bin >/dev/null || fail "good stream rejected"
    size=$(stat -c %s good.bin)
    head -c $((size - 7)) good.bin >cut.bin
    "$decoder" cut.bin >/dev/null 2>err.txt
    [ $? -eq 1 ] || fail "truncated stream: exit status"
    grep -q "^hbrdecode: broken stream at byte $((size - 12)): " err.txt || fail "truncated: $(cat err.txt)"
    printf 'not a stream at all' >garbage.bin
    "$decoder" garbage.bin >/dev/null 2>err.txt
    [ $? -eq 1 ] || fail "garbage: exit status"
    grep -q 'at byte 0: stream does not begin with the magic' err.txt || fail "garbage: $(cat err.txt)"
    "$decoder" </dev/null >/dev/null 2>err.txt
    [ $? -eq 1 ] || fail "empty: exit status"
    # Random bytes after a good job header: a clear message, never a crash.
    head -c 204 good.bin >noise.bin
    head -c 5000 /dev/urandom >>noise.bin
    "$decoder" noise.bin >/dev/null 2>err.txt
    [ $? -eq 1 ] || fail "noise: exit status $?"
    grep -q '^hbrdecode: broken stream at byte 204: ' err.txt || fail "noise: $(cat err.txt)"
    ;;
decode_page_at_a_time)
    # Pages whose only band lies near the bottom of a huge page (about 240 MB
    # each as an image): hbrdecode holds one page at a time, so 8 such pages
    # decode within 1 GB of address space; a page that does not fit the
    # memory left is a clear message and exit status 3, not an abort.
    if [ -n "${VELMORA_SANITIZED:-}" ]; then
        echo "skipped: address space limits do not apply under the sanitizers"
        exit 77
    fi
    make_tall_pages() {  # <pages> <file>
        python3 - "$1" "$2" <<'PYTHON'
import struct, sys
pages, path = int(sys.argv[1]), sys.argv[2]
def command(letter, payload):
    return b"\x1b$0" + letter + struct.pack("<I", len(payload) // 4) + b"@@@@" + payload
def widened(text, units):
    return b"".join(struct.pack("<H", ord(c)) for c in text.ljust(units, "\0")[:units])
stride, lines, position = 4096, 1, 61000
out = b"WTGQ" + command(b"J", b"0100" + widened("alice", 16) + b"20261206094107\0\0")
out += command(b"D", widened("tall", 32)) + command(b"C", struct.pack("<HBB", 1, 0, 0))
out += command(b"S", struct.pack("<4H", 0, 0, 0, 0))
out += command(b"G", struct.pack("<6H", 600, 600, 1, 1, 32, 256))
band = struct.pack("<10i", stride * 8, stride, lines, 256, stride * lines, stride * lines, 0,
                   position, 0, 1) + b"\xff" * (stride * lines)
for _ in range(pages):
    out += command(b"P", bytes(12)) + command(b"R", band) + command(b"F", bytes(4))
out += command(b"T", b"")
open(path, "wb").write(out)
PYTHON
    }
    make_tall_pages 8 tall.bin || fail "could not make the stream"
    (ulimit -v 1000000; "$decoder" tall.bin >listing.txt 2>err.txt)
    status=$?
    [ "$status" -eq 0 ] || fail "8 tall pages in 1 GB: exit status $status: $(cat err.txt)"
    grep -q '^pages 8$' listing.txt || fail "8 tall pages: $(tail -n 2 listing.txt)"
    (ulimit -v 150000; "$decoder" tall.bin >listing.txt 2>err.txt)
    status=$?
    [ "$status" -eq 3 ] || fail "a page beyond the memory left: exit status $status: $(cat err.txt)"
    grep -q '^hbrdecode: not enough memory to decode page 1 (at byte [0-9]*)$' err.txt ||
        fail "a page beyond the memory left: $(cat err.txt)"
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "ok: $case_name"
