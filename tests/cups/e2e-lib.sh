# Helpers of the end-to-end tests that print through the private CUPS
# scheduler (scripts/cups-sandbox.sh). Sourced by the test scripts; other test
# areas may source it too.
#
# The test's environment must name:
#   VELMORA_SANDBOX      the sandbox folder (started by the cups_sandbox fixture)
#   VELMORA_SOURCE_DIR   the source tree
#   VELMORA_BUILT_PPD_DIR the PPDs compiled from ppd/velmora.drv (for e2e_add_queue)
#   VELMORA_E2E_WORK     a folder for the test's own files
#
#   e2e_init NAME            root check (exit 77 = skipped otherwise), client
#                            environment, fresh work folder $E2E_WORK, queue name
#                            $E2E_QUEUE and capture folder $E2E_CAPTURE
#   e2e_add_queue PPD        add the queue $E2E_QUEUE with that PPD, device
#                            capture:$E2E_CAPTURE
#   e2e_print FILE [lp args] print FILE on $E2E_QUEUE, wait until the job has
#                            ended (E2E_JOB_TIMEOUT seconds, default 60), fail
#                            unless it completed; sets $E2E_JOB and $E2E_PRN
#   e2e_postscript PRN OUT   the PostScript part of a device stream (from its
#                            first "%!PS-Adobe" line) into OUT
#   e2e_render PS PREFIX     render with Ghostscript: PREFIX-N.txt holds the text
#                            of page N; prints the page count
#   expect_block FILE        the lines on standard input occur in FILE as
#                            consecutive whole lines
#   expect_line_count FILE LINE N
#                            FILE has exactly N lines equal to LINE
#   expect_contains FILE TEXT / expect_absent FILE TEXT
#   expect_page_text PREFIX N TEXT
#                            the text of page N contains TEXT
#   expect_blank_page PREFIX N
#   fail MESSAGE             print MESSAGE and the job's log lines, exit 1

set -euo pipefail

E2E_SKIP=77
: "${E2E_JOB_TIMEOUT:=60}"

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${E2E_JOB:-}" ] && [ -f "$VELMORA_SANDBOX/log/error_log" ]; then
        echo "--- scheduler log of job $E2E_JOB (last lines) ---" >&2
        grep -F "[Job $E2E_JOB]" "$VELMORA_SANDBOX/log/error_log" |
            grep -E '^[EWI] |exited|crashed|stopped|orbfilter|rastertohbr' | tail -n 30 >&2 || true
    fi
    exit 1
}

e2e_init() {
    local name=$1
    if [ "$(id -u)" -ne 0 ]; then
        echo "SKIP: end-to-end tests need root (the private scheduler runs filters as user lp)"
        exit "$E2E_SKIP"
    fi
    : "${VELMORA_SANDBOX:?}" "${VELMORA_SOURCE_DIR:?}" "${VELMORA_E2E_WORK:?}"
    # A test's EXIT trap (clean-up) also runs when the test is interrupted.
    trap 'exit 130' INT
    trap 'exit 143' TERM
    eval "$("$VELMORA_SOURCE_DIR/scripts/cups-sandbox.sh" env "$VELMORA_SANDBOX")"
    lpstat -r >/dev/null 2>&1 || fail "the private scheduler in $VELMORA_SANDBOX is not running"
    E2E_QUEUE="velmora_$name"
    E2E_CAPTURE="$VELMORA_CAPTURE_DIR/$name"
    E2E_WORK="$VELMORA_E2E_WORK/$name"
    rm -rf "$E2E_WORK" "$E2E_CAPTURE"
    mkdir -p "$E2E_WORK" "$E2E_CAPTURE"
    E2E_JOB=""
    E2E_PRN=""
}

