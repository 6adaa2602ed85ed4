#!/usr/bin/env python3
"""The suite's runner (scripts/run-tests.py) on a small CTest project of its own: every way a
crash may come (a program that died under a wrapper script, a sanitizer report after much output,
a fuzz target's finding, a crash a program wrote in the ledger) fails the run at once and is named
as a crash, never run again, and a report a program left in the ledger is printed whole; a plain
failure that passes on its second run is retried and named so; a test that skipped itself fails
nothing. A sanitized tree runs no more tests at once than the memory available holds, and the
build (scripts/build-width.py) compiles no more files at once than it holds, by the same rule."""

import re
import subprocess
import sys
import tempfile
import textwrap
from pathlib import Path

RUNNER = Path(__file__).resolve().parent.parent / "run-tests.py"
BUILD_WIDTH = Path(__file__).resolve().parent.parent / "build-width.py"

# A whole report as a program of the tree leaves it in the ledger (cmake/crash_ledger.cpp), beside
# its line there.
REPORT = """==7==ERROR: LeakSanitizer: detected memory leaks

Direct leak of 6774 byte(s) in 45 object(s) allocated from:
    #0 0x1 in malloc
    #1 0x2 in uuidV4 common/crypto/digest.cpp:124
SUMMARY: AddressSanitizer: 6774 byte(s) leaked in 45 allocation(s).
"""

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
    add_test(NAME ledger_report COMMAND sh -c "${once} echo 'tolvo_import_child (pid 7, test I.t): SUMMARY: AddressSanitizer: 6774 byte(s) leaked in 45 allocation(s).' > \$TOLVO_CRASH_LEDGER/crash-7; cp ${CMAKE_SOURCE_DIR}/report.txt \$TOLVO_CRASH_LEDGER/report-7; exit 0" ${CMAKE_BINARY_DIR}/r)
    add_test(NAME fuzz_finding COMMAND sh -c "${once} echo '==9== ERROR: libFuzzer: deadly signal'; exit 1" ${CMAKE_BINARY_DIR}/f)
    add_test(NAME plain_failure COMMAND sh -c "${once} exit 1" ${CMAKE_BINARY_DIR}/p)
    add_test(NAME killed COMMAND sh -c "${once} kill -KILL \$\$" ${CMAKE_BINARY_DIR}/k)
    add_test(NAME skipped COMMAND sh -c "echo '[  SKIPPED ] not here'")
    set_tests_properties(skipped PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    add_test(NAME wait_scale COMMAND sh -c "echo scale=\$TOLVO_TEST_WAIT_SCALE")
    """
)


def run_probe(tests, configure=(), jobs=1):
    with tempfile.TemporaryDirectory() as folder:
        source = Path(folder) / "src"
        build = Path(folder) / "build"
        source.mkdir()
        (source / "CMakeLists.txt").write_text(PROJECT)
        (source / "report.txt").write_text(REPORT)
        subprocess.run(["cmake", "-S", source, "-B", build, *configure], check=True, stdout=subprocess.DEVNULL)
        summary = Path(folder) / "summary.txt"
        done = subprocess.run(
            [sys.executable, RUNNER, build, "--jobs", str(jobs), "--summary", summary, "--", "-R", tests, "-V"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
        )
        return done.returncode, done.stdout, summary.read_text() if summary.exists() else ""


def fits(jobs, gib, each, limit, extra=0.0):
    """Whether `jobs` is what `gib` of memory (as printed, to a tenth) holds at `each` a job once
    `extra` is kept aside, at least one and at most `limit` and the cores."""
    import os

    held = {int((gib - extra + d) // each) for d in (-0.05, 0, 0.05)}
    return any(jobs == max(1, min(limit, os.cpu_count() or 1, h)) for h in held)


def build_width_failures():
    """The build's width: JOBS as given; otherwise what the memory available holds at 2 GiB a
    compile, 2.5 GiB a sanitized one (a tree configured with TOLVO_SANITIZE or TOLVO_FUZZ), with
    room kept for the links its link pool lets run at once where a link is larger (a static tree),
    said on one line."""
    failures = []
    line = re.compile(
        r"^build: (\d+) jobs at once in .*, (.*) \(\d+ cores, ([\d.]+) GiB of memory available, ([\d.]+) GiB each"
        r"(?:, ([\d.]+) GiB more kept for (\d+) links at once of ([\d.]+) GiB)?; JOBS=N sets another\)$")
    with tempfile.TemporaryDirectory() as folder:
        (Path(folder) / "CMakeFiles").mkdir()
        for cache, pool, each, kind, kept in (
            ("TOLVO_SHARED_LIBS:BOOL=ON", 4, 2.0, "a plain tree of shared libraries", 0),
            ("TOLVO_SHARED_LIBS:BOOL=ON\nTOLVO_SANITIZE:BOOL=ON", 4, 2.5, "a sanitized tree of shared libraries", 0),
            ("TOLVO_SHARED_LIBS:BOOL=OFF", 2, 2.0, "a plain tree of static libraries", 2 * (4.5 - 2.0)),
            ("TOLVO_SANITIZE:BOOL=ON", 1, 2.5, "a sanitized tree of static libraries", 9.5 - 2.5),
            ("TOLVO_FUZZ:BOOL=ON", 4, 2.5, "a fuzz tree", 0),
        ):
            (Path(folder) / "CMakeCache.txt").write_text("CMAKE_BUILD_TYPE:STRING=Debug\n" + cache + "\n")
            (Path(folder) / "CMakeFiles" / "rules.ninja").write_text(f"pool tolvo_link\n  depth = {pool}\n\n")
            done = subprocess.run([sys.executable, BUILD_WIDTH, folder], capture_output=True, text=True)
            found = line.search(done.stderr.strip())
            if (done.returncode != 0 or not found or done.stdout.strip() != found[1] or found[2] != kind
                    or float(found[4]) != each or float(found[5] or 0) != kept
                    or (kept and int(found[6]) != pool)
                    or not fits(int(found[1]), float(found[3]), each, 10**6, kept)):
                failures.append(f"build width ({kind}): {done.stdout!r} {done.stderr!r}")
        done = subprocess.run([sys.executable, BUILD_WIDTH, folder, "3"], capture_output=True, text=True)
        if done.stdout.strip() != "3" or "build: 3 jobs at once" not in done.stderr or "(JOBS=3)" not in done.stderr:
            failures.append(f"build width with JOBS: {done.stdout!r} {done.stderr!r}")
    return failures


def main():
    failures = []
    for test, named in [
        ("wrapped_signal", "wrapped_signal: exit code 139: its program died of signal 11 (SIGSEGV)"),
        ("late_report", "late_report: a sanitizer report (run 1)"),
        ("ledger_entry", "crash ledger: tolvo-cli (pid 1, test T.t): died of signal 6 (ABRT)"),
        ("ledger_report", "crash ledger: tolvo_import_child (pid 7, test I.t): SUMMARY: AddressSanitizer"),
        ("fuzz_finding", "fuzz_finding: a sanitizer report (run 1)"),
    ]:
        code, output, summary = run_probe(f"^{test}$")
        if code == 0 or "Tests that crashed, never run again (" not in summary or named not in summary:
            failures.append(f"{test}: exit {code}, summary:\n{summary}\n{output[-3000:]}")
        if "passed on run 2" in summary:
            failures.append(f"{test} was run again:\n{summary}")
    # A plain failure, and a program the kernel killed for memory, may pass when run again.
    for test in ("plain_failure", "killed"):
        code, output, summary = run_probe(f"^{test}$")
        if code != 0 or f"{test} (passed on run 2)" not in summary:
            failures.append(f"{test}: exit {code}, summary:\n{summary}\n{output[-3000:]}")
    # A report a program left in the ledger is printed whole, every line of it, named by its program.
    code, output, _ = run_probe("^ledger_report$")
    if "the sanitizer's report of tolvo_import_child (pid 7, test I.t), kept in " not in output or REPORT not in output:
        failures.append(f"ledger report not printed whole:\n{output[-3000:]}")
    code, output, summary = run_probe("^skipped$")
    if code != 0 or summary:
        failures.append(f"skipped: exit {code}, summary:\n{summary}\n{output[-3000:]}")
    # A sanitized tree (or a fuzz tree, sanitized too) runs no more tests at once than the memory
    # available holds, 2.5 GiB a slot, with their waits scaled.
    for flag in ("-DTOLVO_SANITIZE:BOOL=ON", "-DTOLVO_FUZZ:BOOL=ON"):
        code, output, _ = run_probe("^wait_scale$", configure=[flag], jobs=500)
        found = re.search(r"a sanitized tree: (\d+) tests at once \(\d+ cores, ([\d.]+) GiB of memory available, "
                          r"2\.5 GiB each, at most 500\)", output)
        if code != 0 or not found or not fits(int(found[1]), float(found[2]), 2.5, 500):
            failures.append(f"sanitized width ({flag}): exit {code}\n{output[-3000:]}")
        elif "scale=\n" in output or "scale=1\n" in output or "scale=" not in output:
            failures.append(f"sanitized waits not scaled ({flag}):\n{output[-3000:]}")
    failures += build_width_failures()
    for failure in failures:
        print("FAIL: " + failure)
    print("run_tests_test: " + ("passed" if not failures else f"{len(failures)} failed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
