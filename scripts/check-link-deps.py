#!/usr/bin/env python3
"""Fails when a static library of the build calls code of another library of the build
without naming it among its link libraries (directly or through the libraries it names).

Such a library links only while some other library that names the missing one happens to
come later on the link line: the order that a Debug build gives can hide it, a Release
build (where other calls are inlined away) shows it.

Input: the file that CMake writes at configure time (link-deps.txt in the build tree),
one line per library target: name, archive path (empty for an interface library), and
its link libraries, separated by tabs, the link libraries by ';'.
"""
import os
import subprocess
import sys
from collections import defaultdict
from concurrent.futures import ThreadPoolExecutor

STRONG = set("TDBRG")  # defined in text, data, bss, read-only or small data: one owner


def symbols(archive):
    out = subprocess.run(["nm", "-g", "--no-sort", archive], capture_output=True, text=True,
                         check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] == "U":
            undefined.add(parts[1])
        elif len(parts) == 3 and parts[1] in STRONG:
            defined.add(parts[2])
    return defined, undefined - defined


def main(path):
    archives, deps = {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, archive, links = (line.split("\t") + ["", ""])[:3]
            archives[name] = archive
            deps[name] = [d for d in links.split(";") if d]

    def closure(name, seen=None):
        seen = set() if seen is None else seen
        stack = [name]
        while stack:
            n = stack.pop()
            for d in deps.get(n, []):
                if d in deps and d not in seen:
                    seen.add(d)
                    stack.append(d)
        return seen

    owners = defaultdict(set)
    needs = {}
    built = [(name, archive) for name, archive in archives.items() if archive]
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        read = pool.map(lambda item: (item[0], symbols(item[1])), built)
        for name, (defined, undefined) in read:
            for s in defined:
                owners[s].add(name)
            needs[name] = undefined

    problems = defaultdict(lambda: defaultdict(list))
    for name, undefined in sorted(needs.items()):
        reach = closure(name)
        for s in undefined:
            found = owners.get(s)
            if not found or name in found or found & reach:
                continue
            for owner in found:
                problems[name][owner].append(s)

    if not problems:
        print(f"every one of {len(needs)} libraries names the libraries it calls")
        return 0
    for name, missing in sorted(problems.items()):
        for owner, syms in sorted(missing.items()):
            shown = subprocess.run(["c++filt"], input="\n".join(sorted(syms)[:3]),
                                   capture_output=True, text=True).stdout.split("\n")
            print(f"{name} calls {owner} without linking it, e.g. {shown[0]}")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
