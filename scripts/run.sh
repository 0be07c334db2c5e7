#!/usr/bin/env bash
# Builds what is missing and runs the game host headless against local
# stand-ins of its servers (channel SDK server, channel game server, platform
# API server, security RPC gateway, the game's start page, and the payment
# SDK's cashier gateway, log gateway and H5 cashier pages, and the wallet
# application), all on 127.0.0.1.
#
#   scripts/run.sh
#       Plays the whole road once (app/road_player.cpp): the application runs
#       in-process with its own assembled bundle and configuration, on the
#       manual clock, its web views on the web engine (WebKitGTK under an Xvfb
#       of its own); the game page is the sample game page, whose buttons the
#       player taps by script, and os/testing's taps play the player on the
#       native screens: launch, login with real name and notice, role
#       report, pays by wallet, by platform currency with a coupon, by H5 page
#       and a cancelled wallet, logout. It writes the bridge log, each
#       stand-in's request log (decoded), a numbered PNG of every screen
#       passed and the application's log into a new folder in $RUN_DIR
#       (default build/run). It prints each step's start and end, the folder,
#       and last a line saying it passed, or which step failed (exit status
#       1). It builds the gamehost executable and its runner too, for a
#       --serve after it.
#
#   scripts/run.sh --serve [application arguments, e.g. --device DIR]
#       Runs the real application (the gamehost executable) against the
#       stand-ins until stopped with Ctrl-C (or SIGTERM, SIGHUP, Ctrl-\);
#       the stand-ins log
#       every request. The application runs the sample game page in its web
#       engine, headless: no window a person can play in. The payment stand-ins' test authorities are installed
#       in the application's device folder while it runs, as a profile would
#       install them. The application's container lives in
#       $RUN_DIR/container, so each run keeps its settings.
#
#   scripts/run.sh --check
#       What users run, checked (CI's Release stage): builds the gamehost
#       executable, its runner and the road player in this same build, runs
#       app/gamehost_exit_test.sh against that gamehost, alone and under the
#       runner as --serve starts it (it must end cleanly and leave nothing:
#       on SIGTERM, SIGHUP and SIGQUIT; on SIGINT, SIGHUP and SIGQUIT to its
#       process group, as a terminal sends them, SIGINT ten times; on Ctrl-C
#       typed on a pseudo-terminal; on SIGTERM before its page loads and
#       while its display server starts slowly, at once; the runner killed,
#       whose authorities the next runner removes; suspended and resumed; a
#       stop signal at its first system calls; every other signal whose
#       default action ends a process, SIGUSR1, SIGUSR2, SIGALRM..., which
#       change nothing), those at once, each with folders of its own, and
#       app/run_script_test.sh (this script passing a stop on, and a closed
#       standard output), then plays the road once as above. Fails at the
#       first that fails.
#
# What this script says (what it is doing) goes to standard error; the
# output of the build to $BUILD_DIR/build.log (default build/run), whose end
# it shows when the build fails; standard output is the program's. A stop
# signal during the set-up or the build is passed on to them
# (scripts/pass-stops.sh): nothing is left running. CMAKE_BUILD_PARALLEL_LEVEL
# sets the build's jobs (default: one a core).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh
# A stop signal (Ctrl-C, SIGTERM, SIGHUP, Ctrl-\) while the packages are
# checked or the build runs is passed on to them: nothing is left running.
source scripts/pass-stops.sh

SERVE=0
CHECK=0
if [[ "${1:-}" == "--serve" ]]; then
  SERVE=1
  shift