e2e_add_queue() {
    local ppd=$1 out
    lpadmin -x "$E2E_QUEUE" >/dev/null 2>&1 || true
    # lpadmin warns that PPD drivers are deprecated; only a failure matters.
    out=$(lpadmin -p "$E2E_QUEUE" -E -v "capture:$E2E_CAPTURE" -P "$ppd" 2>&1) ||
        fail "lpadmin could not add $E2E_QUEUE: $out"
}

e2e_print() {
    local file=$1 out state
    shift
    out=$(lp -d "$E2E_QUEUE" "$@" "$file" 2>&1) || fail "lp refused the job: $out"
    E2E_JOB=$(printf '%s\n' "$out" | sed -n "s/^request id is $E2E_QUEUE-\([0-9][0-9]*\) .*/\1/p")
    [ -n "$E2E_JOB" ] || fail "no job id in lp's answer: $out"
    state=$("$VELMORA_SOURCE_DIR/scripts/cups-sandbox.sh" wait-job "$VELMORA_SANDBOX" "$E2E_JOB" "$E2E_JOB_TIMEOUT") ||
        fail "job $E2E_JOB did not complete: $state"
    E2E_PRN="$E2E_CAPTURE/job-$E2E_JOB.prn"
    [ -s "$E2E_PRN" ] || fail "job $E2E_JOB completed but left no device data in $E2E_PRN"
    cp "$E2E_PRN" "$E2E_WORK/job.prn"
}

e2e_postscript() {
    local prn=$1 out=$2
    sed -n '/^%!PS-Adobe/,$p' "$prn" >"$out"
    [ -s "$out" ] || fail "no PostScript (%!PS-Adobe line) in $prn"
}

e2e_render() {
    local ps=$1 prefix=$2 count=0 log="$2-gs.log"
    rm -f "$prefix"-*.txt
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile="$prefix-%d.txt" "$ps" >"$log" 2>&1 ||
        fail "Ghostscript could not render $ps: $(tail -n 5 "$log")"
    if grep -q 'Error:' "$log"; then
        fail "Ghostscript reported an error rendering $ps: $(grep -m 3 'Error' "$log")"
    fi
    while [ -f "$prefix-$((count + 1)).txt" ]; do
        count=$((count + 1))
    done
    echo "$count"
}

expect_block() {
    local file=$1 block
    block=$(mktemp)
    cat >"$block"
    if ! awk 'NR == FNR { want[++n] = $0; next }
              { have[++m] = $0 }
              END {
                  for (i = 1; i + n - 1 <= m; i++) {
                      ok = 1
                      for (j = 1; j <= n; j++) if (have[i + j - 1] != want[j]) { ok = 0; break }
                      if (ok) exit 0
                  }
                  exit 1
              }' "$block" "$file"; then
        echo "expected these consecutive lines in $file:" >&2
        sed 's/^/    /' "$block" >&2
        rm -f "$block"
        fail "block not found"
    fi
    rm -f "$block"
}

expect_line_count() {
    local file=$1 line=$2 want=$3 have
    have=$(grep -cxF -- "$line" "$file" || true)
    [ "$have" -eq "$want" ] || fail "expected $want line(s) \"$line\" in $file, found $have"
}

expect_contains() {
    grep -qF -- "$2" "$1" || fail "expected \"$2\" in $1"
}

expect_absent() {
    if grep -qF -- "$2" "$1"; then
        fail "did not expect \"$2\" in $1 (line $(grep -nF -m 1 -- "$2" "$1" | cut -d: -f1))"
    fi
}

expect_page_text() {
    local prefix=$1 page=$2 text=$3
    grep -qF -- "$text" "$prefix-$page.txt" ||
        fail "page $page should show \"$text\"; it shows: $(tr -s ' \n' ' ' <"$prefix-$page.txt" | cut -c1-200)"
}

expect_blank_page() {
    local prefix=$1 page=$2
    if grep -q '[^[:space:]]' "$prefix-$page.txt"; then
        fail "page $page should be blank; it shows: $(tr -s ' \n' ' ' <"$prefix-$page.txt" | cut -c1-200)"
    fi
}
