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
# --stop HOW: how it is stopped (default term); every way ends in the one
# stop path with status 0 unless it says otherwise:
#   term          SIGTERM to the process;
#   hup, quit     SIGHUP (its terminal closed) or SIGQUIT to the process
#                 alone (with --servers: to the runner alone, which must stop
#                 the application: nothing of it is left running);
#   group-int     SIGINT to the process's group (kill -INT -PGID), as a
#                 terminal's Ctrl-C is sent: the process leads a group of its
#                 own, and whatever else is in it gets the signal too;
#   group-hup, group-quit
#                 SIGHUP or SIGQUIT to the process's group the same way (a
#                 closed terminal, Ctrl-\);
#   ctrl-c        Ctrl-C typed on a pseudo-terminal (script) whose foreground
#                 process is the one started;
#   early         SIGTERM as soon as the process has written its first line,
#                 before its page loads: it stops within 100 s, without
#                 loading its page;
#   at-start      a stop signal as early as one can be sent: the process is
#                 started traced (ptrace) and gets the signal at its Nth
#                 system call, N of 1 (its very first), 3, 10, ... 3000
#                 (the dynamic loader loading the program's libraries), each
#                 of the four in turn; it stops each time, within 180 s to
#                 load and 100 s to stop (a run is the eight of them);
#   ignored       every other signal whose default action ends a process
#                 (the table ignored_signals: SIGPIPE, SIGUSR1, SIGUSR2, the
#                 timers', SIGPOLL, SIGXCPU, SIGXFSZ, SIGSTKFLT, SIGPWR and
#                 the real-time signals but the web engine's collector's), one
#                 after the other, to the process (and with --servers to the
#                 application too) once its page has loaded or been retried:
#                 none changes anything, and SIGTERM then stops it;
#   slow-display  SIGTERM while the web engine's display server starts
#                 slowly (an Xvfb first on PATH that sleeps 240 s, then
#                 runs the real one): it stops within 100 s;
#   suspend       the process's group suspended (SIGTSTP, as Ctrl-Z) and
#                 resumed (SIGCONT): the host takes its page's messages again
#                 (a page of the test's own that posts one every 0.2 s),
#                 then stops on SIGTERM (without --servers only);
#   kill-runner   (with --servers only) SIGKILL to the runner: the
#                 application stops by itself, and a runner started next on
#                 the same device folder removes the test authorities the
#                 killed one left there;
#   term-display  SIGTERM to the process and SIGKILL to its display server,
#                 both seen by the process at once: a display that ends
#                 during a stop changes nothing;
#   display-lost  SIGINT to the display server alone: the host stops by
#                 itself, names the cause as a failure and exits with status
#                 3 (checked instead of a clean stop).
#
# In every way, once the process has ended nothing of the application is
# left (its Xvfb, its web engine's helpers), and with --servers the device
# folder holds none of the stand-ins' test authorities. While it runs, the
# engine's helpers keep every stop signal (SIGINT, SIGTERM, SIGHUP,
# SIGQUIT) blocked, and one thread alone of the application takes them.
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
source "$(dirname "$0")/process_waits.sh"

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
ways="term|hup|quit|group-int|group-hup|group-quit|ctrl-c|early|at-start|ignored|slow-display|suspend"
ways+="|kill-runner"
ways+="|term-display|display-lost"
if [[ $# -lt 2 || ! $runs =~ ^[1-9][0-9]*$ || ! $jobs =~ ^[1-9][0-9]*$ ||
  ! $stop =~ ^($ways)$ || ($stop == kill-runner && -z $servers) ||
  ($stop == suspend && -n $servers) ]]; then
  echo "usage: $0 [--runs N] [--jobs J] [--stop $ways]" \
    "[--servers PATH/gamehost_servers] PATH/gamehost BUNDLE_DIR [LSAN_SUPPRESSIONS]" \
    "(kill-runner with --servers only, suspend without)" >&2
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
# A stop during start-up is acted on at once: the process ends within this
# (generous for a sanitizer build on a loaded machine, which takes seconds
# to start and to exit; far below the slow display server's start).
stop_limit=100
slow_display=240  # seconds the slow display server sleeps before it starts
[[ $stop == early || $stop == slow-display ]] && exit_limit=$stop_limit
# Signalled before it has loaded, the process loads, then stops.
[[ $stop == at-start ]] && exit_limit=$((launch_limit + stop_limit))

