#!/bin/bash
# Makes the print jobs of the watermark tests the way CUPS makes them for the
# product's queues: documents from several PostScript producers go through the
# CUPS PostScript chain (cupsfilter with the OC4500 PPD), which writes the
# document setup with the watermark style's code (size, angle, colour, text).
#   make_watermark_jobs.sh <source tree> <producer documents> <job folder>
# The producers' documents (groff.ps, enscript.ps, poppler.ps, cairo.ps,
# ps2write.ps) are those that tests/orbfilter/make_jobs.sh made (its folder
# "src", fixture orbfilter_jobs).
# Jobs:
#   groff enscript poppler cairo ps2write testpage   producers, style Confidential
#   plain border nup                                  the four-page test document
#       as is, with a page border and two-up (CUPS's ESPshowpage prolog for the
#       last two); each also as <name>-nocreator without its %%Creator comment
#   blank                                             two empty pages, style Urgent
set -euo pipefail
source_tree=$1
documents=$2
jobs=$3
ppd=${VELMORA_BUILT_PPD_DIR:?}/velmora-oc4500.ppd

rm -rf "$jobs"
mkdir -p "$jobs/src"
cd "$jobs/src"

cat > blank.ps <<'PS'
%!PS-Adobe-3.0
%%Title: two empty pages
%%Creator: watermark tests
%%Pages: 2
%%EndComments
%%BeginProlog
%%EndProlog
%%Page: 1 1
showpage
%%Page: 2 2
showpage
%%Trailer
%%EOF
PS

make_job() {  # name input-file [cupsfilter options...]
    local name=$1 input=$2
    shift 2
    cupsfilter -p "$ppd" -m application/vnd.cups-postscript "$@" "$input" > "$jobs/$name.job" 2> "$name.log"
    if ! grep -q '^%%BeginFeature: \*WmStyle' "$jobs/$name.job" || ! grep -q '^%%EndSetup' "$jobs/$name.job"; then
        echo "make_watermark_jobs: $name: the CUPS chain made no setup section with the watermark style" >&2
        exit 1
    fi
}

make_job groff "$documents/groff.ps"
make_job enscript "$documents/enscript.ps"
make_job poppler "$documents/poppler.ps"
make_job cairo "$documents/cairo.ps"
make_job ps2write "$documents/ps2write.ps"
make_job testpage /usr/share/cups/data/testprint
make_job plain "$source_tree/tests/cups/four-pages.ps"
make_job border "$source_tree/tests/cups/four-pages.ps" -o page-border=single
make_job nup "$source_tree/tests/cups/four-pages.ps" -o number-up=2
make_job blank blank.ps -o WmStyle=Urgent
for name in plain border nup; do
    grep -q '^%%Creator: ' "$jobs/$name.job" || { echo "make_watermark_jobs: $name has no %%Creator" >&2; exit 1; }
    sed '/^%%Creator: /d' "$jobs/$name.job" > "$jobs/$name-nocreator.job"
done
for name in border nup; do
    grep -q '^userdict/ESPshowpage/showpage load put' "$jobs/$name.job" ||
        { echo "make_watermark_jobs: $name has no ESPshowpage prolog" >&2; exit 1; }
done
