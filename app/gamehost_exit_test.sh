#!/usr/bin/env bash
# The game host ends cleanly when it is stopped: started with a temporary
# container and device folder and the bundle, and sent SIGTERM once its web
# engine has tried the game page and retried it, it exits with status 0 and
# without a sanitizer report (in a sanitizer build a use after free, a leak or
# undefined behaviour while the process exits makes one), says "gamehost:
# stopped" (Application::terminate() ran), and the display server it started
# for its web engine (its Xvfb child) is gone with it.
#
#   gamehost_exit_test.sh [--runs N] PATH/gamehost BUNDLE_DIR [LSAN_SUPPRESSIONS]
#
# --runs N: launches and stops the application N times (default 1), each time
# with fresh folders, and fails at the first run that does not end cleanly
# (a fault at exit that shows only now and then, a worker thread still
# running while the process ends, needs several).
#
# Every server address points at a closed port of 127.0.0.1 (bound for the
# test's life and never listened on, and the engine does not block it as it
# blocks well-known ports), so each request is refused at once and nothing leaves the
# machine; the engine really connects for the page, fails, and the host
# retries it. HOME, TMPDIR and the XDG folders point into the test's own
# temporary folder, which is removed at the end. The only waits are for the
# launch line ("gamehost: running"), for the display server, for the page's
# retry and for the exit after SIGTERM, each with a generous limit; a process
# that ends early is reported at once with how it ended.
set -uo pipefail

runs=1
if [[ ${1:-} == "--runs" ]]; then
  runs=${2:-}
  shift 2 || true
