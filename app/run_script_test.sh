#!/usr/bin/env bash
# scripts/run.sh stops with what it started, and a closed standard output
# or standard error ends nothing before the program it runs.
#
#   run_script_test.sh [--case NAME]... SOURCE_DIR [APP_DIR]
#
# The cases (each --case one of them; default: setup, configure, check-stop
# and group-race):
#   setup        SIGTERM to run.sh while scripts/setup.sh installs a missing
#                package: run.sh ends by the signal at once, and nothing it
#                started is left running (the installer neither);
#   configure    SIGTERM to run.sh while cmake configures: the same, the
#                configure's own child processes included;
#   check-stop   SIGTERM to `run.sh --check` while its exit checks run (a
#                build's app folder of stand-ins that say they started and
#                wait): run.sh passes the stop on to every check and all
#                they started, ends by the signal, and nothing is left;
#   group-race   scripts/pass-stops.sh's look for a process group's members
#                in /proc, twenty times while processes start and end around
#                it: it says nothing (a process that ends between the list
#                and the read of its stat is simply gone);
#   closed-pipe  `run.sh --serve | head -1` with a build that prints many
#                lines: nothing of the build reaches standard output (head
#                gets none of it), the runner starts the application (its
#                launch line), and SIGTERM to it then stops everything with
#                status 0. Needs APP_DIR, a build's app folder (its
#                gamehost, gamehost_servers and GameHost.app);
#   closed-both  `run.sh --serve 2>&1 | head -1`: head takes run.sh's first
#                line and ends, so every later line of run.sh, the runner and
#                the application meets a closed pipe; none of them ends by
#                it: the application starts (its display server), and
#                SIGTERM then stops everything with status 0, the stand-ins'
#                authorities removed. Needs APP_DIR.
#
# The package tools and cmake are stand-ins first on PATH (nothing is
# installed or built): dpkg-query answers every package installed (in the
# setup case all but one), apt-get and cmake write that they started and
# wait (with a child of their own, as a configure has), or, in the
# closed-pipe case, cmake prints 200 lines and succeeds. Every process
# run.sh starts inherits a variable of the test's own in its environment,
# so "nothing left" means no running process carries it once run.sh has
# ended, whatever session or group it moved to. HOME, TMPDIR and the XDG folders point
# into the test's own temporary folder, removed at the end.
set -uo pipefail
source "$(dirname "$0")/process_waits.sh"

cases=()
while [[ ${1:-} == --case ]]; do
  cases+=("${2:-}")
  shift 2 || break
