#!/usr/bin/env python3
"""The suite's runner (scripts/run-tests.py) on a small CTest project of its own: every way a
crash may come (a program that died under a wrapper script, a sanitizer report after much output,
a fuzz target's finding, a crash a program wrote in the ledger) fails the run at once and is named
as a crash, never run again, and a report a program left in the ledger is printed whole; a plain
failure that passes on its second run is retried and named so; a test that skipped itself fails
nothing. A sanitized tree runs no more tests at once than the memory available holds, and the
build (scripts/build-width.py) compiles no more files at once than it holds, by the same rule.
Each test and each compile then starts only while the memory available holds it, or when none of
the tree's own runs (scripts/memory-gate), and the runner says when a test waits for memory."""

import os
import re
import subprocess
import sys
import tempfile
import textwrap
from pathlib import Path

RUNNER = Path(__file__).resolve().parent.parent / "run-tests.py"
GATE = Path(__file__).resolve().parent.parent / "memory-gate"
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
    if(GATE)
      add_test(NAME gated COMMAND ${GATE} --test --sanitized --meminfo ${MEMINFO} --registry ${REGISTRY}
                                  -- sh -c "touch ${CMAKE_BINARY_DIR}/ran")
    endif()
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
        r"(?:, ([\d.]+) GiB more kept for (\d+) links at once of ([\d.]+) GiB)?; each compile waits while the "
        r"memory available does not hold it; JOBS=N sets another\)$")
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


def meminfo(available_gib):
    return f"MemTotal:       24000000 kB\nMemFree:         100000 kB\nMemAvailable:   {int(available_gib * 1024 * 1024)} kB\n"


def admission_failures():
    """The gate's rule (scripts/machine_width.py `admits`) on a fake meminfo: a job starts when the
    memory available holds it beside what the jobs that just started will take, and always when
    none of ours runs."""
    sys.path.insert(0, str(RUNNER.parent))
    import machine_width

    failures = []
    now = 1000.0
    old = now - 60  # started long ago: its memory is in what the kernel counts
    new = now - 1  # started a moment ago: its memory is not taken yet
    with tempfile.TemporaryDirectory() as folder:
        fake = Path(folder) / "meminfo"
        for available, running, admitted, case in (
            (10.0, [(2.5, old)], True, "enough memory beside one running"),
            (1.0, [], True, "short, nothing of ours running"),
            (1.0, [(2.5, old)], False, "short, one of ours running"),
            (2.4, [(2.5, old), (2.5, old)], False, "a little short, two running"),
            (6.0, [(2.5, new), (2.5, new)], False, "enough now, but two just started take it"),
            (8.0, [(2.5, new), (2.5, new)], True, "enough beside the two that just started"),
            (None, [(2.5, old)], True, "meminfo unreadable"),
        ):
            if available is None:
                fake.write_text("garbage\n")
            else:
                fake.write_text(meminfo(available))
            kib = machine_width.available_kib(str(fake))
            if machine_width.admits(kib, 2.5, running, now) != admitted:
                failures.append(f"admission ({case}): {kib} kB, {running}: not {admitted}")
    return failures


def gate_failures():
    """Through the runner: a test of a tree whose memory is short starts at once when none of
    the tree's own runs; with one of them running it waits, says so once, and starts when the
    memory comes back or when that one ends. A test that comes while an earlier one waits queues
    behind it, whatever the memory."""
    failures = []
    for memory, other_is, ends_by, told in (
        (1.0, None, None, None),
        (1.0, "job", "memory", "1.0 GiB available, 2.5 GiB needed, 1 of ours running"),
        (1.0, "job", "its end", "1.0 GiB available, 2.5 GiB needed, 1 of ours running"),
        (20.0, "wait", "its end", "20.0 GiB available, 2.5 GiB needed, 0 of ours running, 1 waiting before it"),
    ):
        case = f"{other_is or 'nothing'} beside it, {memory:g} GiB, until {ends_by}"
        with tempfile.TemporaryDirectory() as folder:
            source, build = Path(folder) / "src", Path(folder) / "build"
            source.mkdir()
            (source / "CMakeLists.txt").write_text(PROJECT)
            fake, registry = Path(folder) / "meminfo", Path(folder) / "registry"
            fake.write_text(meminfo(memory))
            registry.mkdir()
            subprocess.run(["cmake", "-S", source, "-B", build, f"-DGATE={GATE}", f"-DMEMINFO={fake}",
                            f"-DREGISTRY={registry}"], check=True, stdout=subprocess.DEVNULL)
            other = None
            if other_is:  # one of the tree's tests, running or waiting: its file in the registry names its process
                other = subprocess.Popen(["sleep", "600"])
                stat = Path(f"/proc/{other.pid}/stat").read_text().rsplit(")", 1)[1].split()
                numbers = "2.5 0" if other_is == "job" else "0"
                (registry / f"{other_is}-{other.pid}").write_text(f"{numbers} {stat[19]}\n")
            runner = subprocess.Popen([sys.executable, RUNNER, build, "--", "-R", "^gated$"],
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            output = []
            if other:
                for line in runner.stdout:
                    output.append(line)
                    if "waits for memory" in line:
                        break
                if (build / "ran").exists():
                    failures.append(f"gate ({case}): the test ran before its turn")
                subprocess.run(["sleep", "1.2"])  # the gate looks again meanwhile, and says nothing more
                if ends_by == "memory":
                    fake.write_text(meminfo(20.0))
                else:
                    other.kill()
                    other.wait()
            output += runner.stdout.readlines()
            code = runner.wait()
            if other is not None:
                other.kill()
                other.wait()
            text = "".join(output)
            waits = re.findall(r"^run-tests: touch \S+ waits for memory: (.*)$", text, re.M)
            if code != 0 or not (build / "ran").exists() or waits != ([told] if told else []):
                failures.append(f"gate ({case}): exit {code}, waits {waits}:\n{text[-3000:]}")
            if other and not re.search(r"^run-tests: touch \S+ starts after \d+ s", text, re.M):
                failures.append(f"gate ({case}): its start after the wait not told:\n{text[-3000:]}")
    return failures


def main():
    failures = admission_failures() + gate_failures()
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