work=$(mktemp -d "${TMPDIR:-/tmp}/gamehost-exit.XXXXXX") || exit 1
pid=""
app_pid=""
port_holder=""
page_server=""
cleanup() {
  [[ -n $app_pid ]] && kill -KILL "$app_pid" 2>/dev/null
  [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
  [[ -n $port_holder ]] && kill "$port_holder" 2>/dev/null
  [[ -n $page_server ]] && kill "$page_server" 2>/dev/null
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

# The stop signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) as bits of a mask of
# /proc/PID/status.
stop_bits=$(((1 << (2 - 1)) | (1 << (15 - 1)) | (1 << (1 - 1)) | (1 << (3 - 1))))

# A mask field ("SigBlk:", "SigIgn:") of /proc/PID[/task/TID]/status, as a
# number; nothing, and status 1, once the process or thread is gone. The file
# is read in one piece: the kernel writes it anew at each read, and a reader
# that takes it a line at a time (as `read` in a loop does, seeking back
# after each line) joins pieces of two versions whose lines have moved (a
# state or a memory figure of another length) and can miss the field.
mask_of() {
  local status field value
  { status=$(<"$1/status"); } 2>/dev/null || return 1
  while read -r field value; do
    if [[ $field == "$2" ]]; then
      echo $((16#$value))
      return 0
    fi
  done <<<"$status"
  return 1
}

# Waits (bounded) until signal $2 is no longer pending for process $1 nor
# any of its threads.
wait_signal_taken() {
  local bit=$((1 << ($2 - 1))) task deadline=$((SECONDS + exit_limit)) pending mask
  while :; do
    mask=$(mask_of "/proc/$1" ShdPnd:) || mask=0
    pending=$((mask & bit))
    for task in "/proc/$1/task/"*; do
      mask=$(mask_of "$task" SigPnd:) || continue
      pending=$((pending | (mask & bit)))
    done
    ((pending == 0)) && return 0
    ((SECONDS < deadline)) || fail "signal $2 still pending for pid $1 after ${exit_limit} s"
    sleep 0.1
  done
}

# Fails when a child of the application in its process group would take a
# stop signal (neither blocks nor ignores it): the signals a terminal sends
# to the group (Ctrl-C, Ctrl-\, its hang-up) are the application's to
# handle, not its helpers'.
check_helpers_leave_stop_signals() {
  local member name stat group takes blocked ignored
  local app_group=""
  { stat=$(<"/proc/$app_pid/stat"); } 2>/dev/null && read -r _ _ app_group _ <<<"${stat##*) }"
  while read -r member name; do
    { stat=$(<"/proc/$member/stat"); } 2>/dev/null || continue
    read -r _ _ group _ <<<"${stat##*) }"
    [[ $group == "$app_group" ]] || continue
    blocked=$(mask_of "/proc/$member" SigBlk:) && ignored=$(mask_of "/proc/$member" SigIgn:) || continue
    takes=$((stop_bits & ~(blocked | ignored)))
    ((takes == 0)) ||
      fail "$name (pid $member), in gamehost's process group, would take a stop signal (mask $(printf %x $takes))"
  done < <(children "$app_pid")
}

# Fails unless exactly one thread of the application takes the stop
# signals (the one that hands them to its main loop): every other blocks
# them, so a stop is never held on a thread the application does not know.
check_one_thread_takes_stop_signals() {
  local task takers=0 names=""
  local name blocked
  for task in "/proc/$app_pid/task/"*; do
    blocked=$(mask_of "$task" SigBlk:) || continue
    if (((stop_bits & ~blocked) != 0)); then
      # (A thread that ended meanwhile is no longer one of them.)
      { name=$(<"$task/comm"); } 2>/dev/null || continue
      takers=$((takers + 1))
      names+=" $name (${task##*/})"
    fi
  done
  ((takers == 1)) || fail "$takers threads of gamehost take stop signals:$names"
}

# The application's children now ("pid name" a line): its Xvfb and the web
# engine's helpers, which must all end with it.
app_children=""
remember_app_children() { app_children=$(children "$app_pid"); }

# Fails when the application still runs exit_limit seconds after the
# process stopped ended (its runner), or any of its children remembered 10 s
# after that.
check_nothing_left() {
  local member name deadline
  for member in $app_pid; do
    deadline=$((SECONDS + exit_limit))
    while running "$member"; do
      ((SECONDS < deadline)) || fail "gamehost (pid $member) outlived its runner"
      sleep 0.1
    done
  done
  while read -r member name; do
    [[ -n $member ]] || continue
    deadline=$((SECONDS + 10))
    while running "$member"; do
      ((SECONDS < deadline)) || fail "$name (pid $member) outlived gamehost"
      sleep 0.1
    done
  done <<<"$app_children"
}

# The test authorities in the device folder (files of its TrustedRoots).
authorities_installed() {
  local count=0 file
  for file in "$work/device/TrustedRoots/"*; do
    [[ -f $file ]] && count=$((count + 1))
  done
  echo "$count"
}

# Waits (bounded) for a line matching the pattern in the log.
wait_for_line() {
  local pattern=$1 what=$2 deadline=$((SECONDS + launch_limit))
  until grep -qsE "$pattern" "$log"; do
    fail_if_ended "before $what"
    ((SECONDS < deadline)) || fail "$what: not within ${launch_limit} s"
    sleep 0.1
  done
}

# How many messages of the test's page the host has taken.
page_messages() { grep -c "uploadGameRoleInfo without role_id ignored" "$log"; }

# Waits (bounded by exit_limit) for the started process to end; sets status
# to how it ended. $1 names the process and the stop for the failure.
wait_for_end() {
  wait_for_child_end "$pid" "$exit_limit" "$1 still running ${exit_limit} s after the stop ($2)"
  pid=""
}

# The end of a run, once the process was told to stop: it ends within the
# bound as the way says, and nothing of it is left.
finish_run() {
  wait_for_end "$name" "$stop"
  [[ $stop == ctrl-c ]] && exec 3>&-
  expected=0
  [[ $stop == display-lost ]] && expected=3
  [[ $stop == kill-runner ]] && expected=137
  ((status == expected)) ||
    fail "$name $(ended_how "$status") after the stop ($stop; expected: $(ended_how "$expected"))"
  check_nothing_left
  app_pid=""
  if [[ $stop == display-lost ]]; then
    grep -qE "gamehost: failed: the web engine's display ended: Xvfb \(pid $xvfb, display :[0-9]+\) (exited with status [0-9]+|was killed by signal SIG[A-Z]+ \([0-9]+\))" "$log" ||
      fail "no failure line naming the display server and how it ended"
    grep -q "gamehost: stopped after a failure" "$log" || fail "no \"gamehost: stopped after a failure\" line"
  elif [[ ($stop == early || $stop == at-start) && -n $servers ]]; then
    grep -qE "gamehost_servers: stopped|gamehost: stopped" "$log" || fail "no \"stopped\" line"
  else
    grep -q "gamehost: stopped" "$log" || fail "no \"gamehost: stopped\" line"
  fi
  # A stop before the page loads is acted on before the page is loaded. (At
  # its 3000th system call a process may be past its launch: the runner has
  # started the application, which loads its page.)
  if [[ $stop == early ]] && grep -qE "didFailProvisionalNavigation|页面加载完成" "$log"; then
    fail "the host went on to load its page after the stop"
  fi
  # Ctrl-C reaches the runner and the application at once: the runner leaves
  # the stop to the application.
  if [[ -n $servers && $stop == ctrl-c ]]; then
    grep -q "gamehost_servers: the terminal's SIGINT reached the application too" "$log" ||
      fail "the runner did not leave the stop to the application"
    ! grep -q "stopping the application (SIGTERM)" "$log" || fail "the runner signalled the application again"
  fi
  if [[ -n $servers ]]; then
    if [[ $stop == kill-runner ]]; then
      check_next_runner_removes_authorities
    else
      (($(authorities_installed) == 0)) ||
        fail "the runner left $(authorities_installed) test authorities in $work/device/TrustedRoots"
    fi
  fi
  if grep -qE "Sanitizer|runtime error:" "$log"; then
    fail "sanitizer report in the output"
  fi
}

# After the runner was killed: it left its five test authorities; a runner
# started next on the same device folder removes them (and installs its
# own), and removes its own when it is stopped.
check_next_runner_removes_authorities() {
  (($(authorities_installed) == 5)) ||
    fail "the killed runner left $(authorities_installed) test authorities, not its five"
  local first_log=$log
  log=$work/second-runner.log
  : >"$log"
  env HOME="$work/home" TMPDIR="$work/tmp" XDG_DATA_HOME="$work/home/data" \
    XDG_CACHE_HOME="$work/home/cache" XDG_CONFIG_HOME="$work/home/config" \
    "$servers" --app "$app" --bundle "$bundle" --container "$work/container" \
    --device "$work/device" >"$log" 2>&1 &
  pid=$!
  wait_for_line "gamehost_servers: test authorities installed" "the next runner installed its authorities"
  grep -q "gamehost_servers: removed 5 test authorities" "$log" ||
    fail "the next runner did not remove the five authorities the killed one left"
  (($(authorities_installed) == 5)) ||
    fail "with the next runner $(authorities_installed) test authorities are installed, not its five"
  find_child "$pid" gamehost "the next runner started gamehost"
  app_pid=$child
  wait_for_line "gamehost: running" "the next runner's gamehost launched"
  kill -TERM "$pid"
  wait_for_end "the next runner" SIGTERM
  ((status == 0)) || fail "the next runner $(ended_how "$status") after SIGTERM"
  (($(authorities_installed) == 0)) ||
    fail "the next runner left $(authorities_installed) test authorities"
  app_children=""
  check_nothing_left
  app_pid=""
  cat "$log" >>"$first_log"
  log=$first_log
}

# The signals besides the stop signals whose default action ends a process
# (POSIX's list, and Linux's SIGSTKFLT and SIGPWR), as kill -l names them (SIGPOLL as IO):
# none may end the application or its runner. The real-time signals are
# every one from the C library's SIGRTMIN (the kernel's first two are the
# C library's own) to SIGRTMAX but one: SIGRTMIN+8, which the launcher gives
# the web engine's collector to suspend its threads with (its handler's to
# take; it must not be sent). The faults' signals (SIGSEGV, SIGBUS, SIGILL,
# SIGFPE, SIGABRT, SIGTRAP, SIGSYS) are left out: they are sent by the
# kernel for a fault, and a fault ends the process.
ignored_signals=(PIPE USR1 USR2 ALRM VTALRM PROF IO XCPU XFSZ STKFLT PWR)
for ((offset = 0; offset <= $(kill -l RTMAX) - $(kill -l RTMIN); offset++)); do
  ((offset == 8)) || ignored_signals+=("RTMIN+$offset")
done

# The at-start way's tries, "N SIGNAL" each: the signal sent at the
# process's Nth system call.
at_start_tries=("1 TERM" "3 INT" "10 HUP" "30 QUIT" "100 TERM" "300 INT" "1000 HUP" "3000 QUIT")

# Empty folders for a launch.
fresh_folders() {
  rm -rf "$work/container" "$work/device" "$work/home" "$work/tmp"
  mkdir -p "$work/container" "$work/device" "$work/home" "$work/tmp"
}

# One launch and stop; fails (ending the script) unless it ended as it should.
run_once() {
  fresh_folders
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
  [[ $stop == slow-display ]] && environment+=(PATH="$work/slow-xvfb:$PATH")
  if [[ $stop == suspend ]]; then
    # The page of the test's own, which posts a message every 0.2 s.
    command=("${command[@]/--game-start-page=*/--game-start-page=http://127.0.0.1:$page_port/page.html}")
  fi
  app_children=""
  if [[ $stop == at-start ]]; then
    # Nothing of the application starts: there is nothing else to follow.
    local try call signal
    for try in "${at_start_tries[@]}"; do
      read -r call signal <<<"$try"
      fresh_folders
      echo "----- SIG$signal at its system call $call -----" >"$log"
      env "${environment[@]}" python3 "$work/at-start.py" "$call" "$signal" "${command[@]}" \
        >>"$log" 2>&1 &
      pid=$!
      app_pid=""
      finish_run
    done
    return
  fi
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
    group-*)
      # A process group of its own, led by the process (setsid execs in place).
      env "${environment[@]}" setsid "${command[@]}" >"$log" 2>&1 &
      pid=$!
      ;;
    suspend)
      # A process group of its own in this session (as a shell's job): its
      # parent, this script, is in another group of the session, so the group
      # is not orphaned and SIGTSTP suspends it.
      env "${environment[@]}" python3 -c 'import os, sys
os.setpgid(0, 0)
os.execvp(sys.argv[1], sys.argv[1:])' "${command[@]}" >"$log" 2>&1 &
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

  if [[ $stop == early ]]; then
    # Its first line: the page is far from loaded (the host is configuring,
    # or in its launch pause; the runner starting its stand-ins).
    wait_for_line "^${name}:" "its first line"
    kill -TERM "$stopped"
    [[ -n $servers ]] && app_pid=""
    finish_run
    return
  fi

  if [[ -n $servers ]]; then
    find_child "$stopped" gamehost "the runner started gamehost"
    app_pid=$child
  fi

  if [[ $stop == slow-display ]]; then
    # The slow server (the fake Xvfb, still asleep): the host waits for it.
    find_child "$app_pid" Xvfb "its web engine started its display server"
    xvfb=$child
    grep -qsF "$work/slow-xvfb/Xvfb" "/proc/$xvfb/cmdline" || fail "Xvfb (pid $xvfb) is not the slow one"
    remember_app_children
    kill -TERM "$stopped"
    finish_run
    return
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
  # them (or the test's own page) it loads.
  if [[ -n $servers || $stop == suspend ]]; then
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

  check_helpers_leave_stop_signals
  check_one_thread_takes_stop_signals
  remember_app_children
  case $stop in
    term) kill -TERM "$stopped" ;;
    hup) kill -HUP "$stopped" ;;
    quit) kill -QUIT "$stopped" ;;
    group-int) kill -INT -- "-$stopped" ;;
    group-hup) kill -HUP -- "-$stopped" ;;
    group-quit) kill -QUIT -- "-$stopped" ;;
    ctrl-c) printf '\003' >&3 ;;
    suspend)
      # Suspended as Ctrl-Z suspends a job (the host and its engine's
      # helpers), held until it is seen stopped, then resumed: it takes its
      # page's messages again, then stops.
      wait_for_line "uploadGameRoleInfo without role_id ignored" "the host took its page's message"
      kill -TSTP -- "-$stopped"
      deadline=$((SECONDS + exit_limit))
      until [[ $(awk '{ print $3 }' "/proc/$app_pid/stat" 2>/dev/null) == T ]]; do
        ((SECONDS < deadline)) || fail "gamehost was not suspended by SIGTSTP within ${exit_limit} s"
        sleep 0.1
      done
      taken=$(page_messages)
      kill -CONT -- "-$stopped"
      deadline=$((SECONDS + launch_limit))
      until (($(page_messages) >= taken + 3)); do
        fail_if_ended "after it was resumed"
        ((SECONDS < deadline)) || fail "the resumed host took no more page messages within ${launch_limit} s"
        sleep 0.1
      done
      kill -TERM "$stopped"
      ;;
    ignored)
      # Each signal of the table, to the process and to the application:
      # each takes it (once it is no longer pending, its handler has run, if
      # it has one) and goes on, and then stops on SIGTERM.
      local target signal number
      for signal in "${ignored_signals[@]}"; do
        number=$(kill -l "$signal") || fail "no signal $signal here"
        for target in "$stopped" ${servers:+"$app_pid"}; do
          kill -s "$signal" "$target"
          wait_signal_taken "$target" "$number"
          fail_if_ended "after SIG$signal"
          running "$app_pid" || fail "gamehost (pid $app_pid) ended after SIG$signal"
        done
      done
      kill -TERM "$stopped"
      ;;
    kill-runner)
      kill -KILL "$stopped"
      ;;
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
  finish_run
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
deadline=$((SECONDS + launch_limit))
until [[ -s $work/port ]]; do
  running "$port_holder" || fail "no closed port for the servers' address"
  ((SECONDS < deadline)) || fail "no closed port for the servers' address within ${launch_limit} s"
  sleep 0.1
