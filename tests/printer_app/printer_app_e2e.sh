#!/bin/bash
# The printer application as a running server. It is started as an
# unprivileged user (nobody when the tests run as root) on a free port of
# the loopback interface, with its state, spool, log and device files in a
# private folder, and without DNS-SD, so that no traffic leaves the machine.
#
# Usage: printer_app_e2e.sh CASE APP RASTERTOHBR HBRDECODE REFERENCE_RASTER WORK
#   server_suite   IPP Everywhere conformance, device streams equal to the
#                  filter's, the pitfalls of PAPPL 1.3.1, then status and web
#   unwritable_log the server refuses a log file it cannot write
set -euo pipefail
case_name=$1
app=$2
filter=$3
decoder=$4
reference=$5
work=$6

# Every wait is bounded (seconds).
readonly START_WAIT=15
readonly JOB_WAIT=60
readonly STOP_WAIT=15

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${private:-}" ] && [ -f "$private/server.log" ]; then
        echo "--- last lines of the server log:" >&2
        tail -n 30 "$private/server.log" >&2
    fi
    exit 1
}

for tool in ipptool gs setpriv curl; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
everywhere=/usr/share/cups/ipptool/ipp-everywhere.test
[ -f "$everywhere" ] || { echo "SKIP: $everywhere is missing (cups-ipp-utils)"; exit 77; }

rm -rf "$work"
mkdir -p "$work"
# The private folder lies outside the build tree, whose parents the server's
# user may not be allowed to enter; the program is copied into it for the
# same reason (it links only system libraries).
private=$(mktemp -d /tmp/velmora-printer-app-test.XXXXXX)
mkdir -p "$private/state" "$private/out" "$private/docs"
cp "$app" "$private/velmora-printer-app"
server_app=$private/velmora-printer-app
if [ "$(id -u)" -eq 0 ]; then
    # A printer application has no business running as root.
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    chown -R nobody:nogroup "$private"
else
    as_user=()
fi
chmod 755 "$private"

server_pid=""
cleanup() {
    if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
        kill -TERM "$server_pid" 2>/dev/null || true
        for _ in $(seq 1 $((STOP_WAIT * 10))); do
            kill -0 "$server_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$server_pid" 2>/dev/null || true
    fi
    # Keep the log and the device files for a look after a failure.
    cp -r "$private/out" "$private/server.log" "$work/" 2>/dev/null || true
    rm -rf "$private"
}
trap cleanup EXIT

# Runs a command as the server's user, in the server's environment: the
# private folder is its home and its temporary folder (where the
# sub-commands find the server's socket), and the system bus is out of reach
# so that nothing is announced by DNS-SD.
server_env=(env HOME="$private/state" TMPDIR="$private/state"
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent)
as_server_user() {
    "${as_user[@]}" "${server_env[@]}" "$@"
}

