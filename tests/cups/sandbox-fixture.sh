#!/bin/bash
# Starts and stops the private CUPS scheduler that the end-to-end tests share
# (CTest fixture "cups_sandbox").
#   sandbox-fixture.sh start SANDBOX SOURCE_DIR PPD_DIR [FILTER_PROGRAM...]
#   sandbox-fixture.sh stop SANDBOX SOURCE_DIR   (stops it and removes SANDBOX)
# start begins from an empty sandbox, adds the given filter programs and every
# PPD of PPD_DIR (the PPDs compiled in the build). Without root it does nothing: the
# end-to-end tests then report themselves skipped.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 start|stop SANDBOX SOURCE_DIR [PPD_DIR FILTER...]" >&2; exit 2; }
action=$1 sandbox=$2 source_dir=$3
shift 3
sandbox_script="$source_dir/scripts/cups-sandbox.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "not root: no private scheduler; the end-to-end tests will be skipped"
    exit 0
fi

case "$action" in
    start)
        [ $# -ge 1 ] || { echo "start needs the PPD folder" >&2; exit 2; }
        ppd_dir=$1
        shift
        "$sandbox_script" clean "$sandbox"
        "$sandbox_script" start "$sandbox"
        [ $# -eq 0 ] || "$sandbox_script" add-filter "$sandbox" "$@"
        "$sandbox_script" add-ppd "$sandbox" "$ppd_dir"/*.ppd
        ;;
    stop)
        # The captured jobs are printed documents: nothing is left behind.
        "$sandbox_script" clean "$sandbox"
        ;;
    *)
        echo "unknown action $action" >&2
        exit 2
        ;;
esac
