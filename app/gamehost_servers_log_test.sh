#!/usr/bin/env bash
# gamehost_servers logs what the application is run with and what it sends:
# the game start page it announces is the one the application loads (a
# --game-start-page among the arguments replaces the sample game page), and
# every request is logged as its stand-in decoded it, never as the raw bytes
# of a compressed body, also a request sent just before the application
# ends. The application here is a stand-in script that sends the platform
# API stand-in one gzip-compressed body (bash's /dev/tcp) and exits.
#
#   gamehost_servers_log_test.sh PATH/gamehost_servers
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

work=$(mktemp -d "${TMPDIR:-/tmp}/gamehost-servers-log.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/tmp" "$work/device"
printf 'not a scrambled body' | gzip -c >"$work/body.gz"

cat >"$work/app" <<SCRIPT
#!/bin/bash
# The application's stand-in: the platform API's address from its arguments,
# one compressed request, its answer read to the end, then exit.
for argument in "\$@"; do
  case \$argument in
    --platform-api-server=*) host=\${argument#*=http://} ;;
  esac
done
exec 3<>"/dev/tcp/\${host%%:*}/\${host##*:}" || exit 9
printf 'POST /sdkapicoupon2/login/dologin HTTP/1.1\r\nHost: %s\r\nContent-Type: text/html\r\nContent-Length: %d\r\nConnection: close\r\n\r\n' \
  "\$host" "\$(stat -c %s "$work/body.gz")" >&3
cat "$work/body.gz" >&3
cat <&3 >/dev/null
exit 0
SCRIPT
chmod +x "$work/app"

# name | arguments after the runner's own | text the announcement holds
cases=(
  "no start page given||game start page http://127.0.0.1:[0-9]*/index.html (the sample game page)"
  "a start page given|--game-start-page http://127.0.0.1:9/mine.html|game start page http://127.0.0.1:9/mine.html (from the arguments"
  "two start pages given|--game-start-page=http://127.0.0.1:9/a.html --game-start-page=http://127.0.0.1:9/b.html|game start page http://127.0.0.1:9/b.html (from the arguments"
)
failures=0
fail() {
  echo "FAIL: $1"
  cat -v "$work/out"
  failures=$((failures + 1))
}
for entry in "${cases[@]}"; do
  IFS='|' read -r name arguments announced <<<"$entry"
  # shellcheck disable=SC2086 # the arguments split at blanks
  HOME=$work/home TMPDIR=$work/tmp XDG_DATA_HOME=$work/home/data \
    XDG_CACHE_HOME=$work/home/cache XDG_CONFIG_HOME=$work/home/config \
    "$runner" --app "$work/app" --device "$work/device" $arguments >"$work/out" 2>&1
  status=$?
  if ((status != 0)); then
    fail "$name: gamehost_servers exited with status $status"
    continue
  fi
  grep -q "gamehost_servers: $announced" "$work/out" ||
    fail "$name: the announcement is not \"$announced\""
  grep -qF "gamehost_servers: platform API server got POST login/dologin (undecodable)" "$work/out" ||
    fail "$name: the compressed request is not logged as decoded"
  if LC_ALL=C grep -q $'\x1f\x8b' "$work/out"; then
    fail "$name: the log holds the raw compressed body"
  fi
done
((failures == 0)) && echo "gamehost_servers announced the start page in use and logged the request decoded"
((failures == 0))