# A port nothing listens on; the server itself proves it free by starting.
pick_port() {
    local port
    for _ in $(seq 1 50); do
        port=$((20000 + RANDOM % 40000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

start_server() {
    local attempt
    for attempt in 1 2 3; do
        port=$(pick_port) || fail "no free port"
        # exec: the background job is the server itself, so that its id is
        # the server's (setpriv and env replace themselves too).
        (exec "${as_user[@]}" "${server_env[@]}" "$server_app" server \
            -o server-port="$port" -o listen-hostname=localhost \
            -o log-file="$private/server.log" -o log-level=info \
            -o spool-directory="$private/state/spool" -o state-file="$private/state/app.state" \
            -o server-options=no-tls >"$private/server.out" 2>&1) &
        server_pid=$!
        for _ in $(seq 1 $((START_WAIT * 10))); do
            kill -0 "$server_pid" 2>/dev/null || break
            if as_server_user "$server_app" status >/dev/null 2>&1 &&
                curl -s -o /dev/null --max-time 5 "http://localhost:$port/"; then
                return 0
            fi
            sleep 0.1
        done
        kill -KILL "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
        echo "server did not come up on port $port (attempt $attempt)" >&2
        cat "$private/server.out" >&2 || true
    done
    fail "the server does not start"
}

server_alive() {
    kill -0 "$server_pid" 2>/dev/null || fail "the server has died: $*"
}

# ipp PRINTER TEST-FILE [IPPTOOL-OPTIONS...]: requests of a test file.
ipp() {
    local printer=$1 file=$2
    shift 2
    ipptool -T 30 "$@" "ipp://localhost:$port/ipp/print/$printer" "$file"
}

# Waits until the printer has no job that is pending, held or printing.
wait_idle() {
    local printer=$1
    for _ in $(seq 1 $((JOB_WAIT * 10))); do
        if ! as_server_user "$server_app" jobs -d "$printer" 2>/dev/null |
            awk '$2 ~ /^(pending|pending-held|processing|processing-stopped)$/ { busy = 1 }
                 END { exit !busy }'; then
            return 0
        fi
        sleep 0.1
    done
    fail "printer $printer still busy after ${JOB_WAIT}s"
}

job_state_of_name() {
    local printer=$1 name=$2
    as_server_user "$server_app" jobs -d "$printer" | awk -v name="$name" '$4 == name { print $2 }' |
        head -n 1
}

job_state() {
    local printer=$1 job=$2
    as_server_user "$server_app" jobs -d "$printer" | awk -v id="$job" '$1 == id { print $2 }'
}

# ---------------------------------------------------------------- documents
# A page of text, grey boxes and a smooth ramp, so that every band has ink of
# several tones.
page_ps() {
    local width=$1 height=$2 pages=$3
    cat <<PS
%!PS
<< /PageSize [$width $height] >> setpagedevice
/Helvetica findfont 24 scalefont setfont
1 1 $pages {
  /n exch def
  0 1 15 { /i exch def i 16 div setgray 30 i 20 mul add 40 20 $((height / 2)) rectfill } for
  0.5 setgray $((width / 3)) $((height / 8)) $((width / 2)) $((height / 5)) rectfill
  0 setgray 40 $((height - 80)) moveto (Velmora test page ) show n 3 string cvs show
  n 0.2 mul setgray $((width / 2)) $((height / 2)) 60 0 360 arc fill
  showpage
} for
PS
}

make_pwg() {
    local width=$1 height=$2 pages=$3 dpi=$4 out=$5
    page_ps "$width" "$height" "$pages" >"$private/docs/page.ps"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pwgraster -dcupsColorSpace=18 -dcupsBitsPerColor=8 \
        -r"$dpi" -dDEVICEWIDTHPOINTS="$width" -dDEVICEHEIGHTPOINTS="$height" -dFIXEDMEDIA \
        -sOutputFile="$out" "$private/docs/page.ps" >/dev/null || fail "Ghostscript could not make $out"
}

# A grey JPEG of exactly W x H pixels at DPI.
make_jpeg() {
    local width_px=$1 height_px=$2 dpi=$3 out=$4
    page_ps 595 842 1 >"$private/docs/page.ps"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=jpeggray -dJPEGQ=90 -r"$dpi" \
        -g"${width_px}x${height_px}" -sOutputFile="$out" "$private/docs/page.ps" ||
        fail "Ghostscript could not make $out"
}

make_pdf() {
    page_ps 595 842 2 >"$private/docs/page.ps"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$1" "$private/docs/page.ps" ||
        fail "Ghostscript could not make $1"
}

# The sample documents the conformance file prints, at the resolutions the
# printer offers, in the one raster type it takes from clients (sgray_8).
make_everywhere_samples() {
    local dpi name width height pages folder
    for dpi in 300 600; do
        folder=$private/docs/pwg-raster-samples-${dpi}dpi/sgray-8
        mkdir -p "$folder"
        while read -r name width height pages; do
            make_pwg "$width" "$height" "$pages" "$dpi" "$folder/$name-sgray-8-${dpi}dpi.pwg"
        done <<LIST
color.jpg-4x6 288 432 1
gray.jpg-4x6 288 432 1
document-a4 595 842 2
document-letter 612 792 2
onepage-a4 595 842 1
onepage-letter 612 792 1
LIST
    done
    cp /usr/share/cups/ipptool/ipp-everywhere.test /usr/share/cups/ipptool/ipp-2.0.test \
        /usr/share/cups/ipptool/ipp-1.1.test "$private/docs/"
    # ipptool 2.4 opens the file of every test while it reads the test file,
    # even of tests it will skip (resolutions and raster types the printer
    # does not offer): those get empty files, which are never sent.
    local file
    grep -oE 'pwg-raster-samples-[^ ]+\.pwg' "$everywhere" | sort -u | while read -r file; do
        if [ ! -e "$private/docs/$file" ]; then
            mkdir -p "$private/docs/$(dirname "$file")"
            : >"$private/docs/$file"
        fi
    done
}

# ---------------------------------------------------------------- requests
# The start of an ipptool request: its name, operation and the attributes
# every request of these tests carries.
request_head() {
    cat <<TEST
{
  NAME "$1"
  OPERATION $2
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri \$uri
  ATTR name requesting-user-name tester
TEST
}

write_tests() {
    # One Print-Job with the settings given by -d; the job id is printed.
    request_head "Print-Job" Print-Job >"$private/docs/print.test"
    cat >>"$private/docs/print.test" <<'TEST'
  ATTR name job-name $jobname
  ATTR mimeMediaType document-format $format
  GROUP job-attributes-tag
  ATTR integer copies $copies
  ATTR keyword sides $sides
  ATTR resolution printer-resolution $resolution
  ATTR enum orientation-requested $orientation
  ATTR collection media-col {
    MEMBER keyword media-source $source
    MEMBER keyword media-type $type
    MEMBER collection media-size {
      MEMBER integer x-dimension 21000
      MEMBER integer y-dimension 29700
    }
  }
  ATTR integer velmora-brightness $brightness
  ATTR integer velmora-contrast $contrast
  ATTR boolean velmora-quiet-mode $quiet
  ATTR boolean velmora-continuous-feeding $feeding
  ATTR keyword job-hold-until $hold
  FILE $filename
  STATUS successful-ok
  STATUS server-error-busy REPEAT-MATCH
  DISPLAY job-id
}
TEST
    # A Print-Job in a given format; whatever the answer, the server must live.
    request_head 'Print-Job in $format' Print-Job >"$private/docs/format.test"
    cat >>"$private/docs/format.test" <<'TEST'
  ATTR name job-name $jobname
  ATTR mimeMediaType document-format $format
  FILE $filename
  STATUS successful-ok
  STATUS client-error-document-format-not-supported
  STATUS server-error-busy REPEAT-MATCH
}
TEST
    request_head "Release-Job" Release-Job >"$private/docs/release.test"
    cat >>"$private/docs/release.test" <<'TEST'
  ATTR integer job-id $job
  STATUS successful-ok
}
TEST
    request_head "The device's own settings as vendor attributes" Get-Printer-Attributes \
        >"$private/docs/vendor.test"
    cat >>"$private/docs/vendor.test" <<'TEST'
  STATUS successful-ok
  EXPECT velmora-brightness-supported OF-TYPE integer WITH-ALL-VALUES -60,-40,-20,0,20,40,60 COUNT 7
  EXPECT velmora-brightness-default OF-TYPE integer WITH-VALUE 0 COUNT 1
  EXPECT velmora-contrast-supported OF-TYPE integer WITH-ALL-VALUES -60,-40,-20,0,20,40,60 COUNT 7
  EXPECT velmora-contrast-default OF-TYPE integer WITH-VALUE 0 COUNT 1
  EXPECT velmora-quiet-mode-supported OF-TYPE boolean
  EXPECT velmora-quiet-mode-default OF-TYPE boolean WITH-VALUE false
  EXPECT velmora-continuous-feeding-supported OF-TYPE boolean
  EXPECT velmora-continuous-feeding-default OF-TYPE boolean WITH-VALUE false
  EXPECT job-creation-attributes-supported WITH-VALUE velmora-brightness
  EXPECT printer-resolution-supported WITH-VALUE 300dpi COUNT 2
  EXPECT printer-resolution-supported WITH-VALUE 600dpi
  EXPECT sides-supported WITH-ALL-VALUES "/^(one-sided|two-sided-long-edge|two-sided-short-edge)$$/" COUNT 3
  EXPECT media-source-supported WITH-VALUE tray-1
  EXPECT media-source-supported WITH-VALUE tray-2
  EXPECT media-source-supported WITH-VALUE by-pass-tray
  EXPECT media-type-supported WITH-ALL-VALUES "/^(stationery|stationery-heavyweight|stationery-lightweight|envelope|labels|transparency)$$/" COUNT 6
  EXPECT media-supported WITH-VALUE iso_a4_210x297mm
  EXPECT media-supported WITH-VALUE om_folio_210x330mm
  EXPECT media-supported COUNT 24
  EXPECT print-color-mode-supported WITH-ALL-VALUES "/^(auto|monochrome)$$/"
  EXPECT document-format-supported WITH-VALUE image/pwg-raster
  EXPECT document-format-supported WITH-VALUE image/urf
  EXPECT document-format-supported WITH-VALUE image/jpeg
  EXPECT document-format-supported WITH-VALUE image/png
}
TEST
}

