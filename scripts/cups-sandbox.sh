#!/bin/bash
# A private CUPS scheduler for the end-to-end tests and the demo.
#
# It never touches the system's scheduler, its configuration or a user's
# ~/.cups: everything lives in one folder DIR (configuration, spool, logs,
# cache, the filter and backend folders and the model folder), cupsd listens on
# a free loopback port (never 631) and on a socket in DIR, and the client
# environment printed by "env" points every CUPS client tool (lp, lpstat,
# lpadmin, lpinfo, ipptool) and HOME into DIR.
#
# Usage (as root; cupsd must start as root to run filters as user lp):
#
#   cups-sandbox.sh start DIR         create DIR if needed and start cupsd for it
#                                     (a scheduler still running for DIR is
#                                     stopped first); prints the "env" lines
#   cups-sandbox.sh stop DIR          stop the cupsd started for DIR, by its pid
#   cups-sandbox.sh clean DIR         stop it and remove DIR (only a folder that
#                                     this script made, or an empty one)
#   cups-sandbox.sh env DIR           print "export NAME=value" lines for clients:
#                                       eval "$(scripts/cups-sandbox.sh env DIR)"
#   cups-sandbox.sh add-filter DIR PROGRAM...
#                                     copy programs into DIR's filter folder
#                                     (root-owned, mode 0755), under their names
#   cups-sandbox.sh add-ppd DIR PPD...
#                                     copy PPD files into DIR's model folder, so
#                                     that "lpinfo -m" lists them (velmora/NAME)
#   cups-sandbox.sh add-root DIR ROOT
#                                     point the sandbox at a package installed
#                                     under ROOT (dpkg --root, dpkg -x): links
#                                     to ROOT's filters and to the folders of
#                                     ROOT's model folder (velmora/NAME), so the
#                                     scheduler uses the installed files
#   cups-sandbox.sh install DIR BUILD_DIR
#                                     "cmake --install BUILD_DIR --prefix /usr"
#                                     with DESTDIR=DIR/stage, then add the staged
#                                     filters and PPDs to the sandbox
#   cups-sandbox.sh wait-job DIR JOB_ID [SECONDS]
#                                     wait (default 60 s) until the job has ended;
#                                     prints its final job-state keyword
#                                     (completed, aborted, canceled) and exits 0
#                                     only for completed
#   cups-sandbox.sh run DIR -- COMMAND [ARG...]
#                                     start, run COMMAND with the client
#                                     environment, stop on every exit path
#
# Exported by "env" (and set for "run"):
#   CUPS_SERVER       the scheduler's socket, DIR/run/cups.sock
#   CUPS_SERVERROOT   DIR/etc (holds the client.conf that names that socket)
#   HOME              DIR/home (no ~/.cups/lpoptions of the real user)
#   CUPS_ENCRYPTION   Never
#   VELMORA_SANDBOX   DIR
#   VELMORA_CUPS_PORT the loopback port
#   VELMORA_CAPTURE_DIR
#                     DIR/capture: a queue whose device URI is
#                     "capture:$VELMORA_CAPTURE_DIR" gets each job's device data
#                     in job-<id>.prn there (written once the job's data is
#                     complete, so its presence means the backend finished) and
#                     the backend's arguments in job-<id>.args
#   and PRINTER / LPDEST are unset.
#
# Layout of DIR: etc/ (cupsd.conf, cups-files.conf, client.conf, ppd/),
# lib/ (ServerBin: filter/ and backend/ hold symlinks to the system's
# programs plus ours; the other folders are symlinks to the system's), share/
# (DataDir: symlinks to the system's data, and model/ for our PPDs), spool/,
# cache/, run/ (socket, state, pid file), log/ (error_log at debug level,
# access_log, page_log, cupsd.out), capture/, home/, stage/ (install).
#
# Pitfalls met on Debian 12 (CUPS 2.4):
# - cupsd refuses to run a filter or backend that is not owned by root or is
#   writable by group or others, and checks the folder it lies in the same way.
#   Our programs are therefore copied (not linked) into DIR/lib, which is
#   root-owned 0755, whatever the ownership of the checkout or build folder.
# - Filters run as user lp, so every folder from / down to DIR must be
#   searchable by lp; "start" checks that and refuses otherwise.
# - A backend runs as root only when its mode is 0700; the capture backend is
#   installed that way so that it can write its files whoever owns DIR.
# - A bare "Printcap" line in cups-files.conf is refused; we give it a file.
# - cupsd loads its MIME types and conversions from DataDir/mime, and runs
#   filters through ServerBin/daemon/cups-exec, so both must exist in the
#   private ServerBin and DataDir.
# - lpadmin -P/-m warns that PPD drivers are deprecated; the queue works.
# - lp sends a boolean option chosen True as its bare name (-o Wren=True
#   reaches the filter as "Wren", which cupsParseOptions reads as "true").
# - Job states are read with ipptool (Get-Job-Attributes); lpstat cannot tell
#   a completed job from an aborted one. ErrorPolicy abort-job keeps a failed
#   job from stopping the queue for the jobs after it.
# - A scheduler whose process outlives its caller (for example when a test
#   run is killed) is ended after VELMORA_SANDBOX_LIFETIME seconds (default
#   1800) by the timeout(1) process that runs it.
set -euo pipefail

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

