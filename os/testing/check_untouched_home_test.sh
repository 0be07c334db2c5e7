#!/usr/bin/env bash
# The check of the tests' temporary folder (CheckUntouchedHome.cmake): the
# temporary home of a test process that was killed is removed, not failed
# (its own entry reports the kill), while anything else left, and the home
# of a process still running, fails the check.
#
#   check_untouched_home_test.sh <CheckUntouchedHome.cmake> <scratch folder>
set -euo pipefail
check=$1
folder=$2
rm -rf "$folder"
mkdir -p "$folder"
trap 'rm -rf "$folder"' EXIT

run_check() { cmake -DMODE=check -DFOLDER="$folder" -P "$check" >"$folder.log" 2>&1; }
fail() {
  echo "check_untouched_home_test: $*" >&2
  cat "$folder.log" >&2
  exit 1
}

# A process that has ended: its pid names no running process any more.
dead=$(sh -c 'echo $$')
while [[ -e /proc/$dead ]]; do dead=$(sh -c 'echo $$'); done
mkdir -p "$folder/gamehost-test-$dead-AbCdEf/home"
run_check || fail "a killed process's home failed the check"
[[ ! -e $folder/gamehost-test-$dead-AbCdEf ]] || fail "a killed process's home was left"
grep -q "was killed" "$folder.log" || fail "the removed home was not named"

# The home of a running process (this one) is still a failure.
mkdir -p "$folder/gamehost-test-$$-AbCdEf"
! run_check || fail "a running process's home passed the check"
rmdir "$folder/gamehost-test-$$-AbCdEf"

# So is any other file.
touch "$folder/left-behind"
! run_check || fail "a file left behind passed the check"
rm "$folder/left-behind"

run_check || fail "an empty folder failed the check"
rm -f "$folder.log"
