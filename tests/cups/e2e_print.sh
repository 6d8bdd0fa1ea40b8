#!/bin/bash
# End-to-end print jobs through the private CUPS scheduler: a queue with a
# PostScript model PPD, a four-page document printed with lp, the device data
# caught by the capture backend.
#
#   e2e_print.sh CASE [--rewrites]
#     CASE: defaults, options, covers, interleave, inserts, userconfig, duplex,
#     hold (the colour model OC4500), mono (the monochrome OM4000)
#
# Every case checks that the job completed inside its PJL job, that its
# PostScript renders with Ghostscript to the document's pages in order, and
# that the feature blocks CUPS wrote from the PPD for the chosen options are in
# the job as the filter reads them: the "%%BeginFeature: *Key Choice" line
# and, where the filter keeps the code, the code line.
#
# With --rewrites a case also checks what the filter makes of those blocks and
# of the prolog and pages: duplex line, removed and lifted media code, hold and
# management blocks, watermark, cover, insert and interleave sheets, and the
# exact page count with the extra sheets.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e-lib.sh
. "$here/e2e-lib.sh"

readonly DOCUMENT="$here/four-pages.ps"
readonly DOCUMENT_PAGES=4
readonly PPD="$VELMORA_BUILT_PPD_DIR/velmora-oc4500.ppd"
readonly MONO_PPD="$VELMORA_BUILT_PPD_DIR/velmora-om4000.ppd"
readonly VERSION_TEXT="Orbfilter for Linux Version is Phase3 PreAlpha1"
# Ghostscript probes that stand in for the device's statusdict operators and
# print, as hexadecimal, what the job's setup section hands them.
readonly PROBE_BEFORE="$VELMORA_SOURCE_DIR/tests/setup/probe-before.ps"
readonly PROBE_AFTER="$VELMORA_SOURCE_DIR/tests/setup/probe-after.ps"

# Prints the job, extracts and renders its PostScript; sets PS, PAGES, PAGE
# (the prefix of the page text files).
print_and_render() {
    e2e_print "$DOCUMENT" "$@"
    PS="$E2E_WORK/job.ps"
    PAGE="$E2E_WORK/page"
    e2e_postscript "$E2E_PRN" "$PS"
    PAGES=$(e2e_render "$PS" "$PAGE")
}

# What every job carries: the PJL job around the PostScript, the header
# comments rewritten, the setup section closed once.
check_job_frame() {
    local want
    want=$(mktemp)
    printf '\n\033%%-12345X@PJL JOB NAME="' >"$want"
    if ! head -c "$(stat -c %s "$want")" "$E2E_PRN" | cmp -s - "$want"; then
        rm -f "$want"
        fail "the device data does not start with a line feed, UEL and @PJL JOB NAME: $(head -c 32 "$E2E_PRN" | cat -v)"
    fi
    rm -f "$want"
    sed -n 3p "$E2E_PRN" | grep -qxF "@PJL COMMENT $VERSION_TEXT" ||
        fail "the line after the job name is not the PJL comment: $(sed -n 3p "$E2E_PRN" | cat -v)"
    expect_block "$E2E_PRN" <<'EOF'
@PJL SET USERNAME="root"
@PJL ENTER LANGUAGE=POSTSCRIPT
%!PS-Adobe-3.0
EOF
    expect_line_count "$E2E_PRN" "@PJL ENTER LANGUAGE=POSTSCRIPT" 1
    expect_line_count "$E2E_PRN" "%%For: root" 1
    expect_line_count "$E2E_PRN" "%%EndSetup" 1
}

check_page_count() {
    local want=$1
    [ "$PAGES" -eq "$want" ] || fail "the job renders to $PAGES pages, expected $want"
}

# The document's pages come out in order, each once, and whatever else is
# printed (cover, insert and interleave sheets) is blank.
check_document_pages() {
    local page next=1
    for page in $(seq 1 "$PAGES"); do
        if [ "$next" -le "$DOCUMENT_PAGES" ] && grep -qF "Test page $next" "$PAGE-$page.txt"; then
            next=$((next + 1))
        elif grep -q 'Test page' "$PAGE-$page.txt"; then
            fail "rendered page $page shows $(grep -o 'Test page [0-9]*' "$PAGE-$page.txt" | head -n 1), expected \"Test page $next\" or a blank sheet"
        fi
    done
    [ "$next" -gt "$DOCUMENT_PAGES" ] ||
        fail "the document's page $next is missing from the $PAGES rendered pages"
}

