#!/usr/bin/env bash
# The road says how it ended, as its exit status does: every step it starts
# ("gamehost_road: NAME ...") it ends ("gamehost_road: NAME ok") but the one
# that failed, and its last line is "gamehost_road: passed (every step ok)"
# for status 0, or names the failed step for status 1.
#
#   road_end_test.sh PATH/gamehost_road [ROAD ARGUMENTS...]
#
# Plays the road with the arguments; its output is shown as it comes.
set -uo pipefail
if [[ $# -lt 1 ]]; then
  echo "usage: $0 PATH/gamehost_road [road arguments]" >&2
  exit 2
fi
# The output is kept in memory, not in a file: a road ended at CTest's
# time-out leaves nothing behind. It is shown on standard output (fd 3, the
# script's own) as it comes, written through that descriptor itself: a
# path to it (tee /dev/fd/3) would open a file anew, emptying what came
# before in it (run.sh --check > log lost its exit checks' lines) and
# writing at an offset of its own.
exec 3>&1
captured=$("$@" | while IFS= read -r line || [[ -n $line ]]; do
  printf '%s\n' "$line" >&3
  printf '%s\n' "$line"
done)
status=$?  # the road's (pipefail; the copying loop ends well)
exec 3>&-

fail() {
  echo "FAIL: $*"
  exit 1
}
last=$(tail -n 1 <<<"$captured")
started=$(sed -n 's/^gamehost_road: \(.*\) \.\.\.$/\1/p' <<<"$captured")
ended=$(sed -n 's/^gamehost_road: \(.*\) ok$/\1/p' <<<"$captured")
case $status in
  0)
    [[ $last == "gamehost_road: passed (every step ok)" ]] ||
      fail "status 0, but the last line is: $last"
    [[ -n $started && $started == "$ended" ]] ||
      fail "the steps started and those ended differ: ${started//$'\n'/ } / ${ended//$'\n'/ }"
    ;;
  1)
    failed=$(tail -n 1 <<<"$started")
    [[ $last == "gamehost_road: failed at step \"$failed\"" ]] ||
      fail "status 1 after step $failed started, but the last line is: $last"
    [[ $(head -n -1 <<<"$started") == "$ended" ]] ||
      fail "the steps before \"$failed\" did not all end"
    exit 1
    ;;
  *) fail "the road ended with status $status; its last line: $last" ;;
esac
