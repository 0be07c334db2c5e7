#!/usr/bin/env bash
# The command lines docs/game-page.md gives for building and running the
# scripted run of a game page work as written: the guide's block of three
# lines under "### A scripted run" (the one that starts with the configure
# line).
#   - the configure line is the one scripts/test.sh runs (with its build
#     folder build/test); it is not run again here, since it would configure
#     the build folder this test runs in;
#   - the build line is run against the build folder this test runs in (its
#     target is there and already built, so nothing is built again, unless
#     a source changed since; the compiler cache is off for it);
#   - the run line is run from the source folder with no variable but PATH,
#     HOME and TMPDIR, as in a fresh shell (no GH_SOURCE_DIR, GH_BINARY_DIR or
#     sanitizer options): it must exit 0 having run and passed the tests its
#     filter names.
# "build/test" in the lines stands for the build folder this test runs in.
#
#   game_page_guide_test.sh SOURCE_DIR BINARY_DIR
set -uo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 SOURCE_DIR BINARY_DIR" >&2
  exit 2
fi
source_dir=$1
binary_dir=$2
guide=$source_dir/docs/game-page.md

# The lines of the first fenced block after "### A scripted run" that starts
# with "cmake -S".
mapfile -t lines < <(awk '
  /^### A scripted run/ { section = 1; next }
  section && /^#/ { exit }
  section && /^```/ { if (inside) { if (wanted) exit; inside = 0; next } inside = 1; first = 1; next }
  section && inside && first { first = 0; wanted = ($0 ~ /^cmake -S /) }
  section && inside && wanted { print }
' "$guide")
if [[ ${#lines[@]} -ne 3 ]]; then
  echo "FAIL: the guide's block of build and run lines has ${#lines[@]} lines, not 3:"
  printf '  %s\n' "${lines[@]}"
  exit 1
fi
configure=${lines[0]}
build=${lines[1]}
run=${lines[2]}
failures=0

# The configure line: scripts/test.sh's, its continuation lines joined.
expected=$(awk '
  /^cmake -S / { joining = 1 }
  joining { line = $0; sub(/[ \t]*\\$/, "", line); sub(/^[ \t]+/, "", line);
            text = text (text == "" ? "" : " ") line; if ($0 !~ /\\$/) exit }
  END { print text }
' "$source_dir/scripts/test.sh")
expected=${expected//\"\$BUILD_DIR\"/build/test}
if [[ $configure != "$expected" ]]; then
  echo "FAIL: the guide's configure line is not scripts/test.sh's"
  echo "  guide:   $configure"
  echo "  test.sh: $expected"
  failures=$((failures + 1))
fi

cd "$source_dir" || exit 1
in_build() { printf '%s' "${1//build\/test/$binary_dir}"; }

# The build line, against this build folder. A source changed since the
# folder was built is compiled again here, with HOME the suite's own: the
# compiler cache stays off, so that nothing is left in that home.
if ! output=$(env -i PATH="$PATH" HOME="$HOME" TMPDIR="${TMPDIR:-/tmp}" CCACHE_DISABLE=1 \
  bash -c "$(in_build "$build")" 2>&1); then
  echo "FAIL: the guide's build line failed: $build"
  printf '%s\n' "$output" | tail -30
  failures=$((failures + 1))
fi

# The run line, in a fresh shell's environment.
filter=$(sed -n "s/.*--gtest_filter='\\([^']*\\)'.*/\\1/p" <<<"$run")
suite=${filter%%.*}
output=$(env -i PATH="$PATH" HOME="$HOME" TMPDIR="${TMPDIR:-/tmp}" \
  bash -c "$(in_build "$run")" 2>&1)
status=$?
passed=$(sed -n 's/^\[  PASSED  \] \([0-9][0-9]*\) tests\{0,1\}\..*/\1/p' <<<"$output")
if ((status != 0)); then
  echo "FAIL: the guide's run line exited with status $status: $run"
  printf '%s\n' "$output" | tail -60
  failures=$((failures + 1))
elif [[ -z $suite || -z $passed || $passed -eq 0 ]] || ! grep -q "^\[       OK \] $suite\." <<<"$output"; then
  echo "FAIL: the guide's run line ran no test of \"$suite\": $run"
  printf '%s\n' "$output" | tail -30
  failures=$((failures + 1))
fi

((failures == 0)) && echo "the guide's build and run lines work as written ($passed tests of $suite passed)"
((failures == 0))
