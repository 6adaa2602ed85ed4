#!/usr/bin/env python3
"""Runs a build's tests with CTest: a test that failed is run again, up to `--attempts` runs in
all, but a test that crashed is never run again and fails the run at once.

The window tests wait on events with a bound, and a machine loaded by the whole suite at once can
pass that bound: such a test may pass when it runs again, and the run goes on. A crash is a fault
that a second run would only hide, and the run fails with its name once the first run is over. A
test crashed when:
  - CTest says it ended by a signal, or could not start it (any kind but Failed and Timeout);
  - its program ended with an exit code of 128 + a crash signal (a shell or a wrapper such as
    xvfb-run that ran the crashed program and passed its end on as an exit code);
  - its output holds a sanitizer's report, wherever in the output (CTest keeps it all here);
  - a program, the test's own or one it started (a child of the test, of the application), wrote
    a line into the crash ledger: every program of a tree with tests does so when it dies of a
    crash signal or its sanitizer reports (cmake/crash_ledger.cpp), and the tests' runners of
    child programs do so for a child that crashed (testing/child.cpp).
A program whose sanitizer reported also leaves the whole report in the ledger, wherever its
standard error went: each is printed at the end, whole, with the crashes.
Every test that passed only when run again is named at the end, and appended to `--summary FILE`
when given, so that a longer script (.ci/run) can name them all at its own end.
A sanitized tree runs no more tests at once than the memory available at the start holds; then
each test of the tree starts only while the memory available holds it (scripts/memory-gate, which
CMake puts in front of every test), and each wait for memory is shown here as it begins.

    run-tests.py BUILD_DIR [--jobs N] [--attempts N] [--summary FILE] [-- CTEST_ARGS...]
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import xml.etree.ElementTree as ET
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import machine_width  # noqa: E402

# The kinds CTest gives a failed test ("Exit Code" in its Test.xml). Only these may come from a
# bound that a loaded machine passed; every other kind (SEGFAULT, Child aborted, ILLEGAL, BUS,
# Exception: Other, ...) is a crash or a broken test.
# A program killed by SIGKILL ("Subprocess killed") was ended from outside, by the kernel when the
# machine ran out of memory or by a time-out, never by a fault of its own: it is run again too.
RETRIED_KINDS = {"Failed", "Timeout", "Subprocess killed"}

CRASH_SIGNALS = {
    int(s): s.name
    for s in (signal.SIGSEGV, signal.SIGBUS, signal.SIGABRT, signal.SIGILL, signal.SIGFPE, signal.SIGTRAP, signal.SIGSYS)
}

# What the sanitizers print when they report; a test with such a report failed for a fault, also
# when the sanitizer let it exit with a plain failure code.
SANITIZER_REPORT = re.compile(
    r"ERROR: (AddressSanitizer|LeakSanitizer|MemorySanitizer|ThreadSanitizer|UndefinedBehaviorSanitizer|libFuzzer)"
    r"|WARNING: ThreadSanitizer|: runtime error: |^SUMMARY: (\w+Sanitizer|libFuzzer)",
    re.MULTILINE,
)

# How often the lines of the tests' memory gate are looked for.
GATE_POLL_SECONDS = 0.5

# All of a test's output is kept, however long: a report may come after megabytes of it.
OUTPUT_LIMIT = str(64 * 1024 * 1024)


def relay(log, done):
    """Prints each line the tests' memory gate writes into `log`, as it comes, until `done` is
    set and all of them are printed."""
    offset = 0
    while True:
        ending = done.is_set()
        try:
            with open(log, "rb") as lines:
                lines.seek(offset)
                chunk = lines.read()
        except OSError:
            chunk = b""
        whole = chunk[: chunk.rfind(b"\n") + 1] if not ending else chunk
        offset += len(whole)
        for line in whole.decode(errors="replace").splitlines():
            print(f"run-tests: {line}", flush=True)
        if ending:
            return
        done.wait(GATE_POLL_SECONDS)


def run_ctest(build_dir, args, ledger):
    """Runs CTest, echoing its output as it comes, and what the tests' memory gate says
    (scripts/memory-gate: a test waits while the memory available does not hold it); answers
    CTest's exit code."""
    command = [
        "ctest", "--test-dir", str(build_dir), "-T", "Test", "--no-compress-output",
        "--test-output-size-failed", OUTPUT_LIMIT, "--test-output-size-passed", OUTPUT_LIMIT,
    ] + args
    print("+ " + " ".join(command), flush=True)
    log = ledger.parent / (ledger.name + ".memory-gate")
    log.unlink(missing_ok=True)
    env = dict(os.environ, TOLVO_CRASH_LEDGER=str(ledger), TOLVO_MEMORY_GATE_LOG=str(log))
    done = threading.Event()
    relaying = threading.Thread(target=relay, args=(log, done), daemon=True)
    relaying.start()
    try:
        return subprocess.call(command, env=env)
    finally:
        done.set()
        relaying.join()


