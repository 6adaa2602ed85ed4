"""How many jobs the machine takes at once: no more than its cores, and no more than the memory
that is available now holds at a size each. The build (scripts/build-width.py) and the test
runner (scripts/run-tests.py) choose their widths by this one rule.

The sizes are the largest measured, with some room. A compile of the window tests (the heaviest
files, tolvo/tests/shell/*) peaked at 1.8 GiB, 2.0 GiB with the sanitizers. A link of the largest
test program (tolvo_shell_tests, with mold) took 1.4 GiB against the shared libraries of a
TOLVO_SHARED_LIBS tree, and 4.2 GiB linked statically, for a few seconds; a sanitized object is
2.3 times the size of a plain one, and its static link is counted so. CMake's link pool
(tolvo_link in CMakeLists.txt) lets no more than its depth of links run at once, and the build
keeps room for that many links beside its compiles. A test of a sanitized tree with the programs
it starts takes up to 5 GiB and two of CTest's slots.

Memory that another program takes after a build or a run has started is not in those widths:
each compile and each test passes scripts/memory-gate, which starts it only while the memory
available then holds its size (`admits`).
"""

import os

COMPILE_GIB = 2.0
SANITIZED_COMPILE_GIB = 2.5
SHARED_LINK_GIB = 2.0
STATIC_LINK_GIB = 4.5
SANITIZED_STATIC_LINK_GIB = 9.5
SANITIZED_TEST_SLOT_GIB = 2.5
# The largest test without the sanitizers (a settings file of 200,000 members read by the
# application) peaked at 0.5 GiB, where it took 1.8 GiB with them.
TEST_SLOT_GIB = 1.0
# A job just started has not taken its memory yet: for this long after its start, its size is
# counted as taken beside what the kernel says is available.
RAMP_SECONDS = 5.0

KIB_PER_GIB = 1024 * 1024


def available_kib(meminfo_path="/proc/meminfo"):
    """The memory the kernel says is available for new work (MemAvailable: free memory and the
    caches it can drop), or 0 when it cannot be read."""
    try:
        with open(meminfo_path) as meminfo:
            fields = dict(line.split(":", 1) for line in meminfo if ":" in line)
        return int((fields.get("MemAvailable") or fields["MemTotal"]).split()[0])
    except (OSError, KeyError, ValueError, IndexError):
        return 0


def width(gib_each, limit=None, kib=None, links=0, link_gib=0.0):
    """(jobs, why): no more than `limit` (the cores when None), and no more than the available
    memory holds at `gib_each` a job, at least one. When up to `links` of the jobs may be links of
    `link_gib` each, the room for them is kept first."""
    cores = os.cpu_count() or 1
    limit = min(cores, limit) if limit is not None else cores
    kib = available_kib() if kib is None else kib
    gib = kib / KIB_PER_GIB
    extra = links * max(0.0, link_gib - gib_each)
    held = int((gib - extra) // gib_each) if kib else limit
    jobs = max(1, min(max(1, limit), held))
    why = f"{cores} cores, {gib:.1f} GiB of memory available, {gib_each:g} GiB each"
    if extra:
        why += f", {extra:g} GiB more kept for {links} links at once of {link_gib:g} GiB"
    return jobs, why


def admits(kib, gib_each, running, now):
    """Whether one more job of `gib_each` may start now, beside `running`, the (GiB, start time)
    of each job of ours that runs: always when none runs (so a wait cannot last for ever) or when
    the available memory (`kib`, 0 when unknown) cannot be read; otherwise only while it holds the
    job once the jobs started in the last RAMP_SECONDS have taken theirs."""
    if not running or not kib:
        return True
    starting = sum(gib for gib, started in running if now - started < RAMP_SECONDS)
    return kib / KIB_PER_GIB - starting >= gib_each
