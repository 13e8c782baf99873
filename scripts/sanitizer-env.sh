# Sourced by scripts/test: how the sanitized test programs run. Source it too before running
# ctest in build/asan by hand. Expects: repo (the project's folder).
suppressions="$repo/tests/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
# Qt 6.8's xcb platform asks the desktop portal for its version and, when no answer has come by
# exit (the tests' buses have no portal), leaves the call's parentless watcher behind, which
# LeakSanitizer reports; Qt skips the question under this variable.
export QT_NO_XDG_DESKTOP_PORTAL=1