done
((${#cases[@]})) || cases=(setup configure check-stop group-race)
if [[ $# -lt 1 ]]; then
  echo "usage: $0 [--case setup|configure|check-stop|group-race|closed-pipe|closed-both]..." \
    "SOURCE_DIR [APP_DIR]" >&2
  exit 2
fi
source_dir=$1
app_dir=${2:-}

stop_limit=30     # seconds from SIGTERM until run.sh and all it started must have ended
launch_limit=180  # seconds until the application's launch line (a sanitizer build, loaded)

work=$(mktemp -d "${TMPDIR:-/tmp}/run-script.XXXXXX") || exit 1
pid=""
head_pid=""
mark="RUN_SCRIPT_TEST=$work"
cleanup() {
  local left
  for left in $(marked_processes | cut -d' ' -f1); do kill -KILL "$left" 2>/dev/null; done
  [[ -n $head_pid ]] && kill "$head_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

current=""
fail() {
  echo "FAIL ($current): $*"
  echo "----- run.sh's standard error -----"
  cat "$work/err" 2>/dev/null
  exit 1
}

# The running processes that carry the test's variable ("pid name" a line;
# an ended process nobody reaped, a zombie, has no environment left).
marked_processes() {
  local environ process name
  for environ in $(grep -lzsxF "$mark" /proc/[0-9]*/environ); do
    process=${environ//[^0-9]/}
    { name=$(<"/proc/$process/comm"); } 2>/dev/null || continue
    echo "$process $name"
  done
}

# Waits (bounded) until a file exists; fails if run.sh ended before.
wait_for_file() {
  local deadline=$((SECONDS + launch_limit))
  until [[ -e $1 ]]; do
    running "$pid" || fail "run.sh ended before $2"
    ((SECONDS < deadline)) || fail "$2: not within ${launch_limit} s"
    sleep 0.1
  done
}

# After the stop: run.sh ends within the bound as expected, then nothing it
# started is left.
expect_end() {
  local expected=$1 deadline status left
  wait_for_child_end "$pid" "$stop_limit" "run.sh still running ${stop_limit} s after SIGTERM"
  ((status == expected)) || fail "run.sh ended with status $status after SIGTERM, expected $expected"
  deadline=$((SECONDS + stop_limit))
  while left=$(marked_processes) && [[ -n $left ]]; do
    ((SECONDS < deadline)) || fail "left running ${stop_limit} s after run.sh ended: ${left//$'\n'/, }"
    sleep 0.1
  done
}

# The stand-ins of the package tools and cmake for a case.
make_tools() {
  local bin=$work/bin
  rm -rf "$bin"
  mkdir -p "$bin"
  # dpkg-query -W -f='${Status}' PACKAGE (scripts/setup.sh's question).
  local missing=""
  [[ $1 == setup ]] && missing=stress-ng
  printf '#!/bin/bash\n[[ ${@: -1} == "%s" ]] && exit 1\nprintf "install ok installed"\n' \
    "$missing" >"$bin/dpkg-query"
  printf '#!/bin/bash\ntouch %q\nexec sleep 300\n' "$work/installing" >"$bin/apt-get"
  printf '#!/bin/bash\nexec "$@"\n' >"$bin/sudo"
  if [[ $1 == closed-* || $1 == check-stop ]]; then
    printf '#!/bin/bash\nfor ((i = 1; i <= 200; i++)); do echo "[$i/200] Building CXX object unit_$i.o"; done\n' \
      >"$bin/cmake"
  else
    printf '#!/bin/bash\ntouch %q\nsleep 300 &\nwait\n' "$work/configuring" >"$bin/cmake"
  fi
  chmod +x "$bin"/*
}

environment=("$mark" HOME="$work/home" TMPDIR="$work/tmp" XDG_DATA_HOME="$work/home/data"
  XDG_CACHE_HOME="$work/home/cache" XDG_CONFIG_HOME="$work/home/config"
  BUILD_DIR="$work/build" RUN_DIR="$work/run" PATH="$work/bin:$PATH")

for current in "${cases[@]}"; do
  rm -rf "$work/home" "$work/tmp" "$work/build" "$work/run" "$work/device" "$work/installing" \
    "$work/configuring" "$work/started"
  mkdir -p "$work/home" "$work/tmp" "$work/build" "$work/device"
  : >"$work/err"
  make_tools "$current"
  case $current in
    setup | configure)
      env "${environment[@]}" setsid bash "$source_dir/scripts/run.sh" >/dev/null 2>"$work/err" &
      pid=$!
      if [[ $current == setup ]]; then
        wait_for_file "$work/installing" "setup.sh installed the missing package"
      else
        wait_for_file "$work/configuring" "cmake configured"
      fi
      kill -TERM "$pid"
      expect_end 143
      ;;
    closed-pipe)
      [[ -n $app_dir ]] || fail "no APP_DIR"
      # The build folder's app folder is the given build's.
      ln -s "$(cd "$app_dir" && pwd)" "$work/build/app"
      rm -f "$work/pipe"
      mkfifo "$work/pipe"
      head -1 <"$work/pipe" >"$work/head-out" &
      head_pid=$!
      env "${environment[@]}" setsid bash "$source_dir/scripts/run.sh" --serve \
        --device "$work/device" >"$work/pipe" 2>"$work/err" &
      pid=$!
      deadline=$((SECONDS + launch_limit))
      until grep -qs "gamehost: running" "$work/err"; do
        running "$pid" || fail "run.sh ended before the application launched"
        ((SECONDS < deadline)) || fail "no launch line within ${launch_limit} s"
        sleep 0.1
      done
      kill -TERM "$pid"
      expect_end 0
      grep -q "gamehost: stopped" "$work/err" || fail "no \"gamehost: stopped\" line"
      wait "$head_pid"
      head_pid=""
      [[ ! -s $work/head-out ]] || fail "standard output got: $(<"$work/head-out")"
      grep -q "Building CXX object unit_200.o" "$work/build/build.log" ||
        fail "the build's output is not in its log"
      ;;
    check-stop)
      # The build's app folder: stand-ins of the programs the checks start,
      # each saying it started, then waiting.
      mkdir -p "$work/build/app/GameHost.app" "$work/started"
      for program in gamehost gamehost_servers gamehost_road; do
        printf '#!/bin/bash\ntouch %q/$$\nexec sleep 300\n' "$work/started" >"$work/build/app/$program"
        chmod +x "$work/build/app/$program"
      done
      env "${environment[@]}" setsid bash "$source_dir/scripts/run.sh" --check >/dev/null \
        2>"$work/err" &
      pid=$!
      # Several checks under way: their programs started.
      deadline=$((SECONDS + launch_limit))
      until started=("$work/started/"*) && [[ -e ${started[0]} ]] && ((${#started[@]} >= 3)); do
        running "$pid" || fail "run.sh ended before its exit checks started their programs"
        ((SECONDS < deadline)) || fail "the exit checks started no programs within ${launch_limit} s"
        sleep 0.1
      done
      kill -TERM "$pid"
      expect_end 143
      ;;
    group-race)
      # Processes that start and end all the time (carrying the mark), and
      # the look over /proc twenty times meanwhile.
      env "${environment[@]}" bash -c 'source "$1/scripts/pass-stops.sh"
        for ((churner = 0; churner < 4; churner++)); do
          while :; do /bin/true; done &
        done
        for ((i = 0; i < 20; i++)); do
          ! _group_runs 2147483647 || echo "a group nobody leads has a member"
        done
        kill $(jobs -p)' bash "$source_dir" >"$work/err" 2>&1
      [[ ! -s $work/err ]] || fail "the look over /proc said: $(head -n 3 "$work/err")"
      ;;
    closed-both)
      [[ -n $app_dir ]] || fail "no APP_DIR"
      ln -s "$(cd "$app_dir" && pwd)" "$work/build/app"
      rm -f "$work/pipe"
      mkfifo "$work/pipe"
      head -1 <"$work/pipe" >"$work/head-out" &
      head_pid=$!
      env "${environment[@]}" setsid bash "$source_dir/scripts/run.sh" --serve \
        --device "$work/device" >"$work/pipe" 2>&1 &
      pid=$!
      # head takes the first line and ends: from then on the pipe is closed.
      wait "$head_pid"
      head_pid=""
      [[ $(<"$work/head-out") == "run.sh: "* ]] || fail "head got: $(<"$work/head-out")"
      # The application, well into its launch: its web engine's display
      # server runs (it carries the mark too).
      deadline=$((SECONDS + launch_limit))
      until marked_processes | grep -q " Xvfb$"; do
        running "$pid" || fail "run.sh ended before the application started its display server"
        ((SECONDS < deadline)) || fail "no display server of the application within ${launch_limit} s"
        sleep 0.1
      done
      kill -TERM "$pid"
      expect_end 0
      left=("$work/device/TrustedRoots/"*)
      [[ ! -e ${left[0]} ]] || fail "the runner left its test authorities: ${left[*]}"
      ;;
    *) fail "no such case" ;;
  esac
done
echo "run.sh passed its stop on, and a closed standard output or error ended nothing (${cases[*]})"
