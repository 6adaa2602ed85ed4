#!/usr/bin/env bash
# The desktop application and all its window tests (tolvo/tests/shell, which start the whole
# application in-process and the real programs beside it) built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then run. A bad access, a leak or undefined behaviour ends the test
# program that made it; the count of those reports is printed at the end, and the command fails
# when any test fails.
#
# The tree (build-sanitize, or SANITIZE_BUILD_DIR) holds only what the window tests need. The
# tests run as many at once as the machine's memory takes (TEST_JOBS sets another number): a
# test program with the sanitizers takes far more memory than without. Their waits are scaled
# for a build that runs several times slower (4 times, more when more tests than half the CPUs
# run at once; TOLVO_TEST_WAIT_SCALE sets another). With --remove-tree the tree is deleted
# afterwards (it takes several gigabytes); the tests' output stays in build-sanitize.log.
#
#   scripts/test-sanitized.sh [--remove-tree] [ctest arguments, e.g. -R VariableDialog]
set -euo pipefail
cd "$(dirname "$0")/.."

remove_tree=0
if [[ "${1:-}" == "--remove-tree" ]]; then
    remove_tree=1
    shift
fi
dir=${SANITIZE_BUILD_DIR:-build-sanitize}
build_jobs=${BUILD_JOBS:-4}
cpus=$(nproc)
# About 2 GiB of memory for each window test with the sanitizers: the application, the console
# tool or the test backend it starts, and the sanitizers' shadow memory and quarantine.
mem_kib=$(awk '/^MemTotal:/ { print $2 }' /proc/meminfo)
width=${TEST_JOBS:-$((mem_kib / (2 * 1024 * 1024)))}
((width < 1)) && width=1
((width > cpus)) && width=$cpus
half=$(((cpus + 1) / 2))
export TOLVO_TEST_WAIT_SCALE=${TOLVO_TEST_WAIT_SCALE:-$((width > half ? (4 * width + half - 1) / half : 4))}

cmake -S . -B "$dir" -G Ninja -DTOLVO_SANITIZE=ON -DTOLVO_SHARED_LIBS=ON -DTOLVO_WERROR=ON >/dev/null
cmake --build "$dir" -j "$build_jobs" --target tolvo tolvo-cli tolvo-test-backend tolvo_shell_tests

log=${SANITIZE_LOG:-$dir.log}
echo "test-sanitized: the window tests, $width at once, their waits scaled by $TOLVO_TEST_WAIT_SCALE"
status=0
ctest --test-dir "$dir" -R '^tolvo_shell_tests\.' -j "$width" --output-on-failure "$@" 2>&1 | tee "$log" ||
    status=$?
((status == 0)) && grep -q '^The following tests FAILED' "$log" && status=1
reports=$(grep -cE '^(==[0-9]+==ERROR: (Address|Leak)Sanitizer|SUMMARY: UndefinedBehaviorSanitizer|.*: runtime error: )' \
    "$log" || true)
echo "test-sanitized: sanitizer reports: $reports (the whole output: $log)"
if ((remove_tree)); then
    rm -rf "$dir"
fi
((reports == 0)) || status=1
exit "$status"
