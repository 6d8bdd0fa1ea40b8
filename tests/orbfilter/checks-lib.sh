# Failure counting shared by the filter's shell tests, which go on after a
# failed check so that one run shows every fault. Sourced; the test sets
# check_name (what the closing line names) and calls finish_checks last.
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Empties the test's work folder (a rerun starts clean).
fresh_folder() {
    rm -rf "$1"
    mkdir -p "$1"
}

finish_checks() {
    if [ "$failures" -gt 0 ]; then
        echo "$check_name: $failures failure(s)" >&2
        exit 1
    fi
    echo "$check_name: passed"
}
