#!/usr/bin/env bash
# The desktop application and all its window tests (tolvo/tests/shell, which start the whole
# application in-process and the real programs beside it) built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then run by the suite's runner (scripts/run-tests.py), as `make test`
# runs its tests: a test whose program, or a program it started, crashed or had its sanitizer
# report fails the run at once, never run again, and every such report is printed whole at the
# end with how many there were; a test that failed is run again, up to three runs in all.
#
# The tree (build-sanitize, or SANITIZE_BUILD_DIR) holds only what the window tests need. It
# builds as many files at once as the memory available holds (scripts/build-width.py; BUILD_JOBS
# sets another number), and the runner runs no more tests at once than it holds either, their
# waits scaled for the slower build (TEST_JOBS sets fewer, TOLVO_TEST_WAIT_SCALE another scale).
# With --remove-tree the tree is deleted afterwards (it takes several gigabytes); the runner's
# output stays in build-sanitize.log.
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

cmake -S . -B "$dir" -G Ninja -DTOLVO_SANITIZE=ON -DTOLVO_SHARED_LIBS=ON -DTOLVO_WERROR=ON >/dev/null
build_jobs=$(python3 scripts/build-width.py "$dir" "${BUILD_JOBS:-}")
cmake --build "$dir" -j "$build_jobs" --target tolvo tolvo-cli tolvo-test-backend tolvo_shell_tests

log=${SANITIZE_LOG:-$dir.log}
status=0
python3 scripts/run-tests.py "$dir" --jobs "${TEST_JOBS:-$(nproc)}" -- -R '^tolvo_shell_tests\.' "$@" 2>&1 |
    tee "$log" || status=$?
echo "test-sanitized: the whole output: $log"
if ((remove_tree)); then
    rm -rf "$dir"
fi
exit "$status"
