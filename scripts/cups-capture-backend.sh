#!/bin/sh
# CUPS backend "capture" of the private test scheduler (scripts/cups-sandbox.sh):
# instead of sending a job to a device it keeps the job's device data.
#
# Device URI: capture:/absolute/folder
# For job N it writes, in that folder:
#   job-N.args  the backend's arguments (job id, user, title, copies, options),
#               one per line
#   job-N.prn   the device data, exactly as the filters produced it; written
#               under a temporary name and renamed when complete, so a test
#               that sees job-N.prn sees the whole job
#
# Installed root-owned with mode 0700, so that CUPS runs it as root and it can
# write into the folder whoever owns it.
set -eu

if [ $# -eq 0 ]; then
    # Device discovery (lpinfo -v).
    echo 'direct capture "Unknown" "Velmora capture (test device)"'
    exit 0
fi

if [ $# -lt 5 ] || [ $# -gt 6 ]; then
    echo "ERROR: usage: capture job-id user title copies options [file]" >&2
    exit 1
fi

uri=${DEVICE_URI:-}
folder=${uri#capture:}
case "$folder" in
    /*) ;;
    *)
        echo "ERROR: capture: the device URI must be capture:/absolute/folder, got \"$uri\"" >&2
        exit 1
        ;;
esac
case "$folder" in
    *..*)
        echo "ERROR: capture: the folder must not contain \"..\"" >&2
        exit 1
        ;;
esac
# Only the job id goes into file names, and it must be a plain number.
case "$1" in
    '' | *[!0-9]*)
        echo "ERROR: capture: bad job id \"$1\"" >&2
        exit 1
        ;;
esac

umask 022
mkdir -p "$folder"
part="$folder/.job-$1.part"
trap 'rm -f "$part"' EXIT
trap 'exit 1' INT TERM

printf '%s\n' "$1" "$2" "$3" "$4" "$5" >"$folder/job-$1.args"
if [ $# -eq 6 ]; then
    cat -- "$6" >"$part"
else
    cat >"$part"
fi
mv -f "$part" "$folder/job-$1.prn"
echo "INFO: capture: job $1 stored in $folder/job-$1.prn" >&2
exit 0
