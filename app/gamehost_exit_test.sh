#!/usr/bin/env bash
# The game host ends cleanly when it is stopped: started with a temporary
# container and device folder and the bundle, and stopped once its web
# engine has tried the game page and retried it, it exits with status 0 and
# without a sanitizer report (in a sanitizer build a use after free, a leak or
# undefined behaviour while the process exits makes one), says "gamehost:
# stopped" (Application::terminate() ran), and the display server it started
# for its web engine (its Xvfb child) is gone with it.
#
#   gamehost_exit_test.sh [--runs N] [--jobs J] [--stop HOW]
#                         [--servers PATH/gamehost_servers]
#                         PATH/gamehost BUNDLE_DIR [LSAN_SUPPRESSIONS]
#
# --runs N: launches and stops the application N times (default 1), each time
# with fresh folders, and fails at the first run that does not end cleanly
# (a fault at exit that shows only now and then, a worker thread still
# running while the process ends, needs several).
#
# --jobs J: the runs shared among J copies of this test running at once, each
# with folders of its own (default 1); fails when one of them fails, showing
# its output.
#
# --stop HOW: how it is stopped (default term):
#   term          SIGTERM to the process;
#   group-int     SIGINT to the process's group (kill -INT -PGID), as a
#                 terminal's Ctrl-C is sent: the process leads a group of its
#                 own, and whatever else is in it gets the signal too;
#   ctrl-c        Ctrl-C typed on a pseudo-terminal (script) whose foreground
#                 process is the one started;
#   term-display  SIGTERM to the process and SIGKILL to its display server,
#                 both seen by the process at once: a display that ends
#                 during a stop changes nothing;
#   display-lost  SIGINT to the display server alone: the host stops by
#                 itself, names the cause as a failure and exits with status
#                 3 (checked instead of a clean stop).
#
# --servers PATH: starts the application as scripts/run.sh --serve does,
# through gamehost_servers (the runner, with every stand-in); the runner is
# the process stopped and must answer status 0 itself. The page then loads
# from the stand-in (waited for instead of the retry), and in the ctrl-c way
# the runner must leave the stopping to the application, which got the same
# Ctrl-C.
#
# Without --servers every server address points at a closed port of 127.0.0.1 (bound for the
# test's life and never listened on, and the engine does not block it as it
# blocks well-known ports), so each request is refused at once and nothing leaves the
# machine; the engine really connects for the page, fails, and the host
# retries it. HOME, TMPDIR and the XDG folders point into the test's own
# temporary folder, which is removed at the end. The only waits are for the
# launch line ("gamehost: running"), for the display server, for the page's
# retry (or load) and for the exit after the stop, each with a generous limit; a process
# that ends early is reported at once with how it ended.
set -uo pipefail

runs=1
jobs=1
stop=term
servers=""
while [[ ${1:-} == --* ]]; do
  case $1 in
    --runs) runs=${2:-} ;;
    --jobs) jobs=${2:-} ;;
    --stop) stop=${2:-} ;;
    --servers) servers=${2:-} ;;
    *) break ;;
  esac
  shift 2 || break
done
if [[ $# -lt 2 || ! $runs =~ ^[1-9][0-9]*$ || ! $jobs =~ ^[1-9][0-9]*$ ||
  ! $stop =~ ^(term|group-int|ctrl-c|term-display|display-lost)$ ]]; then
  echo "usage: $0 [--runs N] [--jobs J] [--stop term|group-int|ctrl-c|term-display|display-lost]" \
    "[--servers PATH/gamehost_servers] PATH/gamehost BUNDLE_DIR [LSAN_SUPPRESSIONS]" >&2
  exit 2
fi
app=$1
bundle=$2
suppressions=${3:-}

# Several copies at once: each gets its share of the runs.
if ((jobs > 1)); then
  ((jobs > runs)) && jobs=$runs
  outputs=$(mktemp -d "${TMPDIR:-/tmp}/gamehost-exit-jobs.XXXXXX") || exit 1
  trap 'rm -rf "$outputs"' EXIT
  options=(--stop "$stop")
  [[ -n $servers ]] && options+=(--servers "$servers")
  started=()
  for ((job = 0; job < jobs; job++)); do
    share=$((runs / jobs + (job < runs % jobs ? 1 : 0)))
    bash "$0" --runs "$share" "${options[@]}" "$@" >"$outputs/$job" 2>&1 &
    started+=($!)
  done
  failed=0
  for ((job = 0; job < jobs; job++)); do
    if ! wait "${started[job]}"; then
      echo "----- job $((job + 1)) of $jobs failed -----"
      cat "$outputs/$job"
      failed=1
    fi
  done
  ((failed == 0)) || exit 1
  tail -n 1 "$outputs/0" | sed "s/in each of [0-9]* runs/in each of $runs runs ($jobs at once)/"
  exit 0
