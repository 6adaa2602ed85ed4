#!/usr/bin/env python3
"""The suite's runner (scripts/run-tests.py) on a small CTest project of its own: every way a
crash may come (a program that died under a wrapper script, a sanitizer report after much output,
a crash a program wrote in the ledger) fails the run at once and is named as a crash, never run
again; a plain failure that passes on its second run is retried and named so; a test that skipped
itself fails nothing."""

import subprocess
import sys
import tempfile
import textwrap
from pathlib import Path

RUNNER = Path(__file__).resolve().parent.parent / "run-tests.py"

# Each test fails or crashes on its first run only (a marker file remembers the run), as a fault
# that depends on timing does: a runner that runs a crash again sees it pass.
PROJECT = textwrap.dedent(
    r"""
    cmake_minimum_required(VERSION 3.25)
    project(probe NONE)
    enable_testing()
    set(once "if [ -e $0.ran ]; then exit 0; fi; touch $0.ran;")
    add_test(NAME wrapped_signal COMMAND sh -c "${once} sh -c 'kill -SEGV \$\$'; exit \$?" ${CMAKE_BINARY_DIR}/w)
    add_test(NAME late_report COMMAND sh -c "${once} head -c 400000 /dev/zero | tr '\\\\0' x; echo; echo '==1==ERROR: AddressSanitizer: heap-use-after-free'; exit 1" ${CMAKE_BINARY_DIR}/l)
    add_test(NAME ledger_entry COMMAND sh -c "${once} echo 'tolvo-cli (pid 1, test T.t): died of signal 6 (ABRT)' > \$TOLVO_CRASH_LEDGER/crash-1; exit 1" ${CMAKE_BINARY_DIR}/c)
    add_test(NAME plain_failure COMMAND sh -c "${once} exit 1" ${CMAKE_BINARY_DIR}/p)
    add_test(NAME skipped COMMAND sh -c "echo '[  SKIPPED ] not here'")
    set_tests_properties(skipped PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    """
)


def run_probe(tests):
    with tempfile.TemporaryDirectory() as folder:
        source = Path(folder) / "src"
        build = Path(folder) / "build"
        source.mkdir()
        (source / "CMakeLists.txt").write_text(PROJECT)
        subprocess.run(["cmake", "-S", source, "-B", build], check=True, stdout=subprocess.DEVNULL)
        summary = Path(folder) / "summary.txt"
        done = subprocess.run(
            [sys.executable, RUNNER, build, "--summary", summary, "--", "-R", tests],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
        )
        return done.returncode, done.stdout, summary.read_text() if summary.exists() else ""


def main():
    failures = []
    for test, named in [
        ("wrapped_signal", "wrapped_signal: exit code 139: its program died of signal 11 (SIGSEGV)"),
        ("late_report", "late_report: a sanitizer report (run 1)"),
        ("ledger_entry", "crash ledger: tolvo-cli (pid 1, test T.t): died of signal 6 (ABRT)"),
    ]:
        code, output, summary = run_probe(f"^{test}$")
        if code == 0 or "Tests that crashed, never run again (" not in summary or named not in summary:
            failures.append(f"{test}: exit {code}, summary:\n{summary}\n{output[-3000:]}")
        if "passed on run 2" in summary:
            failures.append(f"{test} was run again:\n{summary}")
    code, output, summary = run_probe("^plain_failure$")
    if code != 0 or "plain_failure (passed on run 2)" not in summary:
        failures.append(f"plain_failure: exit {code}, summary:\n{summary}\n{output[-3000:]}")
    code, output, summary = run_probe("^skipped$")
    if code != 0 or summary:
        failures.append(f"skipped: exit {code}, summary:\n{summary}\n{output[-3000:]}")
    for failure in failures:
        print("FAIL: " + failure)
    print("run_tests_test: " + ("passed" if not failures else f"{len(failures)} failed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
