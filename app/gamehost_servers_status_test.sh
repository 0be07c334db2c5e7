#!/usr/bin/env bash
# gamehost_servers answers with the application's end: its exit status when
# it exited, and a failure naming the signal when a signal killed it (a
# stopped application exits by itself, with status 0). The application here
# is a stand-in script that ends as each case says. (It starts with the stop
# signals blocked, as the runner starts every application: the one killed by
# SIGTERM unblocks it first.)
#
#   gamehost_servers_status_test.sh [--stops] PATH/gamehost_servers
#
# --stops: instead, the runner is stopped while the application runs (see
# stop_cases below).
#
# It also refuses a device folder it cannot write in, or whose trusted
# authorities another user could change, saying which and why, and leaves
# nothing in it.
#
# HOME, TMPDIR and the XDG folders point into the test's own temporary
# folder, which is removed at the end; the stand-ins' authorities go to its
# device folder.
set -uo pipefail

stops=0
if [[ ${1:-} == --stops ]]; then
  stops=1
  shift
fi
if [[ $# -ne 1 ]]; then
  echo "usage: $0 [--stops] PATH/gamehost_servers" >&2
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
# The runner stopped (SIGTERM) while the application runs: the application
# gets SIGTERM, and the runner sends SIGKILL only to one that stalls while it
# stops (uses no CPU time for 60 s), never to one still busy ending (as a
# sanitizer build's leak check at exit is, for minutes on a busy machine).
# The application says when it waits for the stop (a file), then, on SIGTERM,
# works for 75 s and exits 0, or sleeps and never ends. Both at once.
# name | what the application does on SIGTERM | expected status | text expected ("" none) | text not expected
stop_cases=(
  "busy ending|end = time.monotonic() + 75
while time.monotonic() < end: pass
sys.exit(0)|0||killing it"
  "stalled|while True: time.sleep(3600)|137|made no progress for 60 s; killing it|"
)
stop_case() {
  local index=$1 name action expected text absent
  IFS='|' read -r -d '' name action expected text absent <<<"${stop_cases[index]}"
  absent=${absent%$'\n'}
  local case_work=$work/stop-$index
  mkdir -p "$case_work/home" "$case_work/tmp" "$case_work/device"
  local app=$case_work/app
  {
    printf '#!/usr/bin/env python3\nimport os, signal, sys, time\n'
    printf 'signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGTERM])\n'
    printf 'open("%s", "w").close()\n' "$case_work/ready"
    printf 'signal.sigwait([signal.SIGTERM])\n%s\n' "$action"
  } >"$app"
  chmod +x "$app"
  HOME=$case_work/home TMPDIR=$case_work/tmp XDG_DATA_HOME=$case_work/home/data \
    XDG_CACHE_HOME=$case_work/home/cache XDG_CONFIG_HOME=$case_work/home/config \
    "$runner" --app "$app" --device "$case_work/device" >"$case_work/out" 2>&1 &
  local runner_pid=$! deadline=$((SECONDS + 180))
  until [[ -e $case_work/ready ]]; do
    if ((SECONDS >= deadline)) || ! kill -0 "$runner_pid" 2>/dev/null; then
      kill -KILL "$runner_pid" 2>/dev/null
      echo "FAIL: application $name: it did not start within 180 s"
      cat "$case_work/out"
      return 1
    fi
    sleep 0.1
  done
  kill -TERM "$runner_pid"
  deadline=$((SECONDS + 400))
  while kill -0 "$runner_pid" 2>/dev/null; do
    if ((SECONDS >= deadline)); then
      kill -KILL "$runner_pid" 2>/dev/null
      echo "FAIL: application $name: gamehost_servers still running 400 s after SIGTERM"
      cat "$case_work/out"
      return 1
    fi
    sleep 0.2
  done
  wait "$runner_pid"
  local status=$?
  if ((status != expected)); then
    echo "FAIL: application $name: gamehost_servers exited with status $status after SIGTERM, expected $expected"
  elif [[ -n $text ]] && ! grep -qF "$text" "$case_work/out"; then
    echo "FAIL: application $name: no \"$text\" in the output"
  elif [[ -n $absent ]] && grep -qF "$absent" "$case_work/out"; then
    echo "FAIL: application $name: \"$absent\" in the output"
  else
    return 0
  fi
  cat "$case_work/out"
  return 1
}
if ((stops == 1)); then
  started=()
  for index in "${!stop_cases[@]}"; do
    stop_case "$index" >"$work/stop-$index.result" 2>&1 &
    started+=($!)
  done
  failures=0
  for index in "${!stop_cases[@]}"; do
    if ! wait "${started[index]}"; then
      cat "$work/stop-$index.result"
      failures=$((failures + 1))
    fi
  done
  ((failures == 0)) && echo "gamehost_servers waited for the busy application and killed the stalled one"
  exit $((failures == 0 ? 0 : 1))
fi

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

# A device folder the runner cannot write in (the stand-ins' authorities go
# there), or whose trusted authorities another user could change: refused
# before anything starts, with status 1, naming the folder and the reason,
# and leaving nothing in it (no ledger of authorities, no authority). Root
# writes in a folder whatever its mode says, so for root the read-only
# folder is a read-only mount in a mount namespace of the runner's own; a
# full one is a small file system (tmpfs) filled up, in a mount namespace
# too (root only), whose files are listed before it goes.
# name | the device folder | the reason expected
device_cases=(
  "read-only|read-only|Read-only file system"
  "a file|file|Not a directory"
  "full|full|No space left on device"
  "trusted roots writable by the group|group-writable|/TrustedRoots is writable by its group (mode 0775)"
  "trusted roots of another user|other-owner|/TrustedRoots is owned by uid 65534, not by this user (uid 0)"
)
# What a device folder holds of the runner's, one "left behind: PATH" a line.
left_behind='for f in "$1"/StandInAuthorities/* "$1"/TrustedRoots/*; do
  [ -e "$f" ] && echo "left behind: $f"; done'
for entry in "${device_cases[@]}"; do
  IFS='|' read -r name kind reason <<<"$entry"
  device=$work/device-$kind
  command=("$runner" --app "$work/app" --device "$device")
  case $kind in
    read-only)
      mkdir -p "$device"
      if ((EUID == 0)); then
        command=(unshare --mount sh -c 'mount --bind "$1" "$1" &&
          mount -o remount,ro,bind "$1" && shift && exec "$@"' sh "$device" "${command[@]}")
      else
        chmod a-w "$device"
        reason="Permission denied"
      fi
      ;;
    file) : >"$device" ;;
    full)
      ((EUID == 0)) || continue
      mkdir -p "$device"
      command=(unshare --mount sh -c 'mount -t tmpfs -o size=64k,mode=0755 gamehost-test "$1" || exit 99
        dd if=/dev/zero of="$1/filling" bs=4096 >/dev/null 2>&1
        device=$1; shift; "$@"; status=$?; rm -f "$device/filling"
        set -- "$device"; '"$left_behind"'; exit $status' sh "$device" "${command[@]}")
      ;;
    group-writable)
      mkdir -p "$device/TrustedRoots"
      chmod 0775 "$device/TrustedRoots"
      ;;
    other-owner)
      ((EUID == 0)) || continue
      mkdir -p "$device/TrustedRoots"
      chown 65534 "$device/TrustedRoots"
      ;;
  esac
  printf '#!/bin/bash\nexit 0\n' >"$work/app"
  chmod +x "$work/app"
  HOME=$work/home TMPDIR=$work/tmp XDG_DATA_HOME=$work/home/data \
    XDG_CACHE_HOME=$work/home/cache XDG_CONFIG_HOME=$work/home/config \
    "${command[@]}" >"$work/out" 2>&1
  status=$?
  [[ -d $device ]] && sh -c "$left_behind" sh "$device" >>"$work/out"
  expected="gamehost_servers: cannot install the stand-ins' test authorities in the device folder $device, "
  if ((status != 1)); then
    echo "FAIL: device folder $name: gamehost_servers exited with status $status, expected 1"
  elif ! grep -qF "$expected" "$work/out" || ! grep -qF "$reason" "$work/out"; then
    echo "FAIL: device folder $name: no \"$expected...: ...$reason\" in the output"
  elif grep -q "^left behind: " "$work/out"; then
    echo "FAIL: device folder $name: the refused start left files behind"
  else
    continue
  fi
  cat "$work/out"
  failures=$((failures + 1))
done
((failures == 0)) && echo "gamehost_servers answered every application's end and refused the device folders"
((failures == 0))
