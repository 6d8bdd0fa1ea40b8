#!/bin/bash
# The demo, from a fresh Debian 12 machine, as root: installs what is missing,
# builds the package, starts a private CUPS scheduler (scripts/cups-sandbox.sh;
# the system's CUPS is never touched), installs the driver into it with
# "cmake --install", adds a queue for a PostScript model, prints a sample
# document through it with duplex and a watermark (drawn on every page), and
# leaves in out/:
#   out/postscript/document.ps    the document that was printed
#   out/postscript/job.prn        the device data the printer would receive
#   out/postscript/job-head.txt   the first lines of it, readable
#   out/postscript/page-NN.png    previews of the printed pages (Ghostscript)
#   out/scheduler-error_log       the scheduler's log of the run
# The scheduler is stopped on every exit path.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

readonly BUILD_DIR="$root/build-demo"
readonly OUT_DIR="$root/out"
# The sandbox is under /tmp: filters run as user lp, who may not be able to
# reach a checkout in a home folder.
readonly SANDBOX=/tmp/velmora-demo-cups
readonly SANDBOX_SCRIPT="$root/scripts/cups-sandbox.sh"
readonly PREVIEW_RESOLUTION=60

say() {
    printf '\n== %s\n' "$*"
}

# Stops the scheduler, keeps its log in out/ and removes its folder: what it
# captured has been copied to out/ already.
stop_scheduler() {
    "$SANDBOX_SCRIPT" stop "$SANDBOX" || true
    if [ -f "$SANDBOX/log/error_log" ] && [ -d "$OUT_DIR" ]; then
        cp "$SANDBOX/log/error_log" "$OUT_DIR/scheduler-error_log" 2>/dev/null || true
    fi
    "$SANDBOX_SCRIPT" clean "$SANDBOX" || true
}

# Waits for a job and copies its device data to $1; fails with the
# scheduler's log lines of the job when it does not complete.
fetch_job() {
    local target=$1 queue=$2 answer=$3 job state
    job=$(printf '%s\n' "$answer" | sed -n "s/^request id is $queue-\([0-9][0-9]*\) .*/\1/p")
    [ -n "$job" ] || { echo "demo: no job id in: $answer" >&2; return 1; }
    if ! state=$("$SANDBOX_SCRIPT" wait-job "$SANDBOX" "$job" 120); then
        echo "demo: job $job ended as: $state" >&2
        grep -F "[Job $job]" "$SANDBOX/log/error_log" | grep -v '^D' | tail -n 20 >&2 || true
        return 1
    fi
    cp "$SANDBOX/capture/$queue/job-$job.prn" "$target"
    echo "job $job: $state"
}

# A sample document that Debian ships: the lp(1) manual page set with groff,
# or, where manual pages are not installed, a licence text set with enscript.
make_document() {
    local target=$1 manual=/usr/share/man/man1/lp.1.gz
    if [ -f "$manual" ]; then
        zcat "$manual" | groff -man -Tps >"$target"
        echo "document: the lp(1) manual page ($manual), set with groff"
    else
        enscript -q -B -p "$target" /usr/share/common-licenses/Apache-2.0
        echo "document: /usr/share/common-licenses/Apache-2.0, set with enscript"
    fi
}

previews() {
    local stream=$1 folder=$2
    # The device data is PJL around PostScript; Ghostscript reads the
    # PostScript part.
    sed -n '/^%!PS-Adobe/,$p' "$stream" >"$folder/job.ps"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r"$PREVIEW_RESOLUTION" \
        -sOutputFile="$folder/page-%02d.png" "$folder/job.ps"
    rm -f "$folder/job.ps"
}