# Default settings of a Print-Job; a caller overrides some with -d. Prints
# the job id (ipptool shows it as a column: title, rule, value).
print_job() {
    local printer=$1
    shift
    ipp "$printer" "$private/docs/print.test" -d jobname=job -d copies=1 -d sides=one-sided \
        -d resolution=600dpi -d orientation=3 -d source=auto -d type=stationery -d brightness=0 \
        -d contrast=0 -d quiet=false -d feeding=false -d hold=no-hold "$@" |
        awk 'NR == 3 && $1 ~ /^[0-9]+$/ { print $1 }' 
}

# The whole device stream equals the filter's except the job header's time
# stamp: 14 digits at byte 52 (after "WTGQ", the 12-byte frame and 36 bytes
# of version and user name).
same_stream() {
    local ours=$1 theirs=$2
    cmp -s <(head -c 52 "$ours") <(head -c 52 "$theirs") &&
        cmp -s <(tail -c +67 "$ours") <(tail -c +67 "$theirs")
}

# Pages and bands as hbrdecode tells them.
decoded_pages() { "$decoder" "$1" | awk '/^pages/ { print $2 }'; }
decoded_bands() { "$decoder" "$1" | grep -cE '^ *[0-9]+ [BR] '; }

# ---------------------------------------------------------------- the suite
server_suite() {
    write_tests
    make_everywhere_samples
    make_jpeg 1200 1600 200 "$private/docs/everywhere.jpg"
    chmod -R a+rX "$private/docs"
    start_server
    echo "server up on localhost:$port as $(as_server_user id -un)"

    as_server_user "$server_app" drivers | awk '{ print $1 }' | grep -qx velmora_hb2200 ||
        fail "drivers does not list velmora_hb2200"
    as_server_user "$server_app" add -d hb -m velmora_hb2200 -v "file://$private/out" ||
        fail "cannot add the printer"
    ipp hb "$private/docs/vendor.test" -t >"$work/vendor.txt" ||
        fail "vendor attributes: $(grep -B2 -A8 FAIL "$work/vendor.txt" | head -40)"

    check_conformance
    check_request_bursts
    check_pwg_bands
    check_urf_bands
    check_jpeg_bands
    check_raw_and_unconvertible
    check_hold_release
    check_write_error

    # After all of it, the server still answers: status, IPP and the web.
    server_alive "after the suite"
    as_server_user "$server_app" status >"$work/status.txt" || fail "status does not answer"
    grep -q 'Running' "$work/status.txt" || fail "status: $(cat "$work/status.txt")"
    as_server_user "$server_app" status -u "ipp://localhost:$port/" >/dev/null ||
        fail "status over IPP does not answer"
    check_web_pages
    as_server_user "$server_app" shutdown || fail "shutdown refused"
    for _ in $(seq 1 $((STOP_WAIT * 10))); do
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$server_pid" 2>/dev/null && fail "the server did not shut down"
    wait "$server_pid" || fail "the server exited with a failure status"
    server_pid=""
    echo "PASS"
}