done
port=$(<"$work/port")

# The at-start way's starter: runs the command traced (ptrace, as its
# parent), sends it the signal at its Nth system call (counted as it enters
# them; none has run yet at the first), lets it go, and exits as it ended
# (128 + the signal when killed by one). The command starts with SIGINT
# and SIGQUIT at their default (this background job ignores them) and dies
# with the starter.
if [[ $stop == at-start ]]; then
  cat >"$work/at-start.py" <<'STARTER'
import ctypes, os, signal, sys
call, sent, command = int(sys.argv[1]), signal.Signals["SIG" + sys.argv[2]], sys.argv[3:]
libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
libc.ptrace.restype = ctypes.c_long
TRACEME, SYSCALL, DETACH, SETOPTIONS = 0, 24, 17, 0x4200
TRACESYSGOOD, TRACEEXEC = 0x1, 0x10
PR_SET_PDEATHSIG = 1
pid = os.fork()
if pid == 0:
    for default in (signal.SIGINT, signal.SIGQUIT):
        signal.signal(default, signal.SIG_DFL)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
    if libc.ptrace(TRACEME, 0, None, None) != 0:
        os._exit(126)
    try:
        os.execvp(command[0], command)
    finally:
        os._exit(127)

def ended(status):
    code = 128 + os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status)
    sys.exit(code)