def results(build_dir):
    """Each test of the last CTest run: its status, its kind, its exit value and its output."""
    testing = build_dir / "Testing"
    try:
        tag = (testing / "TAG").read_text().split("\n", 1)[0].strip()
        root = ET.parse(testing / tag / "Test.xml").getroot()
    except (OSError, ET.ParseError, IndexError) as error:
        print(f"run-tests: CTest's record of the run cannot be read: {error}", flush=True)
        return None
    found = {}
    for test in root.iter("Test"):
        name = test.findtext("Name") or ""
        if not name:
            continue
        measurements = {m.get("name"): (m.findtext("Value") or "") for m in test.iter("NamedMeasurement")}
        status = test.get("Status", "")
        # A test that skipped itself (GTEST_SKIP, matched by its skip expression) is "notrun" too,
        # but nothing failed.
        if status == "notrun" and measurements.get("Completion Status", "").strip() in (
            "SKIP_REGULAR_EXPRESSION_MATCHED", "SKIP_RETURN_CODE", "Disabled",
        ):
            status = "skipped"
        found[name] = {
            "status": status,
            "kind": measurements.get("Exit Code", "").strip(),
            "value": measurements.get("Exit Value", "").strip(),
            "output": test.findtext("Results/Measurement/Value") or "",
        }
    return found


def crash_of(result):
    """Why the failed or unrun test crashed, or None when it is an ordinary failure."""
    if result["status"] == "notrun":
        return f"not run ({result['kind'] or 'it could not be started'})"
    kind = result["kind"]
    if kind and kind not in RETRIED_KINDS:
        return kind
    try:
        value = int(result["value"])
    except ValueError:
        value = None
    if kind == "Failed" and value is not None and value - 128 in CRASH_SIGNALS:
        return f"exit code {value}: its program died of signal {value - 128} ({CRASH_SIGNALS[value - 128]}) under a wrapper"
    if SANITIZER_REPORT.search(result["output"]):
        return "a sanitizer report"
    return None


def ledger_entries(ledger):
    """The lines programs wrote into the crash ledger during one run."""
    entries = []
    if ledger.is_dir():
        for path in sorted(ledger.glob("crash-*")):
            try:
                entries += [line for line in path.read_text(errors="replace").splitlines() if line.strip()]
            except OSError:
                pass
    return entries


def ledger_reports(ledger):
    """The whole sanitizer reports programs left in the crash ledger during one run: (the
    program's crash line, the report's file, its text), in the order of their process ids."""
    reports = []
    if ledger.is_dir():
        for path in sorted(ledger.glob("report-*"), key=lambda p: int(p.name[7:]) if p.name[7:].isdigit() else 0):
            crash = ledger / ("crash-" + path.name[7:])
            try:
                named = crash.read_text(errors="replace").splitlines()[0] if crash.exists() else ""
                reports.append((named, path, path.read_text(errors="replace")))
            except (OSError, IndexError):
                pass
    return reports


def sanitized(build_dir):
    """Whether the tree was configured with the sanitizers (TOLVO_SANITIZE, or TOLVO_FUZZ, whose
    programs have them too)."""
    try:
        cache = (build_dir / "CMakeCache.txt").read_text(errors="replace")
    except OSError:
        return False
    return re.search(r"^TOLVO_(SANITIZE|FUZZ):BOOL=(ON|TRUE|1|YES)$", cache, re.M | re.I) is not None


