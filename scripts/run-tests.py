#!/usr/bin/env python3
"""Runs a build's tests with CTest: a test that failed is run again, up to `--attempts` runs in
all, but a test that crashed is never run again and fails the run at once.

The window tests wait on events with a bound, and a machine loaded by the whole suite at once can
pass that bound: such a test may pass when it runs again, and the run goes on. A test that died by
a signal (a segmentation fault, an abort, a kill), one whose output holds a sanitizer's report,
and one that could not be started are faults that a second run would only hide; the run fails
with their names once the first run is over. Every test that passed only when run again is named
at the end, and appended to `--summary FILE` when given, so that a longer script (.ci/run) can
name them all at its own end.

    run-tests.py BUILD_DIR [--jobs N] [--attempts N] [--summary FILE] [-- CTEST_ARGS...]
"""

import argparse
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

# The kinds CTest gives a failed test in its closing list ("  12 - name (Failed)"). Only these may
# come from a bound that a loaded machine passed; every other kind (SEGFAULT, Subprocess aborted,
# ILLEGAL, BUS, Child killed, Exception: Other, Not Run, ...) is a crash or a broken test.
RETRIED_KINDS = {"Failed", "Timeout"}

# What the sanitizers print when they report; a test with such a report failed for a fault, also
# when the sanitizer let it exit with a plain failure code.
SANITIZER_REPORT = re.compile(
    r"ERROR: (AddressSanitizer|LeakSanitizer|MemorySanitizer|ThreadSanitizer|UndefinedBehaviorSanitizer)"
    r"|WARNING: ThreadSanitizer|: runtime error: "
)

FAILED_LINE = re.compile(r"^\s*\d+\s+-\s+(.+?)\s+\(([^()]*(?:\([^()]*\))?[^()]*)\)\s*$")


def run_ctest(build_dir, args, junit):
    """Runs CTest, echoing its output as it comes; answers its exit code and its output."""
    command = ["ctest", "--test-dir", str(build_dir), "--output-junit", str(junit)] + args
    print("+ " + " ".join(command), flush=True)
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    lines = []
    for line in process.stdout:
        sys.stdout.write(line)
        sys.stdout.flush()
        lines.append(line.rstrip("\n"))
    return process.wait(), lines


def failed_tests(lines):
    """The tests of CTest's closing list "The following tests FAILED:", with their kinds."""
    failed = {}
    listing = False
    for line in lines:
        if line.startswith("The following tests FAILED:"):
            listing = True
            continue
        if not listing:
            continue
        match = FAILED_LINE.match(line)
        if match:
            failed[match.group(1)] = match.group(2).strip()
        elif line.strip() and not line.startswith((" ", "\t")):
            listing = False
    return failed


def outputs(junit):
    """Each test's output as CTest's JUnit file holds it."""
    try:
        root = ET.parse(junit).getroot()
    except (OSError, ET.ParseError):
        return {}
    found = {}
    for case in root.iter("testcase"):
        out = case.find("system-out")
        found[case.get("name")] = out.text if out is not None and out.text else ""
    return found


def crashed(kind, output):
    return kind not in RETRIED_KINDS or SANITIZER_REPORT.search(output) is not None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", type=Path)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--attempts", type=int, default=3)
    parser.add_argument("--summary", type=Path)
    argv = sys.argv[1:]
    extra = argv[argv.index("--") + 1 :] if "--" in argv else []
    options = parser.parse_args(argv[: argv.index("--")] if "--" in argv else argv)
    common = ["--output-on-failure", "-j", str(options.jobs)] + extra
    testing = options.build_dir.resolve() / "Testing"
    testing.mkdir(parents=True, exist_ok=True)

    retried = []  # (name, the run it passed in)
    crashes = {}  # name -> what it died of
    failing = {}
    for attempt in range(1, max(options.attempts, 1) + 1):
        junit = testing / f"attempt-{attempt}.xml"
        args = common if attempt == 1 else common + ["--rerun-failed"]
        code, lines = run_ctest(options.build_dir, args, junit)
        now_failing = failed_tests(lines)
        if code != 0 and not now_failing:
            print(f"run-tests: ctest ended with status {code} and named no failed test", flush=True)
            return code
        if attempt > 1:
            retried += [(name, attempt) for name in failing if name not in now_failing]
        found = outputs(junit)
        for name, kind in now_failing.items():
            if crashed(kind, found.get(name, "")):
                report = "a sanitizer report" if kind in RETRIED_KINDS else kind
                crashes[name] = f"{report} (run {attempt})"
        failing = {name: kind for name, kind in now_failing.items() if name not in crashes}
        if crashes or not failing:
            break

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