fi

launch_limit=180  # seconds until the launch line (and the page's retry) must have appeared
exit_limit=120    # seconds from SIGTERM until the process must have ended

work=$(mktemp -d "${TMPDIR:-/tmp}/gamehost-exit.XXXXXX") || exit 1
pid=""
app_pid=""
port_holder=""
cleanup() {
  [[ -n $app_pid ]] && kill -KILL "$app_pid" 2>/dev/null
  [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
  [[ -n $port_holder ]] && kill "$port_holder" 2>/dev/null
  exec 3>&- 2>/dev/null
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

# How the process ended, from its wait status ($? of wait): "exited with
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
  fail "$name $(ended_how "$status") $1"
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

# Sets child to the first child of a process named NAME (bounded wait; fails
# if the started process ends meanwhile). Not in a command substitution: a
# failure there would end only the subshell.
child=""
find_child() {
  local parent=$1 wanted=${2:0:15} what=$3 deadline=$((SECONDS + launch_limit))
  # (A process's name is the first 15 bytes of its file's.)
  until child=$(children "$parent" | awk -v n="$wanted" '$2 == n { print $1; exit }') &&
    [[ -n $child ]]; do
    fail_if_ended "before $what"
    ((SECONDS < deadline)) || fail "no $wanted child: $what within ${launch_limit} s"
    sleep 0.1
  done
}

# Fails when a child of the application in its process group would take
# SIGINT (neither blocks nor ignores it): the signal a terminal's Ctrl-C
# sends to the group is the application's to handle, not its helpers'.
check_helpers_leave_sigint() {
  local member name stat rest group mask field value takes
  local app_group=""
  { stat=$(<"/proc/$app_pid/stat"); } 2>/dev/null && read -r _ _ app_group _ <<<"${stat##*) }"
  while read -r member name; do
    { stat=$(<"/proc/$member/stat"); } 2>/dev/null || continue
    rest=${stat##*) }
    read -r _ _ group _ <<<"$rest"
    [[ $group == "$app_group" ]] || continue
    takes=1
    while read -r field value; do
      [[ $field == SigBlk: || $field == SigIgn: ]] || continue
      mask=$((16#$value))
      ((mask & (1 << (2 - 1)))) && takes=0
    done <"/proc/$member/status"
    ((takes == 0)) || fail "$name (pid $member), in gamehost's process group, would take its SIGINT"
  done < <(children "$app_pid")
}

# One launch and stop; fails (ending the script) unless it ended as it should.
run_once() {
  rm -rf "$work/container" "$work/device" "$work/home" "$work/tmp"
  mkdir -p "$work/container" "$work/device" "$work/home" "$work/tmp"
  : >"$log"
  local command
  if [[ -n $servers ]]; then
    name=gamehost_servers
    command=("$servers" --app "$app" --bundle "$bundle" --container "$work/container"
      --device "$work/device")
  else
    name=gamehost
    server=http://127.0.0.1:$port
    command=("$app" --bundle "$bundle" --container "$work/container" --device "$work/device"
      --game-start-page="$server/index.html" --channel-sdk-server="$server/api/"
      --channel-game-server="$server/api/" --channel-game-plain-server="$server/api/")
  fi
  local environment=(HOME="$work/home" TMPDIR="$work/tmp" XDG_DATA_HOME="$work/home/data"
    XDG_CACHE_HOME="$work/home/cache" XDG_CONFIG_HOME="$work/home/config")
  case $stop in
    ctrl-c)
      # A pseudo-terminal whose foreground process is the one started (a
      # session of its own); what is written to script's input is typed.
      rm -f "$work/keys"
      mkfifo "$work/keys"
      env "${environment[@]}" script -qefc "exec $(printf '%q ' "${command[@]}")" /dev/null \
        <"$work/keys" >"$log" 2>&1 &
      pid=$!
      exec 3>"$work/keys"
      ;;
    group-int)
      # A process group of its own, led by the process (setsid execs in place).
      env "${environment[@]}" setsid "${command[@]}" >"$log" 2>&1 &
      pid=$!
      ;;
    *)
      env "${environment[@]}" "${command[@]}" >"$log" 2>&1 &
      pid=$!
      ;;
  esac
  # The process stopped (the runner, or the application itself), and the
  # application (the runner's or script's gamehost child, else the process).
  stopped=$pid
  if [[ $stop == ctrl-c ]]; then
    find_child "$pid" "$name" "$name started on the terminal"
    stopped=$child
  fi
  app_pid=$stopped
  if [[ -n $servers ]]; then
    find_child "$stopped" gamehost "the runner started gamehost"
    app_pid=$child
  fi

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
  find_child "$app_pid" Xvfb "its web engine started its display server"
  xvfb=$child

  # The page: without the stand-ins the engine connects, is refused, and the
  # host loads it again after a pause (two failed loads in the log); with
  # them it loads.
  if [[ -n $servers ]]; then
    deadline=$((SECONDS + launch_limit))
    until grep -qs "页面加载完成" "$log"; do
      fail_if_ended "before its game page had loaded"
      ((SECONDS < deadline)) || fail "the game page did not load within ${launch_limit} s"
      sleep 0.1
    done
  else
    failed_load="webView:didFailProvisionalNavigation:withError:"
    deadline=$((SECONDS + launch_limit))
    until (($(grep -cs "$failed_load" "$log") >= 2)); do
      fail_if_ended "before it had retried its game page"
      ((SECONDS < deadline)) || fail "the game page was not retried within ${launch_limit} s"
      sleep 0.1
    done
  fi

  [[ $stop == group-int || $stop == ctrl-c ]] && check_helpers_leave_sigint
  case $stop in
    term) kill -TERM "$stopped" ;;
    group-int) kill -INT -- "-$stopped" ;;
    ctrl-c) printf '\003' >&3 ;;
    term-display)
      # Both at once, as the application sees them: SIGTERM, then it is
      # held (SIGSTOP) while its display server is killed, and goes on once
      # the server has ended, its connection closed: it finds the display
      # gone before its stop path has run.
      kill -TERM "$stopped"
      kill -STOP "$app_pid"
      kill -KILL "$xvfb"
      deadline=$((SECONDS + exit_limit))
      until [[ $(awk '{ print $3 }' "/proc/$xvfb/stat" 2>/dev/null) == Z ]]; do
        ((SECONDS < deadline)) || fail "the display server (pid $xvfb) did not end on SIGKILL"
        sleep 0.1
      done
      kill -CONT "$app_pid"
      ;;
    display-lost) kill -INT "$xvfb" ;;
  esac
  deadline=$((SECONDS + exit_limit))
  while running "$pid"; do
    ((SECONDS < deadline)) || fail "$name still running ${exit_limit} s after the stop ($stop)"
    sleep 0.1
  done
  wait "$pid"
  status=$?
  pid=""
  app_pid=""
  [[ $stop == ctrl-c ]] && exec 3>&-
  expected=0
  [[ $stop == display-lost ]] && expected=3
  ((status == expected)) ||
    fail "$name $(ended_how "$status") after the stop ($stop; expected: exited with status $expected)"
  for pid_left in $xvfb; do
    deadline=$((SECONDS + 10))
    while running "$pid_left"; do
      ((SECONDS < deadline)) || fail "the display server (Xvfb, pid $pid_left) outlived gamehost"
      sleep 0.1
    done
  done
  if [[ $stop == display-lost ]]; then
    grep -qE "gamehost: failed: the web engine's display ended: Xvfb \(pid $xvfb, display :[0-9]+\) (exited with status [0-9]+|was killed by signal SIG[A-Z]+ \([0-9]+\))" "$log" ||
      fail "no failure line naming the display server and how it ended"
    grep -q "gamehost: stopped after a failure" "$log" || fail "no \"gamehost: stopped after a failure\" line"
  else
    grep -q "gamehost: stopped" "$log" || fail "no \"gamehost: stopped\" line"
  fi
  # Ctrl-C reaches the runner and the application at once: the runner leaves
  # the stop to the application.
  if [[ -n $servers && $stop == ctrl-c ]]; then
    grep -q "gamehost_servers: Ctrl-C reached the application too" "$log" ||
      fail "the runner did not leave the stop to the application"
    ! grep -q "stopping the application (SIGTERM)" "$log" || fail "the runner signalled the application again"
  fi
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
what="${servers:+gamehost_servers with }gamehost"
if [[ $stop == display-lost ]]; then
  echo "$what stopped and reported the failure when its display server ended, in each of $runs runs"
else
  echo "$what stopped cleanly ($stop) in each of $runs runs"
fi