fi
if [[ $# -lt 2 || ! $runs =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [--runs N] PATH/gamehost BUNDLE_DIR [LSAN_SUPPRESSIONS]" >&2
  exit 2
fi
app=$1
bundle=$2
suppressions=${3:-}

launch_limit=180  # seconds until the launch line (and the page's retry) must have appeared
exit_limit=120    # seconds from SIGTERM until the process must have ended

work=$(mktemp -d "${TMPDIR:-/tmp}/gamehost-exit.XXXXXX") || exit 1
pid=""
port_holder=""
cleanup() {
  [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
  [[ -n $port_holder ]] && kill "$port_holder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
log=$work/gamehost.log

run=0
fail() {
  echo "FAIL (run $run of $runs): $*"
  echo "----- gamehost output -----"
  cat "$log"
  exit 1
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
if [[ -z ${LSAN_OPTIONS:-} && -n $suppressions ]]; then
  export LSAN_OPTIONS=suppressions=$suppressions
fi

# True while the process runs (an ended process stays a zombie until waited for).
running() {
  local state=""
  [[ -r /proc/$1/stat ]] && read -r _ _ state _ <"/proc/$1/stat"
  [[ -n $state && $state != Z ]]
}

# How the application ended, from its wait status ($? of wait): "exited with
# status N" or "was killed by signal NAME (N)".
ended_how() {
  local status=$1
  if ((status > 128)); then
    echo "was killed by signal $(kill -l $((status - 128)) 2>/dev/null || echo "?") ($((status - 128)))"
  else
    echo "exited with status $status"
  fi
}

# Fails at once, saying how, when the application has ended.
fail_if_ended() {
  running "$pid" && return 0
  wait "$pid"
  local status=$?
  pid=""
  fail "gamehost $(ended_how "$status") $1"
}

# The children of a process, "pid name" a line (the web engine's display
# server is one of the application's).
children() {
  local stat line rest ppid name
  for stat in /proc/[0-9]*/stat; do
    { line=$(<"$stat"); } 2>/dev/null || continue
    rest=${line##*) }
    read -r _ ppid _ <<<"$rest"
    if [[ $ppid == "$1" ]]; then
      name=${line#*(}
      echo "${stat//[^0-9]/} ${name%%)*}"
    fi
  done
}

# One launch and stop; fails (ending the script) unless it ended cleanly.
run_once() {
  rm -rf "$work/container" "$work/device" "$work/home" "$work/tmp"
  mkdir -p "$work/container" "$work/device" "$work/home" "$work/tmp"
  : >"$log"
  server=http://127.0.0.1:$port
  HOME=$work/home TMPDIR=$work/tmp XDG_DATA_HOME=$work/home/data \
    XDG_CACHE_HOME=$work/home/cache XDG_CONFIG_HOME=$work/home/config \
    "$app" --bundle "$bundle" --container "$work/container" --device "$work/device" \
    --game-start-page="$server/index.html" --channel-sdk-server="$server/api/" \
    --channel-game-server="$server/api/" --channel-game-plain-server="$server/api/" \
    >"$log" 2>&1 &
  pid=$!

  # Wait for the launch line (the stop signals are being waited for by then).
  deadline=$((SECONDS + launch_limit))
  until grep -qs "gamehost: running" "$log"; do
    # (An application that ended may have written the line meanwhile.)
    running "$pid" || grep -qs "gamehost: running" "$log" || fail_if_ended "before it had launched"
    ((SECONDS < deadline)) || fail "no launch line within ${launch_limit} s"
    sleep 0.1
  done

  # The engine starts it with the first web view, which the launch may leave to
  # the main loop's first turns: wait for it (bounded).
  deadline=$((SECONDS + launch_limit))
  until xvfb=$(children "$pid" | awk '$2 == "Xvfb" { print $1 }') && [[ -n $xvfb ]]; do
    fail_if_ended "before its web engine started its display server"
    ((SECONDS < deadline)) || fail "no Xvfb child: the web engine did not start its display server"
    sleep 0.1
  done

  # The page: the engine connects, is refused, and the host loads it again
  # after a pause (two failed loads in the log).
  failed_load="webView:didFailProvisionalNavigation:withError:"
  deadline=$((SECONDS + launch_limit))
  until (($(grep -cs "$failed_load" "$log") >= 2)); do
    fail_if_ended "before it had retried its game page"
    ((SECONDS < deadline)) || fail "the game page was not retried within ${launch_limit} s"
    sleep 0.1
  done

  kill -TERM "$pid"
  deadline=$((SECONDS + exit_limit))
  while running "$pid"; do
    ((SECONDS < deadline)) || fail "gamehost still running ${exit_limit} s after SIGTERM"
    sleep 0.1
  done
  wait "$pid"
  status=$?
  pid=""
  ((status == 0)) || fail "gamehost $(ended_how "$status") after SIGTERM (expected: exited with status 0)"
  for pid_left in $xvfb; do
    deadline=$((SECONDS + 10))
    while running "$pid_left"; do
      ((SECONDS < deadline)) || fail "the display server (Xvfb, pid $pid_left) outlived gamehost"
      sleep 0.1
    done
  done
  grep -q "gamehost: stopped" "$log" || fail "no \"gamehost: stopped\" line"
  if grep -qE "Sanitizer|runtime error:" "$log"; then
    fail "sanitizer report in the output"
  fi
}

# The servers' address: a closed port of 127.0.0.1, held for the whole test by
# a socket bound to it that never listens, so every connection is refused at
# once and no other process (a test server started meanwhile) is given the port.
python3 -c 'import signal, socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
with open(sys.argv[1] + ".part", "w") as f:
    f.write(str(s.getsockname()[1]))
import os
os.rename(sys.argv[1] + ".part", sys.argv[1])
signal.pause()' "$work/port" </dev/null >/dev/null 2>&1 &
port_holder=$!
deadline=$((SECONDS + 60))
until [[ -s $work/port ]]; do
  running "$port_holder" || fail "no closed port for the servers' address"
  ((SECONDS < deadline)) || fail "no closed port for the servers' address within 60 s"
  sleep 0.1
done
port=$(<"$work/port")

for ((run = 1; run <= runs; run++)); do
  run_once
done
if ((runs == 1)); then
  echo "gamehost stopped cleanly on SIGTERM"
else
  echo "gamehost stopped cleanly on SIGTERM in each of $runs runs"
fi
