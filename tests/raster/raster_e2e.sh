#!/bin/bash
# rastertohbr through a queue of the private CUPS scheduler: a PDF is printed
# with lp and options, CUPS's own filter chain renders it to raster for our
# filter, the capture backend keeps the device stream, and hbrdecode reads it
# back: page count, job and page fields, and what is printed where.
# Usage: raster_e2e.sh CASE HBRDECODE PPDDEFAULT
set -euo pipefail
case_name=$1
hbrdecode=$2
ppddefault=$3
source "$VELMORA_SOURCE_DIR/tests/cups/e2e-lib.sh"
e2e_init "raster_$case_name"
ppd="$VELMORA_BUILT_PPD_DIR/velmora-hbr.ppd"
if [ "$case_name" = ppd_default_300dpi ]; then
    # An administrator made 300 dpi the queue's default (as ppddefault does).
    sed 's/^\*DefaultResolution: 600dpi$/*DefaultResolution: 300dpi/' "$ppd" >"$E2E_WORK/hbr-300.ppd"
    ppd=$E2E_WORK/hbr-300.ppd
fi
e2e_add_queue "$ppd"

# A PDF of two pages on the given paper: page 1 has a black square in its
# upper left and a 50% grey square in its lower right, page 2 the opposite.
make_pdf() {
    local width=$1 height=$2 out=$3
    cat >"$E2E_WORK/doc.ps" <<PS
%!PS
<< /PageSize [$width $height] >> setpagedevice
/box { % gray x y
  3 -1 roll setgray $((width / 3)) $((height / 4)) rectfill } def
0 $((width / 10)) $((height * 5 / 8)) box
0.5 $((width * 5 / 9)) $((height / 8)) box
showpage
0.5 $((width / 10)) $((height * 5 / 8)) box
0 $((width * 5 / 9)) $((height / 8)) box
showpage
PS
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$out" "$E2E_WORK/doc.ps" ||
        fail "Ghostscript could not make the PDF"
}

# Fraction of printed dots of a PBM page inside a box given in per cent of
# the page's paper size (left top right bottom, from the top left corner).
# The PBM is padded on the right, so the paper width in pixels is passed.
ink() {
    local pbm=$1 paper_width=$2 left=$3 top=$4 right=$5 bottom=$6
    local header width height
    header=$(head -c 64 "$pbm" | head -n 2 | tail -n 1)
    width=${header% *}
    height=${header#* }
    local offset=$(( $(head -n 2 "$pbm" | wc -c) ))
    tail -c +$((offset + 1)) "$pbm" | od -An -v -tu1 -w$((width / 8)) |
        awk -v pw="$paper_width" -v h="$height" -v l="$left" -v t="$top" -v r="$right" -v b="$bottom" '
        BEGIN {
            for (i = 0; i < 256; i++) { n = 0; v = i; while (v) { n += v % 2; v = int(v / 2) } bits[i] = n }
            x0 = int(pw * l / 100 / 8); x1 = int(pw * r / 100 / 8)
            y0 = int(h * t / 100); y1 = int(h * b / 100)
        }
        NR - 1 >= y0 && NR - 1 < y1 {
            for (i = x0 + 1; i <= x1; i++) { dots += bits[$i]; all += 8 }
        }
        END { printf "%.3f\n", all ? dots / all : 0 }'
}

# expect_between VALUE LOW HIGH WHAT
expect_between() {
    awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }' ||
        fail "$4: $1 is not between $2 and $3"
}

decode() {
    "$hbrdecode" -o "$E2E_WORK/page" "$E2E_PRN" >"$E2E_WORK/listing.txt" 2>"$E2E_WORK/decode.err" ||
        fail "hbrdecode: $(cat "$E2E_WORK/decode.err")"
}

