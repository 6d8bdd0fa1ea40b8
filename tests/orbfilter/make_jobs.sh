#!/bin/bash
# Makes the print jobs for the integration tests the way CUPS makes them:
# documents from several PostScript producers go through the CUPS PostScript
# chain (cupsfilter with the test PPD), which adds the DSC setup section with
# the PPD's feature blocks.
#   make_jobs.sh <folder of this script> <job folder>
set -euo pipefail
source_dir=$1
jobs=$2
ppd=$source_dir/velmora-test.ppd

rm -rf "$jobs"
mkdir -p "$jobs/src"
cd "$jobs/src"

# A few pages of plain text that every Debian system has.
head -n 140 /usr/share/common-licenses/GPL-3 > license.txt

# groff: the text as a roff document (escapes and leading dots made literal).
{
    echo ".ps 11"
    echo ".nf"
    sed -e 's/\\/\\e/g' -e "s/^[.']/\\\\\\&&/" license.txt
} | groff -Tps > groff.ps

# enscript.
enscript -q -p enscript.ps license.txt

# A PDF of the text (Ghostscript's pdfwrite) for the PDF-based producers.
ps2pdf enscript.ps doc.pdf
pdftops doc.pdf poppler.ps                              # poppler
pdftocairo -ps doc.pdf cairo.ps                         # cairo
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ps2write -o ps2write.ps groff.ps   # Ghostscript

make_job() {  # name input-file
    cupsfilter -p "$ppd" -m application/vnd.cups-postscript "$2" > "$jobs/$1.job" 2> "$1.log"
    if ! grep -q '^%%BeginFeature: \*Duplex' "$jobs/$1.job" || ! grep -q '^%%EndSetup' "$jobs/$1.job"; then
        echo "make_jobs: $1: the CUPS chain made no setup section with features" >&2
        exit 1
    fi
}

make_job groff groff.ps
make_job enscript enscript.ps
make_job poppler poppler.ps
make_job cairo cairo.ps
make_job ps2write ps2write.ps
make_job pdf doc.pdf

# A job with binary image data (every byte value, NUL included) and hex
# images on one line far longer than the filter's line buffer, in the prolog
# and in the pages.
all_bytes=""
for ((i = 0; i < 256; i++)); do
    all_bytes+=$(printf '\\%03o' "$i")
done
{
    cat <<'PS'
%!PS-Adobe-3.0
%%Title: binary sections
%%Pages: 3
%%EndComments
%%BeginProlog
/picstr 256 string def
/binstr 256 string def
currentfile binstr readstring
PS
    printf "$all_bytes"
    printf 'pop pop\n/hexdata <'
    for ((i = 0; i < 20000; i++)); do
        printf '%02x' $(( (i * 13) % 256 ))
    done
    cat <<'PS'
> def
%%EndProlog
%%Page: 1 1
gsave 100 300 translate 256 256 scale
256 256 8 [256 0 0 -256 0 256] {currentfile picstr readstring pop} image
PS
    for ((row = 0; row < 256; row++)); do
        printf "$all_bytes"
    done
    cat <<'PS'

grestore showpage
%%Page: 2 2
gsave 100 300 translate 200 100 scale
/hexstr 100 string def
200 100 8 [200 0 0 -100 0 100] {currentfile hexstr readhexstring pop} image
PS
    for ((i = 0; i < 20000; i++)); do
        printf '%02x' $(( (i * 7) % 256 ))
    done
    cat <<'PS'

grestore showpage
%%Page: 3 3
gsave 100 300 translate 256 100 scale
256 1 8 [256 0 0 -1 0 1] {binstr} image
grestore
gsave 100 500 translate 200 100 scale
200 100 8 [200 0 0 -100 0 100] {hexdata} image
grestore showpage
%%Trailer
%%EOF
PS
} > binary.ps
make_job binary binary.ps
