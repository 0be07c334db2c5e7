#!/usr/bin/env bash
# gamehost_servers answers with the application's end: its exit status when
# it exited, and a failure naming the signal when a signal killed it (a
# stopped application exits by itself, with status 0). The application here
# is a stand-in script that ends as each case says. (It starts with the stop
# signals blocked, as the runner starts every application: the one killed by
# SIGTERM unblocks it first.)
#
#   gamehost_servers_status_test.sh PATH/gamehost_servers
#
# HOME, TMPDIR and the XDG folders point into the test's own temporary
# folder, which is removed at the end; the stand-ins' authorities go to its
# device folder.
set -uo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 PATH/gamehost_servers" >&2
  exit 2
fi
runner=$1

work=$(mktemp -d "${TMPDIR:-/tmp}/gamehost-servers-status.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/tmp" "$work/device"

# name | what the application does | expected status | expected text in the output ("" none)
cases=(
  "exits 0|exit 0|0|"
  "exits 3|exit 3|3|"
  "killed by SIGTERM|exec python3 -c 'import os, signal; signal.pthread_sigmask(signal.SIG_UNBLOCK, [signal.SIGTERM]); os.kill(os.getpid(), signal.SIGTERM)'|143|was killed by signal SIGTERM (15)"
  "killed by SIGKILL|kill -KILL \$\$|137|was killed by signal SIGKILL (9)"
)
failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name action expected text <<<"$entry"
  app=$work/app
  printf '#!/bin/bash\n%s\n' "$action" >"$app"
  chmod +x "$app"
  HOME=$work/home TMPDIR=$work/tmp XDG_DATA_HOME=$work/home/data \
    XDG_CACHE_HOME=$work/home/cache XDG_CONFIG_HOME=$work/home/config \
    "$runner" --app "$app" --device "$work/device" >"$work/out" 2>&1
  status=$?
  if ((status != expected)); then
    echo "FAIL: application $name: gamehost_servers exited with status $status, expected $expected"
    cat "$work/out"
    failures=$((failures + 1))
  elif [[ -n $text ]] && ! grep -qF "$text" "$work/out"; then
    echo "FAIL: application $name: no \"$text\" in the output"
    cat "$work/out"
    failures=$((failures + 1))
  fi
done
((failures == 0)) && echo "gamehost_servers answered every application's end"
((failures == 0))
