#!/usr/bin/env python3
"""Every class of ours that code looks up by its type (findChild, findChildren, qobject_cast)
declares Q_OBJECT. Without it the lookup matches the nearest base that has one, and answers the
first widget of that base's kind, whatever its real class: a downcast of the wrong object."""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FOLDERS = ["tolvo", "common", "testing"]
LOOKUP = re.compile(r"\b(?:findChild|findChildren|qobject_cast)\s*<\s*(?:const\s+)?([A-Za-z_][\w:]*)\s*\*")
CLASS = re.compile(r"^\s*(?:class|struct)\s+(?:\w+\s+)?([A-Za-z_]\w*)\s*(?:final\s*)?:\s*[^;{]*\{", re.MULTILINE)


def main():
    sources = [p for folder in FOLDERS for p in (ROOT / folder).rglob("*") if p.suffix in (".h", ".cpp")]
    texts = {p: p.read_text(errors="replace") for p in sources}
    looked_up = {}
    for path, text in texts.items():
        for match in LOOKUP.finditer(text):
            name = match.group(1).split("::")[-1]
            if name.startswith("Q") and name[1:2].isupper():
                continue  # the toolkit's own classes
            looked_up.setdefault(name, f"{path.relative_to(ROOT)}:{text.count(chr(10), 0, match.start()) + 1}")
    faults = []
    for name, where in sorted(looked_up.items()):
        bodies = []
        for path, text in texts.items():
            for match in CLASS.finditer(text):
                if match.group(1) != name:
                    continue
                # The class's own part: up to the next class defined at the same place or the end.
                rest = text[match.end():]
                following = CLASS.search(rest)
                bodies.append((path, rest[: following.start() if following else len(rest)]))
        if not bodies:
            continue  # a template parameter or a class of a library
        if not any("Q_OBJECT" in body for _, body in bodies):
            faults.append(f"{name} (looked up at {where}; defined in {bodies[0][0].relative_to(ROOT)}) has no Q_OBJECT")
    for fault in faults:
        print(fault)
    print(f"check-qobject-lookups: {len(looked_up)} classes looked up by type, {len(faults)} without Q_OBJECT")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