case $case_name in
letter_duplex_brightness)
    make_pdf 612 792 "$E2E_WORK/doc.pdf"
    e2e_print "$E2E_WORK/doc.pdf" -t "Quarterly figures" -o media=Letter -o Resolution=300dpi \
        -o sides=two-sided-long-edge -o CaBrightness=40
    decode
    listing=$E2E_WORK/listing.txt
    expect_contains "$listing" 'D length 16 title "Quarterly figures"'
    expect_contains "$listing" "S length 2 media-position 0 duplex 1 feeding 0 engine-speed 0"
    expect_contains "$listing" "G length 3 resolution 300 300 constants 1 1 32 256"
    expect_line_count "$listing" "pages 2" 1
    [ "$(grep -c ' P length 3 class 0 rotation 0 width 2159 length 2794 media 6 media-type 0$' "$listing")" -eq 2 ] ||
        fail "expected two Letter page set-ups: $(grep ' P ' "$listing")"
    # The raster covers the whole sheet (2550 x 3300 at 300 dpi), padded to
    # whole 256-pixel groups.
    expect_line_count "$listing" "page 1: 2560 x 3300 pixels written to $E2E_WORK/page-1.pbm" 1
    tail -n 6 "$listing" | grep -q ' F length 1 end-of-copy 1$' || fail "last page end is not the end of the copy"
    grep -q ' E length 0$' "$listing" || fail "no E command"
    # 300 dpi Letter: 2550 pixels of paper. Black squares lose a fifth of their
    # dots with brightness 40, grey ones print about 30%, white stays white.
    for page in 1 2; do
        pbm=$E2E_WORK/page-$page.pbm
        upper=$(ink "$pbm" 2550 14 16 40 34)
        lower=$(ink "$pbm" 2550 60 68 86 84)
        blank=$(ink "$pbm" 2550 60 20 90 35)
        echo "page $page: upper square $upper, lower square $lower, blank area $blank"
        if [ "$page" -eq 1 ]; then black=$upper grey=$lower; else black=$lower grey=$upper; fi
        expect_between "$black" 0.70 0.90 "page $page black square"
        expect_between "$grey" 0.20 0.40 "page $page grey square"
        expect_between "$blank" 0 0.001 "page $page blank area"
    done
    ;;
a4_copies)
    make_pdf 595 842 "$E2E_WORK/doc.pdf"
    e2e_print "$E2E_WORK/doc.pdf" -o media=A4 -n 2 -o InputSlot=Tray2 -o MediaType=Thick
    decode
    listing=$E2E_WORK/listing.txt
    expect_contains "$listing" "C length 1 copies 2 collate 0"
    expect_contains "$listing" "S length 2 media-position 2 duplex 0 feeding 0 engine-speed 0"
    expect_contains "$listing" "G length 3 resolution 600 600 constants 1 1 32 256"
    expect_line_count "$listing" "pages 2" 1
    [ "$(grep -c ' P length 3 class 0 rotation 0 width 2099 length 2970 media 8 media-type 1$' "$listing")" -eq 2 ] ||
        fail "expected two A4 page set-ups on thick paper: $(grep ' P ' "$listing")"
    # 842 points at 600 dpi, rounded by CUPS: 7017 lines.
    expect_line_count "$listing" "page 2: 5120 x 7017 pixels written to $E2E_WORK/page-2.pbm" 1
    # 600 dpi A4: 4960 pixels of paper; no tone change.
    pbm=$E2E_WORK/page-1.pbm
    black=$(ink "$pbm" 4960 14 16 40 34)
    grey=$(ink "$pbm" 4960 60 68 86 84)
    echo "page 1: black square $black, grey square $grey"
    expect_between "$black" 0.99 1 "black square"
    expect_between "$grey" 0.40 0.60 "grey square"
    ;;
ppd_default_300dpi)
    # No Resolution option reaches the filter; CUPS renders at the PPD's
    # default, and the device must be told the same resolution.
    make_pdf 595 842 "$E2E_WORK/doc.pdf"
    e2e_print "$E2E_WORK/doc.pdf" -o media=A4
    decode
    listing=$E2E_WORK/listing.txt
    expect_contains "$listing" "G length 3 resolution 300 300 constants 1 1 32 256"
    expect_line_count "$listing" "page 1: 2560 x 3508 pixels written to $E2E_WORK/page-1.pbm" 1
    ;;
queue_defaults)
    # An administrator changes the queue's defaults with ppddefault; a job
    # that sets no option gets them all the same, though CUPS passes the
    # filter only the options a job sets.
    out=$("$ppddefault" "$E2E_QUEUE" CaBrightness=40 Feeding=On EngineSpeed=On PageSize=A4)
    [ "$out" = success ] || fail "ppddefault: $out"
    make_pdf 595 842 "$E2E_WORK/doc.pdf"
    e2e_print "$E2E_WORK/doc.pdf"
    decode
    listing=$E2E_WORK/listing.txt
    expect_contains "$listing" "S length 2 media-position 0 duplex 0 feeding 1 engine-speed 1"
    expect_contains "$listing" "G length 3 resolution 600 600 constants 1 1 32 256"
    [ "$(grep -c ' P length 3 class 0 rotation 0 width 2099 length 2970 media 8 media-type 0$' "$listing")" -eq 2 ] ||
        fail "expected two A4 page set-ups with media code 8: $(grep ' P ' "$listing")"
    # Brightness 40 lightens the black square as in the Letter case.
    black=$(ink "$E2E_WORK/page-1.pbm" 4960 14 16 40 34)
    echo "page 1: black square $black with the queue's brightness 40"
    expect_between "$black" 0.70 0.90 "black square"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