elif [[ "${1:-}" == "--check" && $# -eq 1 ]]; then
  CHECK=1
  shift
elif [[ $# -gt 0 ]]; then
  echo "usage: scripts/run.sh [--serve [application arguments] | --check]" >&2
  exit 2
fi

# What this script says goes to standard error, and what the build prints to
# a log file: standard output is the program's alone (a closed one, as
# `run.sh --serve | head -1` leaves, ends nothing before the program). A
# closed standard error (`run.sh --serve 2>&1 | head -1`) ends nothing
# either: a write to a pipe whose reader has gone fails (SIGPIPE ignored, by
# this script and what it runs, as the programs ignore it themselves) and a
# line that cannot be written is dropped (so is bash's complaint about it,
# written to the same closed pipe).
trap '' PIPE
say() { echo "run.sh: $*" >&2 || :; }

say "checking the Debian packages the build needs (scripts/setup.sh)"
run_passing_stops bash scripts/setup.sh >&2

BUILD_DIR=${BUILD_DIR:-build/run}
RUN_DIR=${RUN_DIR:-$BUILD_DIR}
mkdir -p "$BUILD_DIR"
BUILD_LOG=$BUILD_DIR/build.log
: >"$BUILD_LOG"

# Runs cmake with its output in the build log; on failure shows the log's
# end and names it.
cmake_step() {
  if ! run_passing_stops --own-session cmake "$@" >>"$BUILD_LOG" 2>&1; then
    say "cmake failed; the end of its output ($BUILD_LOG):"
    tail -n 40 "$BUILD_LOG" >&2 || :
    exit 1
  fi
}

say "configuring $BUILD_DIR (RelWithDebInfo; output in $BUILD_LOG)"
# GH_UNITY: sources compiled a few to a unit (cmake/Modules.cmake), about half
# the time of a cold build.
cmake_step -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGH_BUILD_TESTS=OFF -DGH_UNITY=ON

# Builds the targets (CMAKE_BUILD_PARALLEL_LEVEL jobs at once, else one a core).
build() {
  say "building $* (a first build takes several minutes; output in $BUILD_LOG)"
  cmake_step --build "$BUILD_DIR" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "$@"
}

if [[ $CHECK -eq 1 ]]; then
  build gamehost gamehost_servers gamehost_road gamehost_bundle
  # Each way of stopping in a job of its own; a job's output is shown when it fails.
  # Each in a session of its own, so that a stop meanwhile is passed on to
  # it and all it started, and waited for (scripts/pass-stops.sh).
  jobs_run=()
  check_job() {
    local name=$1
    shift
    start_passing_stops --own-session "$@" >"$BUILD_DIR/exit-check-$name.log" 2>&1
    jobs_run+=("$started_pid|$name")
  }
  exit_check() {
    local name=$1
    shift
    check_job "$name" bash app/gamehost_exit_test.sh "$@" "$BUILD_DIR/app/gamehost" \
      "$BUILD_DIR/app/GameHost.app"
  }
  servers=$BUILD_DIR/app/gamehost_servers
  exit_check term --stop term
  exit_check group-int --stop group-int --runs 10
  # The other ways, alone and under the runner (the runner stopped).
  for how in group-hup group-quit hup quit ctrl-c early at-start ignored slow-display; do
    exit_check "$how" --stop "$how"
    exit_check "servers-$how" --servers "$servers" --stop "$how"
  done
  exit_check servers-group-int --servers "$servers" --stop group-int --runs 10
  exit_check servers-kill-runner --servers "$servers" --stop kill-runner
  exit_check suspend --stop suspend
  # This script itself: a stop during its set-up or configure, and a closed
  # standard output (--serve | head -1) or standard error (2>&1 | head -1)
  # with this build's runner.
  check_job run-script bash app/run_script_test.sh --case setup --case configure \
    --case closed-pipe --case closed-both . "$BUILD_DIR/app"
  exit_failed=0
  for entry in "${jobs_run[@]}"; do
    IFS='|' read -r job name <<<"$entry"
    if wait_passing_stops "$job"; then
      tail -n 1 "$BUILD_DIR/exit-check-$name.log"
    else
      echo "exit check $name failed:" >&2
      cat "$BUILD_DIR/exit-check-$name.log" >&2
      exit_failed=1
    fi
  done
  ((exit_failed == 0)) || exit 1
  # The road, its output checked against its status (its last line).
  exec bash app/road_end_test.sh "$BUILD_DIR/app/gamehost_road" --bundle "$BUILD_DIR/app/GameHost.app" \
    --out "$RUN_DIR"
fi

if [[ $SERVE -eq 0 ]]; then
  # The road, and the application and its runner with it (for a --serve after it).
  build gamehost_road gamehost gamehost_servers gamehost_bundle
  say "playing the road"
  exec "$BUILD_DIR/app/gamehost_road" --bundle "$BUILD_DIR/app/GameHost.app" --out "$RUN_DIR"
fi

build gamehost gamehost_servers gamehost_bundle
mkdir -p "$RUN_DIR/container"
say "starting the stand-ins and the application (stop with Ctrl-C)"

exec "$BUILD_DIR/app/gamehost_servers" \
  --app "$BUILD_DIR/app/gamehost" \
  --bundle "$BUILD_DIR/app/GameHost.app" \
  --container "$RUN_DIR/container" \
  "$@"