_, status = os.waitpid(pid, 0)  # stopped at its exec
if not os.WIFSTOPPED(status):
    print("at-start: the command could not be traced or run", file=sys.stderr)
    ended(status)
libc.ptrace(SETOPTIONS, pid, None, ctypes.c_void_p(TRACESYSGOOD | TRACEEXEC))
calls, entering, deliver = 0, True, 0
while calls < call:
    libc.ptrace(SYSCALL, pid, None, ctypes.c_void_p(deliver))
    deliver = 0
    _, status = os.waitpid(pid, 0)
    if not os.WIFSTOPPED(status):
        print(f"at-start: the command ended at its system call {calls}", file=sys.stderr)
        ended(status)
    stop = os.WSTOPSIG(status)
    if stop == signal.SIGTRAP | 0x80:
        calls += entering
        entering = not entering
    elif status >> 16 == 0:
        deliver = stop  # a signal of its own, passed on (an exec's event is not one)
os.kill(pid, sent)
libc.ptrace(DETACH, pid, None, ctypes.c_void_p(deliver))
_, status = os.waitpid(pid, 0)
ended(status)
STARTER
fi

# The slow display server: first on PATH, it sleeps, then runs the real one.
if [[ $stop == slow-display ]]; then
  real_xvfb=$(command -v Xvfb) || fail "no Xvfb on PATH"
  mkdir -p "$work/slow-xvfb"
  printf '#!/bin/bash\nsleep %s\nexec %q "$@"\n' "$slow_display" "$real_xvfb" >"$work/slow-xvfb/Xvfb"
  chmod +x "$work/slow-xvfb/Xvfb"
