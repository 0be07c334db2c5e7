# Sourced by the scripts that run the sanitized tests (test.sh, stress.sh):
# the sanitizers' options, unless the caller set them. The test binaries
# carry the same options as their own defaults (os/testing/BuildTree.cpp), so
# one run by hand needs none of these; they matter for the other programs the
# tests run. Third-party process-wide caches (fonts) are not leaks; see
# scripts/lsan.supp (found beside this file, from whatever folder it is
# sourced).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp}
