#!/usr/bin/env bash
# Builds what is missing and runs the game host headless against local
# stand-ins of its servers (channel SDK server, channel game server, platform
# API server, security RPC gateway, the game's start page, and the payment
# SDK's cashier gateway, log gateway and H5 cashier pages), all on 127.0.0.1.
# The payment stand-ins' test authorities are installed in the application's
# device folder while it runs, as a profile would install them. The
# application runs and logs until stopped with Ctrl-C (or SIGTERM).
#
#   scripts/run.sh [application arguments, e.g. --device DIR]
#
# The application's container lives in $RUN_DIR/container (default
# build/run/container), so each run keeps its settings.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh

bash scripts/setup.sh

BUILD_DIR=${BUILD_DIR:-build/run}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGH_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target gamehost gamehost_servers gamehost_bundle

RUN_DIR=${RUN_DIR:-$BUILD_DIR}
mkdir -p "$RUN_DIR/container"

exec "$BUILD_DIR/app/gamehost_servers" \
  --app "$BUILD_DIR/app/gamehost" \
  --bundle "$BUILD_DIR/app/GameHost.app" \
  --container "$RUN_DIR/container" \
  "$@"