fi

# The page of the suspend way, served on 127.0.0.1: it posts a message the
# host takes (and logs: a role report without its fields) every 0.2 s.
if [[ $stop == suspend ]]; then
  cat >"$work/page.html" <<'PAGE'
<!DOCTYPE html><html><head><meta charset="utf-8"><title>page</title></head><body><script>
setInterval(function () {
  window.webkit.messageHandlers.eventComplete.postMessage(
      JSON.stringify({action: "uploadGameRoleInfo", data: {}}));
}, 200);
</script></body></html>
PAGE
  python3 -c 'import functools, http.server, os, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.log_message = lambda *args: None
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
with open(sys.argv[1] + "/page-port.part", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(sys.argv[1] + "/page-port.part", sys.argv[1] + "/page-port")
server.serve_forever()' "$work" </dev/null >/dev/null 2>&1 &
  page_server=$!
  deadline=$((SECONDS + launch_limit))
  until [[ -s $work/page-port ]]; do
    running "$page_server" || fail "no server for the test's page"
    ((SECONDS < deadline)) || fail "no server for the test's page within ${launch_limit} s"
    sleep 0.1
  done
  page_port=$(<"$work/page-port")
fi

for ((run = 1; run <= runs; run++)); do
  run_once
done
what="${servers:+gamehost_servers with }gamehost"
if [[ $stop == display-lost ]]; then
  echo "$what stopped and reported the failure when its display server ended, in each of $runs runs"
else
  echo "$what stopped cleanly ($stop) in each of $runs runs"
fi