# ---------------------------------------------------------------------------
# PostScript models: orbfilter with the Velmora OC4500 PPD.
demo_postscript() {
    local queue=velmora_oc4500 folder="$OUT_DIR/postscript" answer
    say "PostScript model: queue $queue"
    mkdir -p "$folder"
    lpadmin -p "$queue" -E -v "capture:$SANDBOX/capture/$queue" -m velmora/velmora-oc4500.ppd
    make_document "$folder/document.ps"
    answer=$(lp -d "$queue" -t "Velmora demo" -o Duplex=DuplexNoTumble -o Wren=True \
        -o WmStyle=Confidential -o InputSlot=PF1 "$folder/document.ps")
    echo "lp -d $queue -o Duplex=DuplexNoTumble -o Wren=True -o WmStyle=Confidential -o InputSlot=PF1: $answer"
    fetch_job "$folder/job.prn" "$queue" "$answer"
    head -n 12 "$folder/job.prn" | cat -v >"$folder/job-head.txt"
    previews "$folder/job.prn" "$folder"
    echo "first lines of the device data:"
    sed 's/^/    /' "$folder/job-head.txt"
    echo "feature blocks of the chosen options:"
    grep -A 1 -E '^%%BeginFeature: \*(Duplex|InputSlot|Wren|WmStyle) ' "$folder/job.prn" | sed 's/^/    /'
    watermark_report "$folder" CONFIDENTIAL
}

# Counts the pages whose text (Ghostscript's txtwrite) shows the watermark.
watermark_report() {
    local folder=$1 mark=$2 pages marked=0 page
    sed -n '/^%!PS-Adobe/,$p' "$folder/job.prn" >"$folder/job.ps"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -o "$folder/text-%02d.txt" "$folder/job.ps"
    pages=$(ls "$folder"/text-*.txt | wc -l)
    for page in "$folder"/text-*.txt; do
        grep -qF "$mark" "$page" && marked=$((marked + 1))
    done
    rm -f "$folder/job.ps" "$folder"/text-*.txt
    echo "watermark \"$mark\" on $marked of $pages pages (see the page-NN.png previews)"
}

# ---------------------------------------------------------------------------
# Host-based raster models: rastertohbr with the Velmora HB2200 PPD. CUPS
# renders the document to raster; the device stream is read back with
# hbrdecode, which lists its commands and decodes every band into
#   out/raster/job.prn, out/raster/job-commands.txt, out/raster/page-N.png
demo_raster() {
    local queue=velmora_hb2200 folder="$OUT_DIR/raster" answer
    say "Host-based raster model: queue $queue"
    mkdir -p "$folder"
    lpadmin -p "$queue" -E -v "capture:$SANDBOX/capture/$queue" -m velmora/velmora-hbr.ppd
    make_document "$folder/document.ps"
    answer=$(lp -d "$queue" -t "Velmora demo" -o Duplex=DuplexNoTumble -o Resolution=300dpi \
        -o CaBrightness=20 "$folder/document.ps")
    echo "lp -d $queue -o Duplex=DuplexNoTumble -o Resolution=300dpi -o CaBrightness=20: $answer"
    fetch_job "$folder/job.prn" "$queue" "$answer"
    "$BUILD_DIR/rastertohbr/hbrdecode" -f png -o "$folder/page" "$folder/job.prn" \
        >"$folder/job-commands.txt"
    echo "device commands (hbrdecode; band commands counted, not listed):"
    grep -v -E '^ *[0-9]+ [RB] length' "$folder/job-commands.txt" | sed 's/^/    /'
    echo "    coded bands: $(grep -c -E '^ *[0-9]+ B length' "$folder/job-commands.txt" || true)," \
        "raw bands: $(grep -c -E '^ *[0-9]+ R length' "$folder/job-commands.txt" || true)"
}

# ---------------------------------------------------------------------------
say "Installing missing packages"
scripts/install-deps.sh

say "Building in $BUILD_DIR"
cmake -S . -B "$BUILD_DIR" -DVELMORA_BENCHMARKS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
echo "built"

rm -rf "$OUT_DIR"
mkdir -p "$OUT_DIR"

say "Starting the private CUPS scheduler in $SANDBOX"
trap stop_scheduler EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
"$SANDBOX_SCRIPT" clean "$SANDBOX"
eval "$("$SANDBOX_SCRIPT" start "$SANDBOX")"
echo "cupsd listens on 127.0.0.1:$VELMORA_CUPS_PORT and $CUPS_SERVER"

say "Installing the driver into it (cmake --install, DESTDIR=$SANDBOX/stage)"
"$SANDBOX_SCRIPT" install "$SANDBOX" "$BUILD_DIR"
lpinfo -m | grep -i velmora

demo_postscript
if declare -F demo_raster >/dev/null; then
    demo_raster
fi

stop_scheduler
say "Results in $OUT_DIR"
find "$OUT_DIR" -type f | sort | sed "s|^$root/||; s/^/    /"
