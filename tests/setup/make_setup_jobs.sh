#!/bin/bash
# Makes the jobs of the setup-section tests the way CUPS makes them: the
# four-page test document through the CUPS PostScript chain (cupsfilter) with
# the product PPD, once per feature choice, so that the setup section holds
# the feature blocks that CUPS writes for it.
#   make_setup_jobs.sh <source tree> <job folder>
set -euo pipefail
source_dir=$1
jobs=$2
ppd=${VELMORA_BUILT_PPD_DIR:?}/velmora-oc4500.ppd
document=$source_dir/tests/cups/four-pages.ps

rm -rf "$jobs"
mkdir -p "$jobs"

make_job() {  # name option...
    local name=$1 arguments=()
    shift
    for option in "$@"; do
        arguments+=(-o "$option")
    done
    cupsfilter -p "$ppd" -m application/vnd.cups-postscript "${arguments[@]}" "$document" \
        > "$jobs/$name.job" 2> "$jobs/$name.log"
    printf '%s\n' "$*" > "$jobs/$name.options"
    if ! grep -q '^%%BeginFeature: \*Duplex' "$jobs/$name.job" ||
        ! grep -q '^%%EndSetup$' "$jobs/$name.job"; then
        echo "make_setup_jobs: $name: the CUPS chain made no setup section with features" >&2
        exit 1
    fi
}

# A variant of a job: the setup section ends right after "%%BeginSetup", so
# its feature blocks stand between an early "%%EndSetup" and the first page;
# with "no-media-type" the media type block is gone too.
make_early_end_variant() {  # job variant-name [no-media-type]
    awk '
        /^%%EndSetup$/ { next }
        { print }
        /^%%BeginSetup$/ { print "%%EndSetup" }
    ' "$jobs/$1.job" > "$jobs/$2.tmp"
    if [ "${3:-}" = no-media-type ]; then
        # A block is "[{", its feature lines and "} stopped cleartomark".
        awk '
            /^\[\{$/ { held = $0; next }
            held != "" && /^%%BeginFeature: \*MediaType / { skipping = 1; held = ""; next }
            held != "" { print held; held = "" }
            skipping { if (/^\} stopped cleartomark$/) skipping = 0; next }
            { print }
        ' "$jobs/$2.tmp" > "$jobs/$2.job"
        rm "$jobs/$2.tmp"
        if grep -q 'MediaType' "$jobs/$2.job"; then
            echo "make_setup_jobs: $2 keeps its media type" >&2
            exit 1
        fi
    else
        mv "$jobs/$2.tmp" "$jobs/$2.job"
    fi
    cp "$jobs/$1.options" "$jobs/$2.options"
}

make_job plain
make_job duplex-short Duplex=DuplexTumble
make_job duplex-long Duplex=DuplexNoTumble
make_job typed-management ZmManagment=Custom.4711
make_job media InputSlot=PF2 MediaType=Thick
make_job covers ZmCoverModeValue=5 CvrM=MF1
make_job inserts Pins=On ZmPageinsertValue=0 ZmPageinsertNums=2 Pmed=Internal
make_job interleave ZmIntLvValue=1 Tmed=PF1
make_job colour-covers Cadj=True Cabt=10 ZmCoverModeValue=1 CvrM=PF2
make_job colour Cadj=True Cabt=10
make_early_end_variant colour-covers early-colour-covers
make_early_end_variant colour-covers early-colour-covers-no-media-type no-media-type
make_early_end_variant colour early-colour
make_early_end_variant colour early-colour-no-media-type no-media-type
