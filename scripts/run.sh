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
#       (default build/run), prints that folder last, and exits non-zero
#       naming the step that failed.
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
#       whose authorities the next runner removes; suspended and resumed),
#       those at once, each with folders of its own, then plays the road once
#       as above. Fails at the first that fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh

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

bash scripts/setup.sh

BUILD_DIR=${BUILD_DIR:-build/run}
# GH_UNITY: sources compiled a few to a unit (cmake/Modules.cmake), about half
# the time of a cold build.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGH_BUILD_TESTS=OFF -DGH_UNITY=ON >/dev/null
RUN_DIR=${RUN_DIR:-$BUILD_DIR}

if [[ $CHECK -eq 1 ]]; then
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target gamehost gamehost_servers gamehost_road \
    gamehost_bundle
  # Each way of stopping in a job of its own; a job's output is shown when it fails.
  jobs_run=()
  exit_check() {
    local name=$1
    shift
    bash app/gamehost_exit_test.sh "$@" "$BUILD_DIR/app/gamehost" "$BUILD_DIR/app/GameHost.app" \
      >"$BUILD_DIR/exit-check-$name.log" 2>&1 &
    jobs_run+=("$!|$name")
  }
  servers=$BUILD_DIR/app/gamehost_servers
  exit_check term --stop term
  exit_check group-int --stop group-int --runs 10
  # The other ways, alone and under the runner (the runner stopped).
  for how in group-hup group-quit hup quit ctrl-c early slow-display; do
    exit_check "$how" --stop "$how"
    exit_check "servers-$how" --servers "$servers" --stop "$how"
  done
  exit_check servers-group-int --servers "$servers" --stop group-int --runs 10
  exit_check servers-kill-runner --servers "$servers" --stop kill-runner
  exit_check suspend --stop suspend
  exit_failed=0
  for entry in "${jobs_run[@]}"; do
    IFS='|' read -r job name <<<"$entry"
    if wait "$job"; then
      tail -n 1 "$BUILD_DIR/exit-check-$name.log"
    else
      echo "exit check $name failed:" >&2
      cat "$BUILD_DIR/exit-check-$name.log" >&2
      exit_failed=1
    fi
  done
  ((exit_failed == 0)) || exit 1
  exec "$BUILD_DIR/app/gamehost_road" --bundle "$BUILD_DIR/app/GameHost.app" --out "$RUN_DIR"
fi

if [[ $SERVE -eq 0 ]]; then
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target gamehost_road gamehost_bundle
  exec "$BUILD_DIR/app/gamehost_road" --bundle "$BUILD_DIR/app/GameHost.app" --out "$RUN_DIR"
fi

cmake --build "$BUILD_DIR" -j "$(nproc)" --target gamehost gamehost_servers gamehost_bundle
mkdir -p "$RUN_DIR/container"

exec "$BUILD_DIR/app/gamehost_servers" \
  --app "$BUILD_DIR/app/gamehost" \
  --bundle "$BUILD_DIR/app/GameHost.app" \
  --container "$RUN_DIR/container" \
  "$@"
