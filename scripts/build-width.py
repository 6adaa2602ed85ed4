#!/usr/bin/env python3
"""Prints how many jobs a build of BUILD_DIR runs at once, and says why on standard error, as the
build's first line: no more than the cores, and no more than the memory available now holds
(scripts/machine_width.py) at a compile's size, more for a sanitized tree (TOLVO_SANITIZE or
TOLVO_FUZZ in its CMakeCache.txt: the tree is configured first), with room kept for the links the
tree's link pool lets run beside them (its depth in the tree's rules.ninja). JOBS, when given and
not empty, is taken as it is. Memory taken after the start is seen by each compile's own gate
(scripts/memory-gate, in front of the compiler).

    build-width.py BUILD_DIR [JOBS]
"""

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import machine_width  # noqa: E402

def setting(cache, name):
    """Whether the cache sets the option `name` on."""
    return re.search(rf"^{name}:BOOL=(ON|TRUE|1|YES|Y)$", cache, re.M | re.I) is not None


def link_pool(build_dir):
    """The depth of the tree's pool of links (tolvo_link), or 0 when it has none."""
    try:
        rules = (Path(build_dir) / "CMakeFiles" / "rules.ninja").read_text(errors="replace")
    except OSError:
        return 0
    found = re.search(r"^pool tolvo_link\n\s+depth = (\d+)$", rules, re.M)
    return int(found[1]) if found else 0


def sizes(cache):
    """(GiB a compile, GiB a link, what the tree is) for the tree of `cache`."""
    fuzz = setting(cache, "TOLVO_FUZZ")
    sanitized = fuzz or setting(cache, "TOLVO_SANITIZE")
    shared = setting(cache, "TOLVO_SHARED_LIBS") and not fuzz
    compile_gib = machine_width.SANITIZED_COMPILE_GIB if sanitized else machine_width.COMPILE_GIB
    if fuzz:  # its programs link the console tool's libraries only
        link_gib = 0.0
    elif shared:
        link_gib = machine_width.SHARED_LINK_GIB
    else:
        link_gib = machine_width.SANITIZED_STATIC_LINK_GIB if sanitized else machine_width.STATIC_LINK_GIB
    kind = ("a fuzz" if fuzz else "a sanitized" if sanitized else "a plain") + " tree"
    kind += "" if fuzz else " of shared libraries" if shared else " of static libraries"
    return compile_gib, link_gib, kind


def main():
    argv = sys.argv[1:]
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    build_dir = argv[0]
    given = argv[1].strip() if len(argv) > 1 else ""
    if given:
        print(f"build: {given} jobs at once in {build_dir} (JOBS={given})", file=sys.stderr, flush=True)
        print(given)
        return 0
    try:
        cache = (Path(build_dir) / "CMakeCache.txt").read_text(errors="replace")
    except OSError:
        cache = ""
    compile_gib, link_gib, kind = sizes(cache)
    jobs, why = machine_width.width(compile_gib, links=link_pool(build_dir), link_gib=link_gib)
    print(f"build: {jobs} jobs at once in {build_dir}, {kind} ({why}; each compile waits while the memory "
          f"available does not hold it; JOBS=N sets another)",
          file=sys.stderr, flush=True)
    print(jobs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