readonly SYSTEM_SERVERBIN=$(cups-config --serverbin 2>/dev/null || echo /usr/lib/cups)
readonly SYSTEM_DATADIR=$(cups-config --datadir 2>/dev/null || echo /usr/share/cups)
readonly START_TIMEOUT_SECONDS=20
readonly STOP_TIMEOUT_SECONDS=20
readonly PORT_ATTEMPTS=5
readonly SANDBOX_MARKER=.velmora-cups-sandbox
readonly LIFETIME_SECONDS=${VELMORA_SANDBOX_LIFETIME:-1800}

die() {
    echo "cups-sandbox: $*" >&2
    exit 1
}

usage() {
    sed -n '/^# Usage/,/^# Exported/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
}

absolute_dir() {
    local dir=$1
    case "$dir" in
        /*) ;;
        *) dir="$PWD/$dir" ;;
    esac
    printf '%s\n' "${dir%/}"
}

print_env() {
    local dir=$1 port=""
    [ -f "$dir/run/port" ] && port=$(cat "$dir/run/port")
    printf 'export CUPS_SERVER=%q\n' "$dir/run/cups.sock"
    printf 'export CUPS_SERVERROOT=%q\n' "$dir/etc"
    printf 'export HOME=%q\n' "$dir/home"
    printf 'export CUPS_ENCRYPTION=Never\n'
    printf 'export VELMORA_SANDBOX=%q\n' "$dir"
    printf 'export VELMORA_CUPS_PORT=%q\n' "$port"
    printf 'export VELMORA_CAPTURE_DIR=%q\n' "$dir/capture"
    printf 'unset PRINTER LPDEST\n'
}

load_env() {
    eval "$(print_env "$1")"
}

# Every folder from / down to DIR must be searchable by lp, the user that
# runs the filters.
check_lp_can_reach() {
    local dir=$1
    if ! setpriv --reuid=lp --regid=lp --clear-groups test -x "$dir" 2>/dev/null; then
        die "user lp cannot reach $dir (a parent folder is not searchable by others); choose a sandbox folder under /tmp"
    fi
}

make_dir() {
    # make_dir MODE PATH...
    local mode=$1
    shift
    install -d -o root -g root -m "$mode" "$@"
}

# Symlinks to every entry of a system folder, except the names given.
link_entries() {
    local from=$1 to=$2
    shift 2
    local entry name skip
    for entry in "$from"/*; do
        [ -e "$entry" ] || continue
        name=$(basename "$entry")
        skip=0
        for excluded in "$@"; do
            [ "$name" = "$excluded" ] && skip=1
        done
        [ "$skip" -eq 1 ] && continue
        ln -sfn "$entry" "$to/$name"
    done
}

free_port() {
    local attempt port
    for attempt in $(seq 1 50); do
        port=$((20000 + (RANDOM % 20000)))
        [ "$port" -eq 631 ] && continue
        # A connection that succeeds means something listens there already.
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return 0
        fi
    done
    die "no free loopback port found"
}

write_config() {
    local dir=$1 port=$2
    cat >"$dir/etc/cups-files.conf" <<EOF
# Private scheduler of the Velmora tests and demo (scripts/cups-sandbox.sh).
ServerRoot $dir/etc
ServerBin $dir/lib
DataDir $dir/share
DocumentRoot $SYSTEM_DATADIR/doc-root
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/run
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/run/printcap
PrintcapFormat bsd
ServerKeychain $dir/etc/ssl
User lp
Group lp
SystemGroup root
FileDevice No
LogFilePerm 0644
EOF
    cat >"$dir/etc/cupsd.conf" <<EOF
# Private scheduler of the Velmora tests and demo (scripts/cups-sandbox.sh).
LogLevel debug
MaxLogSize 0
Listen 127.0.0.1:$port
Listen $dir/run/cups.sock
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
DefaultAuthType None
ErrorPolicy abort-job
PreserveJobHistory Yes
PreserveJobFiles No
MaxJobs 500
Timeout 60
<Location />
  Order allow,deny
  Allow from 127.0.0.1
  Allow from localhost
</Location>
<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
DefaultPolicy default
EOF
    printf 'ServerName %s\n' "$dir/run/cups.sock" >"$dir/etc/client.conf"
    echo "$port" >"$dir/run/port"
    # The job-state query used by wait-job.
    cat >"$dir/etc/job-state.test" <<'EOF'
{
  NAME "job state"
  OPERATION Get-Job-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR integer job-id $job_id
  ATTR name requesting-user-name root
  ATTR keyword requested-attributes job-state
  STATUS successful-ok
  DISPLAY job-state
}
EOF
}

build_tree() {
    local dir=$1
    make_dir 0755 "$dir" "$dir/etc" "$dir/etc/ppd" "$dir/etc/ssl" \
        "$dir/lib" "$dir/lib/filter" "$dir/lib/backend" \
        "$dir/share" "$dir/share/model" "$dir/share/model/velmora" \
        "$dir/cache" "$dir/log" "$dir/run" "$dir/capture" "$dir/home" "$dir/stage"
    make_dir 0710 "$dir/spool"
    make_dir 01770 "$dir/spool/tmp"
    chgrp lp "$dir/spool" "$dir/spool/tmp"

    link_entries "$SYSTEM_SERVERBIN" "$dir/lib" filter backend
    link_entries "$SYSTEM_SERVERBIN/filter" "$dir/lib/filter"
    link_entries "$SYSTEM_SERVERBIN/backend" "$dir/lib/backend"
    link_entries "$SYSTEM_DATADIR" "$dir/share" model
    link_entries "$SYSTEM_DATADIR/model" "$dir/share/model" velmora

    install -o root -g root -m 0700 "$script_dir/cups-capture-backend.sh" "$dir/lib/backend/capture"
    touch "$dir/$SANDBOX_MARKER"
}

clean_sandbox() {
    local dir=$1
    [ -e "$dir" ] || return 0
    if [ ! -e "$dir/$SANDBOX_MARKER" ] && [ -n "$(ls -A "$dir" 2>/dev/null)" ]; then
        die "$dir is not a sandbox folder made by this script; not removing it"
    fi
    stop_sandbox "$dir"
    rm -rf -- "$dir"
}

# The pids recorded by start: the timeout(1) guard and cupsd itself.
recorded_pids() {
    local dir=$1
    [ -f "$dir/run/sandbox.pid" ] && cat "$dir/run/sandbox.pid"
    return 0
}

# True when PID is a live process started for this sandbox (its command line
# names DIR's configuration), so that a recycled pid is never signalled.
is_our_process() {
    local pid=$1 dir=$2
    [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] || return 1
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$dir/etc/cupsd.conf"
}

stop_sandbox() {
    local dir=$1 pid deadline alive
    local pids
    pids=$(recorded_pids "$dir")
    [ -n "$pids" ] || return 0
    for pid in $pids; do
        is_our_process "$pid" "$dir" && kill -TERM "$pid" 2>/dev/null || true
    done
    deadline=$((SECONDS + STOP_TIMEOUT_SECONDS))
    while :; do
        alive=""
        for pid in $pids; do
            is_our_process "$pid" "$dir" && alive="$alive $pid"
        done
        [ -z "$alive" ] && break
        if [ "$SECONDS" -ge "$deadline" ]; then
            for pid in $alive; do kill -KILL "$pid" 2>/dev/null || true; done
            break
        fi
        sleep 0.2
    done
    rm -f "$dir/run/sandbox.pid"
}

scheduler_ready() {
    local dir=$1 port=$2
    [ -S "$dir/run/cups.sock" ] || return 1
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || return 1
    (load_env "$dir" && lpstat -r >/dev/null 2>&1)
}

start_sandbox() {
    local dir=$1 attempt port guard_pid cupsd_pid deadline
    [ "$(id -u)" -eq 0 ] || die "the private scheduler must be started as root"
    command -v cupsd >/dev/null || die "cupsd is not installed (scripts/install-deps.sh)"
    make_dir 0755 "$dir"
    check_lp_can_reach "$dir"
    stop_sandbox "$dir"
    build_tree "$dir"

    for attempt in $(seq 1 "$PORT_ATTEMPTS"); do
        port=$(free_port)
        write_config "$dir" "$port"
        rm -f "$dir/run/cups.sock"
        cupsd -t -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" >"$dir/log/cupsd-test.out" 2>&1 ||
            die "configuration refused: $(cat "$dir/log/cupsd-test.out")"
        # setsid: the scheduler does not get the caller's terminal signals; the
        # timeout guard ends it if nobody stops it.
        setsid timeout --signal=TERM "$LIFETIME_SECONDS" \
            cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" \
            </dev/null >"$dir/log/cupsd.out" 2>&1 &
        guard_pid=$!
        echo "$guard_pid" >"$dir/run/sandbox.pid"
        deadline=$((SECONDS + START_TIMEOUT_SECONDS))
        cupsd_pid=""
        while [ "$SECONDS" -lt "$deadline" ]; do
            if [ -z "$cupsd_pid" ]; then
                cupsd_pid=$(pgrep -P "$guard_pid" 2>/dev/null | head -n 1 || true)
                [ -n "$cupsd_pid" ] && echo "$guard_pid $cupsd_pid" >"$dir/run/sandbox.pid"
            fi
            kill -0 "$guard_pid" 2>/dev/null || break
            if [ -n "$cupsd_pid" ] && scheduler_ready "$dir" "$port"; then
                print_env "$dir"
                return 0
            fi
            sleep 0.2
        done
        # Most likely the port was taken between the probe and the bind.
        stop_sandbox "$dir"
    done
    echo "cups-sandbox: cupsd did not start; last lines of its logs:" >&2
    tail -n 20 "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
    exit 1
}

add_filters() {
    local dir=$1
    shift
    local program
    for program in "$@"; do
        [ -f "$program" ] || die "no such program: $program"
        rm -f "$dir/lib/filter/$(basename "$program")"
        install -o root -g root -m 0755 "$program" "$dir/lib/filter/$(basename "$program")"
    done
}

add_ppds() {
    local dir=$1
    shift
    local ppd
    for ppd in "$@"; do
        [ -f "$ppd" ] || die "no such PPD: $ppd"
        install -o root -g root -m 0644 "$ppd" "$dir/share/model/velmora/$(basename "$ppd")"
    done
}

add_root() {
    local dir=$1 root=$2 entry name
    [ -d "$root" ] || die "no such folder: $root"
    check_lp_can_reach "$root"
    for entry in "$root$SYSTEM_SERVERBIN/filter"/*; do
        [ -f "$entry" ] || continue
        ln -sfn "$entry" "$dir/lib/filter/$(basename "$entry")"
    done
    for entry in "$root$SYSTEM_DATADIR/model"/*; do
        [ -d "$entry" ] || continue
        name=$(basename "$entry")
        rm -rf -- "${dir:?}/share/model/$name"
        ln -sfn "$entry" "$dir/share/model/$name"
    done
}

install_build() {
    local dir=$1 build=$2 stage filter_dir ppd_dir
    stage="$dir/stage"
    rm -rf "$stage"
    make_dir 0755 "$stage"
    DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$dir/log/install.out" 2>&1 ||
        die "cmake --install failed: $(tail -n 5 "$dir/log/install.out")"
    filter_dir="$stage$SYSTEM_SERVERBIN/filter"
    ppd_dir="$stage$SYSTEM_DATADIR/model/velmora"
    if [ -d "$filter_dir" ]; then
        add_filters "$dir" "$filter_dir"/*
    fi
    if [ -d "$ppd_dir" ]; then
        add_ppds "$dir" "$ppd_dir"/*.ppd
    fi
}

wait_job() {
    local dir=$1 job=$2 limit=${3:-60} deadline state port
    load_env "$dir"
    port=$VELMORA_CUPS_PORT
    deadline=$((SECONDS + limit))
    while :; do
        state=$(ipptool -c -d "job_id=$job" "ipp://127.0.0.1:$port/" "$dir/etc/job-state.test" 2>/dev/null |
            sed -n '2p' | tr -d '"\r')
        case "$state" in
            completed) echo completed; return 0 ;;
            aborted | canceled) echo "$state"; return 1 ;;
        esac
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "timeout (state: ${state:-unknown})"
            return 1
        fi
        sleep 0.3
    done
}

run_sandbox() {
    local dir=$1 child="" status=0
    shift
    [ "${1:-}" = "--" ] && shift
    [ $# -gt 0 ] || usage
    trap 'stop_sandbox "$dir"' EXIT
    # The command runs in the background so that a signal reaches these traps
    # at once (bash runs traps only between commands); it is passed on to the
    # command, and the EXIT trap stops the scheduler.
    trap '[ -n "$child" ] && kill -INT "$child" 2>/dev/null; exit 130' INT
    trap '[ -n "$child" ] && kill -TERM "$child" 2>/dev/null; exit 143' TERM
    start_sandbox "$dir" >/dev/null
    load_env "$dir"
    "$@" <&0 &
    child=$!
    wait "$child" || status=$?
    child=""
    return "$status"
}

[ $# -ge 2 ] || usage
command=$1
dir=$(absolute_dir "$2")
shift 2

case "$command" in
    start) start_sandbox "$dir" ;;
    stop) stop_sandbox "$dir" ;;
    clean) clean_sandbox "$dir" ;;
    env) print_env "$dir" ;;
    add-filter) [ $# -gt 0 ] || usage; add_filters "$dir" "$@" ;;
    add-ppd) [ $# -gt 0 ] || usage; add_ppds "$dir" "$@" ;;
    add-root) [ $# -eq 1 ] || usage; add_root "$dir" "$(absolute_dir "$1")" ;;
    install) [ $# -eq 1 ] || usage; install_build "$dir" "$1" ;;
    wait-job) [ $# -ge 1 ] || usage; wait_job "$dir" "$@" ;;
    run) run_sandbox "$dir" "$@" ;;
    *) usage ;;
esac