def sanitized_width(jobs):
    """How many tests of a sanitized tree run at once, and why: a test program with the
    sanitizers takes far more memory than without (a window test with the programs it starts
    takes up to 5 GiB and two slots), so no more than the memory available holds at 2.5 GiB a
    slot (scripts/machine_width.py, the build's rule too). Their waits are scaled for a build
    several times slower, more when more tests than half the CPUs run at once
    (TOLVO_TEST_WAIT_SCALE set by the caller wins)."""
    width, why = machine_width.width(machine_width.SANITIZED_TEST_SLOT_GIB, jobs)
    half = ((os.cpu_count() or 1) + 1) // 2
    scale = -(-4 * width // half) if width > half else 4
    os.environ.setdefault("TOLVO_TEST_WAIT_SCALE", str(scale))
    return width, why


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", type=Path)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--attempts", type=int, default=3)
    parser.add_argument("--summary", type=Path)
    argv = sys.argv[1:]
    extra = argv[argv.index("--") + 1 :] if "--" in argv else []
    options = parser.parse_args(argv[: argv.index("--")] if "--" in argv else argv)
    build_dir = options.build_dir.resolve()
    jobs = options.jobs
    if sanitized(build_dir):
        jobs, why = sanitized_width(jobs)
        print(
            f"run-tests: a sanitized tree: {jobs} tests at once ({why}, at most {options.jobs}), "
            f"their waits scaled by {os.environ['TOLVO_TEST_WAIT_SCALE']}",
            flush=True,
        )
    common = ["--output-on-failure", "-j", str(jobs)] + extra
    testing = build_dir / "Testing"
    testing.mkdir(parents=True, exist_ok=True)
    # -T Test reads the dashboard's settings from here; the run needs none of them.
    dart = build_dir / "DartConfiguration.tcl"
    if not dart.exists():
        dart.write_text("")

    retried = []  # (name, the run it passed in)
    crashes = {}  # name -> what it died of
    reports = []  # (crash line, file, text) of each sanitizer report a program left in the ledger
    failing = {}
    for attempt in range(1, max(options.attempts, 1) + 1):
        ledger = testing / f"crash-ledger-{attempt}"
        shutil.rmtree(ledger, ignore_errors=True)
        ledger.mkdir(parents=True)
        args = common if attempt == 1 else common + ["--rerun-failed"]
        code = run_ctest(build_dir, args, ledger)
        found = results(build_dir)
        if found is None:
            return code or 1
        now_failing = {name: r for name, r in found.items() if r["status"] in ("failed", "notrun")}
        if code != 0 and not now_failing:
            print(f"run-tests: ctest ended with status {code} and named no failed test", flush=True)
            return code
        if attempt > 1:
            retried += [(name, attempt) for name in failing if name not in now_failing]
        for name, result in now_failing.items():
            why = crash_of(result)
            if why:
                crashes[name] = f"{why} (run {attempt})"
        for entry in ledger_entries(ledger):
            crashes[f"crash ledger: {entry}"] = f"recorded in run {attempt}"
        reports += ledger_reports(ledger)
        failing = {name: r["kind"] or r["status"] for name, r in now_failing.items() if name not in crashes}
        if crashes or not failing:
            break

    for named, path, text in reports:
        program = named.split("): ", 1)[0] + ")" if "): " in named else path.name  # "<program> (pid N, test T)"
        print(f"\nrun-tests: the sanitizer's report of {program}, kept in {path}:", flush=True)
        print(text.rstrip("\n"), flush=True)
    if sanitized(build_dir):
        # Each program of the tree writes one ledger line for each report; a report of a program
        # from elsewhere is seen only in its test's output.
        told = sum(1 for name in crashes if name.startswith("crash ledger: ") and "Sanitizer" in name)
        told = told or sum(1 for why in crashes.values() if why.startswith("a sanitizer report"))
        print(f"\nrun-tests: sanitizer reports: {told}", flush=True)

    lines = []
    if retried:
        lines.append(f"Tests that failed and then passed when run again ({len(retried)}):")
        lines += [f"  {name} (passed on run {attempt})" for name, attempt in retried]
    if crashes:
        lines.append(f"Tests that crashed, never run again ({len(crashes)}):")
        lines += [f"  {name}: {what}" for name, what in sorted(crashes.items())]
    if failing and not crashes:
        lines.append(f"Tests that failed on every one of {options.attempts} runs ({len(failing)}):")
        lines += [f"  {name} ({kind})" for name, kind in sorted(failing.items())]
    elif failing:
        lines.append(f"Tests that failed and were not run again after the crash ({len(failing)}):")
        lines += [f"  {name} ({kind})" for name, kind in sorted(failing.items())]
    if lines:
        print("\n".join(["", f"run-tests ({options.build_dir}):"] + lines), flush=True)
        if options.summary:
            with options.summary.open("a") as summary:
                summary.write("\n".join([f"{options.build_dir}:"] + lines) + "\n")
    return 1 if crashes or failing else 0


if __name__ == "__main__":
    sys.exit(main())
