# Sourced by the scripts that run the sanitized tests (test.sh, stress.sh):
# the sanitizers' options, unless the caller set them. Third-party
# process-wide caches (fonts) are not leaks; see scripts/lsan.supp.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}