# CUPS's IPP Everywhere conformance file. ipptool's exit status is not
# trusted: the "[FAIL]" lines are counted, and each failing test, with every
# expectation it missed, must be one of the known failures of PAPPL 1.3.1:
#   "PWG 5100.14 section 5.1/5.2 - Required Operations and Attributes" misses
#   overrides-supported ("document-number" and "pages"): PAPPL 1.3.1 does not
#   implement page overrides, and a driver cannot add them. Every other
#   expectation of that test is met.
readonly EXPECTED_FAILURES="PWG 5100.14 section 5.1/5.2 - Required Operations and Attributes"
readonly EXPECTED_MISSES="overrides-supported
overrides-supported"
check_conformance() {
    local result=$work/ipp-everywhere.txt
    # PAPPL 1.3.1 reports printer-up-time 0 during the printer's first second,
    # which RFC 8011 does not allow (1:MAX); the suite starts after it.
    sleep 1.1
    (cd "$private/docs" && ipptool -T 60 -V 2.0 -I -t -f everywhere.jpg \
        "ipp://localhost:$port/ipp/print/hb" ipp-everywhere.test) >"$result" 2>&1 || true
    server_alive "during ipp-everywhere.test"
    local passed failed skipped
    passed=$(grep -c '\[PASS\]' "$result" || true)
    failed=$(grep -c '\[FAIL\]' "$result" || true)
    skipped=$(grep -c '\[SKIP\]' "$result" || true)
    echo "ipp-everywhere.test: $passed passed, $failed failed, $skipped skipped"
    local names misses
    names=$(grep '\[FAIL\]' "$result" | sed -e 's/^ *//' -e 's/ *\[FAIL\]$//' | sort)
    # The expectations a failing test missed, up to the next test's line.
    misses=$(awk '/\[FAIL\]/ { inside = 1; next } /\[(PASS|SKIP)\]/ { inside = 0 }
                  inside && /EXPECTED:/ { print $2 }' "$result")
    if [ "$names" != "$EXPECTED_FAILURES" ] || [ "$misses" != "$EXPECTED_MISSES" ]; then
        grep -A12 '\[FAIL\]' "$result" | head -80 >&2
        fail "ipp-everywhere.test failures differ from the known ones of PAPPL 1.3.1"
    fi
    # The sgray_8 prints at 300 and 600 dpi (36) and the protocol tests.
    [ "$passed" -ge 60 ] || fail "too few tests passed ($passed)"
    wait_idle hb
}

# Quick successions of requests (create, send, cancel and print within
# milliseconds, as the IPP/1.1 part of the conformance file makes them), in
# which PAPPL 1.3.1 may start two jobs of the printer at once: every job
# ends and the server lives.
check_request_bursts() {
    local pass result
    for pass in 1 2 3; do
        result=$work/burst-$pass.txt
        (cd "$private/docs" && ipptool -T 60 -V 1.1 -I -t -f everywhere.jpg \
            "ipp://localhost:$port/ipp/print/hb" ipp-1.1.test) >"$result" 2>&1 || true
        server_alive "during burst $pass"
        if grep -q '\[FAIL\]' "$result"; then
            grep -A8 '\[FAIL\]' "$result" | head -40 >&2
            fail "burst $pass: ipp-1.1.test failed"
        fi
    done
    wait_idle hb
}

# A three-page PWG raster job at 300 dpi with every setting away from its
# default, and the same pages through rastertohbr.
check_pwg_bands() {
    make_pwg 595 842 3 300 "$private/docs/three.pwg"
    chmod a+r "$private/docs/three.pwg"
    wait_idle hb
    local job
    job=$(print_job hb -d jobname=band-pwg -d format=image/pwg-raster -d copies=2 \
        -d sides=two-sided-long-edge -d resolution=300dpi -d orientation=4 -d source=tray-2 \
        -d type=stationery-heavyweight -d brightness=20 -d contrast=-20 -d quiet=true \
        -d feeding=true -f "$private/docs/three.pwg")
    [ -n "$job" ] || fail "the PWG raster job was not accepted"
    wait_idle hb
    [ "$(job_state hb "$job")" = completed ] || fail "PWG job $job: $(job_state hb "$job")"
    local ours=$private/out/band-pwg.prn
    [ -s "$ours" ] || fail "no device file for the PWG raster job"
    "$reference" pwg "$private/docs/three.pwg" "$work/three.ras" media-position=2 media-type=1 \
        duplex=1 || fail "reference raster"
    "$filter" 1 tester band-pwg 2 \
        "CaBrightness=20 CaContrast=-20 EngineSpeed=On Feeding=On PageSize=A4 orientation-requested=4" \
        "$work/three.ras" >"$work/three-filter.hbr" 2>/dev/null || fail "rastertohbr failed"
    [ "$(decoded_pages "$ours")" = 3 ] || fail "the PWG job decodes to $(decoded_pages "$ours") pages"
    [ "$(decoded_bands "$ours")" -gt 3 ] || fail "the PWG job has too few bands"
    same_stream "$ours" "$work/three-filter.hbr" ||
        fail "the PWG job's stream differs from rastertohbr's (see $work)"
    echo "PWG raster: 3 pages, $(decoded_bands "$ours") bands, equal to rastertohbr's"
}

# An Apple raster job of three pages at 300 dpi with the defaults: the
# samples and the paper come in Apple raster's own way.
check_urf_bands() {
    page_ps 595 842 3 >"$private/docs/page.ps"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=urf -dcupsColorSpace=18 -dcupsBitsPerColor=8 -r300 \
        -dDEVICEWIDTHPOINTS=595 -dDEVICEHEIGHTPOINTS=842 -dFIXEDMEDIA \
        -sOutputFile="$private/docs/three.urf" "$private/docs/page.ps" >/dev/null ||
        fail "Ghostscript could not make the Apple raster"
    chmod a+r "$private/docs/three.urf"
    wait_idle hb
    local job
    job=$(print_job hb -d jobname=band-urf -d format=image/urf -d resolution=300dpi \
        -f "$private/docs/three.urf")
    [ -n "$job" ] || fail "the Apple raster job was not accepted"
    wait_idle hb
    [ "$(job_state hb "$job")" = completed ] || fail "URF job $job: $(job_state hb "$job")"
    local ours=$private/out/band-urf.prn
    # Apple raster has no paper size in points; CUPS gives the filter the
    # PPD's A4.
    "$reference" pwg "$private/docs/three.urf" "$work/urf.ras" page-size=595x842 ||
        fail "reference raster"
    "$filter" 1 tester band-urf 1 "PageSize=A4 orientation-requested=3" "$work/urf.ras" \
        >"$work/urf-filter.hbr" 2>/dev/null || fail "rastertohbr failed"
    [ "$(decoded_pages "$ours")" = 3 ] || fail "the URF job decodes to $(decoded_pages "$ours") pages"
    same_stream "$ours" "$work/urf-filter.hbr" ||
        fail "the URF job's stream differs from rastertohbr's (see $work)"
    echo "Apple raster: 3 pages, $(decoded_bands "$ours") bands, equal to rastertohbr's"
}

# A JPEG of exactly A4 at 600 dpi (the page PAPPL makes for it), two copies:
# PAPPL prints each copy itself, so the device is asked for one.
check_jpeg_bands() {
    make_jpeg 4960 7015 600 "$private/docs/a4.jpg"
    chmod a+r "$private/docs/a4.jpg"
    local job
    job=$(print_job hb -d jobname=band-jpeg -d format=image/jpeg -d copies=2 -f "$private/docs/a4.jpg")
    [ -n "$job" ] || fail "the JPEG job was not accepted"
    wait_idle hb
    [ "$(job_state hb "$job")" = completed ] || fail "JPEG job $job: $(job_state hb "$job")"
    local ours=$private/out/band-jpeg.prn
    "$reference" jpeg "$private/docs/a4.jpg" "$work/a4.ras" 600 4960 7015 595 842 copies=2 ||
        fail "reference raster"
    "$filter" 1 tester band-jpeg 1 "PageSize=A4" "$work/a4.ras" >"$work/a4-filter.hbr" 2>/dev/null ||
        fail "rastertohbr failed"
    [ "$(decoded_pages "$ours")" = 2 ] || fail "the JPEG job decodes to $(decoded_pages "$ours") pages"
    same_stream "$ours" "$work/a4-filter.hbr" ||
        fail "the JPEG job's stream differs from rastertohbr's (see $work)"
    echo "JPEG: 2 pages, $(decoded_bands "$ours") bands, equal to rastertohbr's"
}

# A job in the device's own format reaches it unchanged; formats that PAPPL
# cannot convert (PDF, or unknown data sent as octet-stream) leave the
# server running.
check_raw_and_unconvertible() {
    cp "$work/three-filter.hbr" "$private/docs/raw.hbr"
    chmod a+r "$private/docs/raw.hbr"
    make_pdf "$private/docs/two.pdf"
    chmod a+r "$private/docs/two.pdf"
    wait_idle hb
    ipp hb "$private/docs/format.test" -d jobname=raw -d format=application/vnd.velmora-hbr \
        -f "$private/docs/raw.hbr" >/dev/null || fail "raw job refused"
    wait_idle hb
    cmp -s "$private/out/raw.prn" "$private/docs/raw.hbr" || fail "the raw job was changed"
    local format
    for format in application/pdf application/octet-stream; do
        ipp hb "$private/docs/format.test" -d jobname=unconvertible -d format="$format" \
            -f "$private/docs/two.pdf" >/dev/null || fail "$format: unexpected answer"
        wait_idle hb
        server_alive "after a $format job of PDF data"
    done
}

# A held job released while another job prints: both print, the server lives.
check_hold_release() {
    make_pwg 595 842 6 600 "$private/docs/six.pwg"
    chmod a+r "$private/docs/six.pwg"
    wait_idle hb
    print_job hb -d jobname=long -d format=image/pwg-raster -f "$private/docs/six.pwg" \
        >"$work/long-job.txt" &
    local long_pid=$!
    local held=""
    for _ in $(seq 1 $((JOB_WAIT * 10))); do
        [ "$(job_state_of_name hb long)" = processing ] && break
        sleep 0.1
    done
    held=$(print_job hb -d jobname=held -d format=image/jpeg -d hold=indefinite \
        -f "$private/docs/everywhere.jpg")
    [ -n "$held" ] || fail "the held job was not accepted"
    [ "$(job_state hb "$held")" = pending-held ] || fail "job $held is $(job_state hb "$held"), not held"
    [ "$(job_state_of_name hb long)" = processing ] ||
        fail "the long job ended before the release: make it longer"
    ipp hb "$private/docs/release.test" -d job="$held" >/dev/null || fail "Release-Job refused"
    wait "$long_pid" || fail "the long job was not accepted"
    wait_idle hb
    server_alive "after releasing a held job during another job"
    [ "$(job_state hb "$held")" = completed ] || fail "released job: $(job_state hb "$held")"
    [ "$(decoded_pages "$private/out/long.prn")" = 6 ] || fail "the long job is incomplete"
    [ "$(decoded_pages "$private/out/held.prn")" = 1 ] || fail "the released job is incomplete"
}

# A device that refuses data: the job is aborted, not reported as printed.
# For streamed raster PAPPL 1.3.1 ignores what the line callback returns, so
# the page's end must report the failure.
check_write_error() {
    as_server_user "$server_app" add -d full -m velmora_hb2200 -v file:///dev/full ||
        fail "cannot add the printer on /dev/full"
    local job format file
    for format in image/jpeg image/pwg-raster; do
        file=$private/docs/everywhere.jpg
        [ "$format" = image/pwg-raster ] && file=$private/docs/three.pwg
        job=$(print_job full -d jobname=full -d format="$format" -f "$file")
        [ -n "$job" ] || fail "the $format job for /dev/full was not accepted"
        wait_idle full
        [ "$(job_state full "$job")" = aborted ] ||
            fail "a $format job the device could not take is '$(job_state full "$job")', not aborted"
        server_alive "after a write error"
    done
    # The first page's end reported it, not only the job's end.
    grep -q "\[Job $job\] Page 1: the printer could not be sent the print data" \
        "$private/server.log" || fail "the page's end did not report the write error"
}

check_web_pages() {
    local page
    for page in / /hb /hb/printing; do
        curl -s --max-time 10 -o "$work/web.html" -w '%{http_code}' "http://localhost:$port$page" \
            >"$work/web.code" || fail "web page $page does not answer"
        [ "$(cat "$work/web.code")" = 200 ] || fail "web page $page: HTTP $(cat "$work/web.code")"
        grep -q 'Velmora host-based printers' "$work/web.html" || fail "web page $page has no footer"
    done
    grep -q 'velmora-brightness' "$work/web.html" || fail "the printing page lacks the brightness"
}

# ---------------------------------------------------------------- log file
# PAPPL 1.3.1 would run with a log it cannot write and break client
# connections once that log grows; the server must refuse such a log.
unwritable_log() {
    local folder=$private/locked
    mkdir -p "$folder"
    if [ "$(id -u)" -eq 0 ]; then
        chown root:root "$folder"
        chmod 755 "$folder"
        # The file is the server's own, but its folder is not: the log could
        # not be moved aside when it grows.
        touch "$folder/own.log"
        chown nobody:nogroup "$folder/own.log"
    else
        touch "$folder/own.log"
        chmod 555 "$folder"
    fi
    local log status
    for log in "$folder/new.log" "$folder/own.log" /proc/version; do
        port=$(pick_port) || fail "no free port"
        status=0
        timeout "$START_WAIT" "${as_user[@]}" "${server_env[@]}" "$server_app" server \
            -o server-port="$port" -o listen-hostname=localhost -o log-file="$log" \
            -o spool-directory="$private/state/spool" -o server-options=no-tls \
            >"$work/refused.out" 2>&1 || status=$?
        [ "$status" -ne 124 ] || fail "the server ran with the unwritable log $log"
        [ "$status" -ne 0 ] || fail "the server exited 0 with the unwritable log $log"
        grep -q "Unable to use log file '$log'" "$work/refused.out" ||
            fail "no message for $log: $(cat "$work/refused.out")"
    done
    chmod 755 "$folder"
    echo "PASS"
}

case "$case_name" in
    server_suite) server_suite ;;
    unwritable_log) unwritable_log ;;
    *) fail "unknown case $case_name" ;;
esac