# The lines between the page comments of pages A and B (exclusive).
between_pages() {
    sed -n "/^%%Page: $1 $1\$/,/^%%Page: $2 $2\$/p" "$PS" | sed '1d;$d'
}

rewrites() {
    [ "$REWRITES" -eq 1 ]
}

# Runs the job's PostScript between the probes; sets PROBE to the file of
# their lines.
probe_job() {
    PROBE="$E2E_WORK/probe.txt"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage "$PROBE_BEFORE" "$PS" "$PROBE_AFTER" \
        >"$PROBE" 2>"$E2E_WORK/probe-gs.log" ||
        fail "Ghostscript could not run the job between the probes: $(tail -n 3 "$E2E_WORK/probe-gs.log")"
}

# A text as the probes print a string.
hex_of() {
    printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n' | tr 'a-f' 'A-F'
}

# Colour model, nothing chosen: the PPD's defaults reach the filter.
case_defaults() {
    print_and_render
    check_job_frame
    check_page_count "$DOCUMENT_PAGES"
    check_document_pages
    expect_absent "$PAGE-1.txt" "CONFIDENTIAL"

    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *InputSlot AutoSelect
<</MediaPosition null>> setpagedevice
%%EndFeature
EOF
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *MediaType Plain
<</MediaType (Plain)>> setpagedevice
%%EndFeature
EOF
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *ZCCollate True
userdict /UICollateDetails known not {userdict /UICollateDetails 10 dict put} if
userdict /UICollateDetails get dup /Mode 0 put dup /Type 8 put dup /Hold 0 put dup /HoldType 0 put /HoldKey (6917) pop pop pop <</Collate true /CollateDetails UICollateDetails>> setpagedevice
%%EndFeature
EOF
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *WmStyle Confidential
/WMSIZE 72 def /WMANGLE 45 def /WMCOLOR {0.75 0.75 0.75} def /WMFLAG 1 def
/WMTEXT (CONFIDENTIAL) def
%%EndFeature
EOF
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *ColorModel CMYK
<</ProcessColorModel /DeviceCMYK>> setpagedevice
%%EndFeature
EOF
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *ZmManagment None
%%EndFeature
EOF
    local keyword
    for keyword in "Duplex None" "PageSize A4" "Wren False" "ZmCoverModeValue 0" \
        "ZmCovermodeRadioButtonState 0" "ZmIntLvValue 0" "Pins Off" "ZmPageinsertValue 0" \
        "ZmPageinsertNums None" "Cadj False" "CaColorSpace 0" "Cabt 0" "Cact 0" "Cast 0" \
        "CaHueMaster 0" "CaHr 0" "CaHy 0" "CaHg 0" "CaHc 0" "CaHb 0" "CaHm 0" "CaCR 0" \
        "CaMG 0" "CaYB 0"; do
        expect_line_count "$E2E_PRN" "%%BeginFeature: *$keyword" 1
    done
    # No option was given: CUPS passed none of the PPD's keywords as options.
    if grep -qE '(^| )(Duplex|InputSlot|Wren)=' "$E2E_CAPTURE/job-$E2E_JOB.args"; then
        fail "the job's options name PPD keywords: $(sed -n 5p "$E2E_CAPTURE/job-$E2E_JOB.args")"
    fi

    rewrites || return 0
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *Duplex None
statusdict begin false setduplexmode false settumble end
%%EndFeature
EOF
    # Covers, inserts and interleaving are off: their media blocks are emptied.
    expect_line_count "$E2E_PRN" "%%BeginFeature:" 3
    expect_block "$E2E_PRN" <<'EOF'
[{
%%BeginFeature:
%%EndFeature
} stopped cleartomark
EOF
    expect_absent "$E2E_PRN" "%%BeginFeature: *CvrM"
    expect_absent "$E2E_PRN" "%%BeginFeature: *Pmed"
    expect_absent "$E2E_PRN" "%%BeginFeature: *Tmed"
    expect_absent "$E2E_PRN" "/WMINTENSITY"
    expect_absent "$E2E_PRN" "%%BeginResource: Macro_Basic"
}

# Colour model, several options at once, watermark on.
case_options() {
    print_and_render -o Duplex=DuplexTumble -o InputSlot=PF2 -o MediaType=Thick \
        -o ZCCollate=False -o ColorModel=Gray -o Wren=True -o WmStyle=Urgent -o PageSize=Letter
    check_job_frame
    check_page_count "$DOCUMENT_PAGES"
    check_document_pages

    expect_line_count "$E2E_PRN" "%%BeginFeature: *Duplex DuplexTumble" 1
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *InputSlot PF2
<</MediaPosition 2>> setpagedevice
%%EndFeature
EOF
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *MediaType Thick
<</MediaType (Thick)>> setpagedevice
%%EndFeature
EOF
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *ZCCollate False
userdict /UICollateDetails known not {userdict /UICollateDetails 10 dict put} if
userdict /UICollateDetails get dup /Mode 0 put dup /Type 8 put dup /Hold 0 put dup /HoldType 0 put /HoldKey (6917) pop pop pop <</Collate false /CollateDetails UICollateDetails>> setpagedevice
%%EndFeature
EOF
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *ColorModel Gray
<</ProcessColorModel /DeviceGray>> setpagedevice
%%EndFeature
EOF
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *PageSize Letter
<</PageSize[612 792]/ImagingBBox null>>setpagedevice
%%EndFeature
EOF
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *WmStyle Urgent
/WMSIZE 60 def /WMANGLE 0 def /WMCOLOR {0.7 0.7 0.7} def /WMFLAG 1 def
/WMTEXT (URGENT) def
%%EndFeature
EOF
    expect_line_count "$E2E_PRN" "%%BeginFeature: *Wren True" 1
    # lp sends the boolean Wren=True as a bare "Wren", which the filter reads
    # as "true".
    grep -qE '(^| )Duplex=DuplexTumble( |$)' "$E2E_CAPTURE/job-$E2E_JOB.args" ||
        fail "the job's options lack Duplex=DuplexTumble"
    grep -qE '(^| )Wren( |$)' "$E2E_CAPTURE/job-$E2E_JOB.args" ||
        fail "the job's options lack Wren"

    rewrites || return 0
    local page
    for page in 1 2 3 4; do
        expect_page_text "$PAGE" "$page" "URGENT"
    done
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *Duplex DuplexTumble
statusdict begin true setduplexmode true settumble end
%%EndFeature
EOF
    # The watermark parameters go in front of the prolog, the page hook at its
    # end (the document names its creator, so the hook is not put first): the
    # page device's EndPage draws the mark, ESPshowpage prints through the
    # device's own showpage.
    expect_block "$E2E_PRN" <<'EOF'
/WMINTENSITY <55555555AAAAAAAA55555555AAAAAAAA> def
/WMTEXT () def
/WMFONT /Arial-BoldMT def
/WMCOLOR {0 0 0} def
/WMTYPE 0 def
/WMANGLE 0 def
/WMSIZE 0 def
/WMTRANSPARENT false def
/WMFLAG 1 def
EOF
    expect_block "$E2E_PRN" <<'EOF'
userdict/ESPshowpage {sysshowpage} put
true setglobal
globaldict begin
/sysshowpage {systemdict /showpage get exec} def
end
false setglobal
<</EndPage [/dup load 2 /ne load {WMTRANSPARENT {DrawWatermark}{DrawOverlay}ifelse} /if load
currentpagedevice /EndPage get /exec load] cvx>> setpagedevice
%%EndProlog
EOF
    # Greyscale without colour adjustment: the macro resource is written.
    expect_contains "$E2E_PRN" "%%BeginResource: Macro_Basic"
}

# Front cover from the multi-purpose feeder, carrying page 1.
case_covers() {
    print_and_render -o ZmCoverModeValue=1 -o CvrM=MF1
    check_job_frame
    # Page 1 prints on the cover: no extra sheet.
    check_page_count "$DOCUMENT_PAGES"
    check_document_pages
    expect_line_count "$E2E_PRN" "%%BeginFeature: *CvrM MF1" 1
    expect_line_count "$E2E_PRN" "%%BeginFeature: *ZmCoverModeValue 1" 1
    grep -qE '(^| )ZmCoverModeValue=1( |$)' "$E2E_CAPTURE/job-$E2E_JOB.args" ||
        fail "the job's options lack ZmCoverModeValue=1"

    rewrites || return 0
    # The cover medium's code is lifted out of the setup section ...
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *CvrM MF1
%%EndFeature
EOF
    # ... into the cover sheet, selected right after the setup section ...
    expect_block "$E2E_PRN" <<'EOF'
%%front cover
<</MediaPosition 3>> setpagedevice
EOF
    sed -n '/^%%EndSetup$/,/^%%Page: 1 1$/p' "$PS" | grep -qx 'currentpagedevice' ||
        fail "no cover medium selection between %%EndSetup and page 1"
    # ... and the body medium comes back before page 2.
    between_pages 1 2 | grep -qx 'setpagedevice' ||
        fail "the cover medium is not switched back before page 2"
    expect_absent "$E2E_PRN" "%%BeginFeature: *Pmed"
    expect_absent "$E2E_PRN" "%%BeginFeature: *Tmed"
    expect_line_count "$E2E_PRN" "%%BeginFeature:" 2
}

# Transparencies with a blank interleave sheet from paper feeder 1.
case_interleave() {
    print_and_render -o ZmIntLvValue=1 -o Tmed=PF1 -o MediaType=Transparency
    check_job_frame
    check_document_pages
    expect_line_count "$E2E_PRN" "%%BeginFeature: *Tmed PF1" 1
    expect_line_count "$E2E_PRN" "%%BeginFeature: *ZmIntLvValue 1" 1
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *MediaType Transparency
<</MediaType (Transparency)>> setpagedevice
%%EndFeature
EOF

    rewrites || return 0
    # A blank interleave sheet follows every page, the last one included.
    check_page_count $((2 * DOCUMENT_PAGES))
    local page
    for page in 1 2 3 4; do
        expect_page_text "$PAGE" $((2 * page - 1)) "Test page $page"
        expect_blank_page "$PAGE" $((2 * page))
    done
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *Tmed PF1
%%EndFeature
EOF
    # A named tray: the interleave medium is selected with media type None.
    expect_block "$E2E_PRN" <<'EOF'
<</ManualFeed false /MediaType (None) /DeferredMediaSelection true >> setpagedevice
<</MediaPosition 1>> setpagedevice
EOF
    expect_absent "$E2E_PRN" "%%BeginFeature: *CvrM"
    expect_absent "$E2E_PRN" "%%BeginFeature: *Pmed"
}

# A blank insert sheet before page 2; a management number typed in the dialog.
case_inserts() {
    print_and_render -o Pins=On -o ZmPageinsertValue=0 -o ZmPageinsertNums=2 -o Pmed=Internal \
        -o ZmManagment=Custom.4711
    check_job_frame
    check_document_pages
    expect_line_count "$E2E_PRN" "%%BeginFeature: *Pmed Internal" 1
    expect_line_count "$E2E_PRN" "%%BeginFeature: *Pins On" 1
    expect_line_count "$E2E_PRN" "%%BeginFeature: *ZmPageinsertValue 0" 1
    grep -qE '(^| )ZmPageinsertNums=2( |$)' "$E2E_CAPTURE/job-$E2E_JOB.args" ||
        fail "the job's options lack ZmPageinsertNums=2"
    # A custom value goes to the device as it stands.
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *CustomZmManagment True
(4711)
statusdict /setmanagementnumber get exec
%%EndFeature
EOF

    rewrites || return 0
    check_page_count $((DOCUMENT_PAGES + 1))
    expect_page_text "$PAGE" 1 "Test page 1"
    expect_blank_page "$PAGE" 2
    expect_page_text "$PAGE" 3 "Test page 2"
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *Pmed Internal
%%EndFeature
EOF
    expect_line_count "$E2E_PRN" "%%BeginFeature:" 2
}

# The filter reads the requesting user's settings for the queue from
# /usr/share/velmora/USER/QUEUE.cfg (the jobs here are root's). The file is
# made for this test's own queue and removed on every exit path, with the
# folders that the test had to create.
readonly USER_CONFIG_ROOT=/usr/share/velmora
user_config_made=""
remove_user_config() {
    local path
    for path in $user_config_made; do
        if [ -d "$path" ]; then rmdir "$path" 2>/dev/null || true; else rm -f "$path"; fi
    done
    user_config_made=""
}
write_user_config() {
    local folder="$USER_CONFIG_ROOT/root" file="$USER_CONFIG_ROOT/root/$E2E_QUEUE.cfg"
    trap remove_user_config EXIT
    # Removed in this order: the file, then the folders, innermost first.
    [ -d "$USER_CONFIG_ROOT" ] || { mkdir -m 0755 "$USER_CONFIG_ROOT"; user_config_made="$USER_CONFIG_ROOT"; }
    [ -d "$folder" ] || { mkdir -m 0755 "$folder"; user_config_made="$folder $user_config_made"; }
    user_config_made="$file $user_config_made"
    cat >"$file"
    chmod 0644 "$file"
}

# Access code, account and watermark text from the user's configuration.
case_userconfig() {
    write_user_config <<'EOF'
ReplaceJob=
AccessCode=2468
CustomWatermarkSet=PRIVATE
CustomAccountID=77
EOF
    print_and_render -o Wren=True -o WmStyle=Urgent
    remove_user_config
    check_job_frame
    # "ReplaceJob" keeps the title as the job name, without a time stamp.
    sed -n 2p "$E2E_PRN" | grep -qF '@PJL JOB NAME="four-pages.ps"' ||
        fail "job name line: $(sed -n 2p "$E2E_PRN" | cat -v)"
    check_page_count "$DOCUMENT_PAGES"
    check_document_pages
    expect_line_count "$E2E_PRN" "%%BeginFeature: *ZCCollate True" 1
    expect_line_count "$E2E_PRN" "%%BeginFeature: *WmStyle Urgent" 1

    rewrites || return 0
    local page
    for page in 1 2 3 4; do
        expect_page_text "$PAGE" "$page" "PRIVATE"
    done
    expect_absent "$PAGE-1.txt" "URGENT"
    # The access code holds the job: the collate block carries it as the key.
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *ZCCollate True
userdict /UICollateDetails known not {userdict /UICollateDetails 10 dict put} if
userdict /UICollateDetails get dup /Mode 0 put dup /Type 8 put dup /Hold 0 put dup /HoldType 1 put /HoldKey (2468) put         <</Collate true /CollateDetails UICollateDetails>> setpagedevice
%%EndFeature
EOF
    # The configured account becomes the management number.
    expect_block "$E2E_PRN" <<'EOF'
[{
%%BeginFeature: *ZmManagment Custom
(77) statusdict /setmanagementnumber get exec
%%EndFeature
} stopped cleartomark
EOF
    # The user's watermark text replaces the style's text.
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *WmStyle Urgent
/WMSIZE 60 def /WMANGLE 0 def /WMCOLOR {0.7 0.7 0.7} def /WMFLAG 1 def
/WMTEXT (PRIVATE) def
%%EndFeature
EOF
    expect_absent "$E2E_PRN" "(URGENT)"
}

# The monochrome model: brightness, no colour options.
case_mono() {
    print_and_render -o Cabt=5 -o Duplex=DuplexNoTumble
    check_job_frame
    check_page_count "$DOCUMENT_PAGES"
    check_document_pages
    expect_line_count "$E2E_PRN" "%%BeginFeature: *Cabt 5" 1
    expect_line_count "$E2E_PRN" "%%BeginFeature: *Cact 0" 1
    expect_line_count "$E2E_PRN" "%%BeginFeature: *Duplex DuplexNoTumble" 1
    expect_absent "$E2E_PRN" "%%BeginFeature: *ColorModel"
    expect_absent "$E2E_PRN" "%%BeginFeature: *Cadj"
    expect_absent "$E2E_PRN" "%%BeginFeature: *CaHueMaster"

    rewrites || return 0
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *Duplex DuplexNoTumble
statusdict begin true setduplexmode false settumble end
%%EndFeature
EOF
    # No colour mode: the macro resource is written.
    expect_contains "$E2E_PRN" "%%BeginResource: Macro_Basic"
    expect_line_count "$E2E_PRN" "%%BeginFeature:" 3
}

# Two-sided printing, long edge and then short edge: the duplex block carries
# the device's statusdict line for the choice.
case_duplex() {
    local choice mode tumble
    for choice in DuplexNoTumble DuplexTumble; do
        print_and_render -o Duplex=$choice
        check_job_frame
        check_page_count "$DOCUMENT_PAGES"
        check_document_pages
        expect_line_count "$E2E_PRN" "%%BeginFeature: *Duplex $choice" 1
        grep -qE "(^| )Duplex=$choice( |\$)" "$E2E_CAPTURE/job-$E2E_JOB.args" ||
            fail "the job's options lack Duplex=$choice"

        rewrites || continue
        tumble=false
        [ "$choice" = DuplexTumble ] && tumble=true
        expect_block "$E2E_PRN" <<EOF
%%BeginFeature: *Duplex $choice
statusdict begin true setduplexmode $tumble settumble end
%%EndFeature
EOF
        expect_absent "$E2E_PRN" "<</Duplex true"
        probe_job
        mode=$(grep -x 'DUPLEXMODE .*' "$PROBE" || true)
        [ "$mode" = "DUPLEXMODE true" ] || fail "$choice: the device is told \"$mode\""
        grep -qx "TUMBLE $tumble" "$PROBE" || fail "$choice: the device is not told TUMBLE $tumble"
    done
}

# A held job of a local user: the access code of the user's file (with the
# characters that end or escape a PostScript string) is the hold key, the
# account id the management number.
case_hold() {
    local code='24)6\8(' account='A\B('
    write_user_config <<EOF
ReplaceJob=
AccessCode=$code
CustomAccountID=$account
EOF
    print_and_render
    remove_user_config
    check_job_frame
    check_page_count "$DOCUMENT_PAGES"
    check_document_pages
    expect_line_count "$E2E_PRN" "%%BeginFeature: *ZCCollate True" 1

    rewrites || return 0
    expect_block "$E2E_PRN" <<'EOF'
%%BeginFeature: *ZCCollate True
userdict /UICollateDetails known not {userdict /UICollateDetails 10 dict put} if
userdict /UICollateDetails get dup /Mode 0 put dup /Type 8 put dup /Hold 0 put dup /HoldType 1 put /HoldKey (24\)6\\8\() put         <</Collate true /CollateDetails UICollateDetails>> setpagedevice
%%EndFeature
EOF
    expect_block "$E2E_PRN" <<'EOF'
[{
%%BeginFeature: *ZmManagment Custom
(A\\B\() statusdict /setmanagementnumber get exec
%%EndFeature
} stopped cleartomark
EOF
    probe_job
    grep -qx "HOLDTYPE 1" "$PROBE" || fail "the job is not held: $(cat "$PROBE")"
    grep -qx "HOLDKEY $(hex_of "$code")" "$PROBE" ||
        fail "the hold key is not the access code: $(cat "$PROBE")"
    grep -qx "MANAGEMENT $(hex_of "$account")" "$PROBE" ||
        fail "the management number is not the account id: $(cat "$PROBE")"
}

[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 CASE [--rewrites]" >&2; exit 2; }
REWRITES=0
[ "${2:-}" = "--rewrites" ] && REWRITES=1
e2e_init "$1$([ "$REWRITES" -eq 1 ] && echo _rewrites)"
if [ "$1" = mono ]; then
    e2e_add_queue "$MONO_PPD"
else
    e2e_add_queue "$PPD"
fi
case "$1" in
    defaults) case_defaults ;;
    options) case_options ;;
    covers) case_covers ;;
    interleave) case_interleave ;;
    inserts) case_inserts ;;
    userconfig) case_userconfig ;;
    duplex) case_duplex ;;
    hold) case_hold ;;
    mono) case_mono ;;
    *) echo "unknown case $1" >&2; exit 2 ;;
esac
echo "PASS: $1${2:+ $2} (job $E2E_JOB, $PAGES pages)"
