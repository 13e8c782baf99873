# Sourced by scripts/test: how the sanitized test programs run. Source it too before running
# ctest in build/asan by hand. Expects: repo (the project's folder).
suppressions="$repo/tests/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
