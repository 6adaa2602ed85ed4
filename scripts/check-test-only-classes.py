#!/usr/bin/env python3
"""Every class of the three programs that a test builds is reached by a program itself.

A class that only tests construct passes its own tests while the application never runs it: the
feature it holds is missing for the user though every test is green. This check reads the sources
of tolvo/, tolvo-cli/, tolvo-bridge/ and common/ (comments and string literals removed) and cuts
each file into parts: the body of each class with its head (so that a base class counts as named
by the class that derives from it), each member function defined outside its class
(`Name::...`, a part of that class), each free function with its declarations, and what stands
at namespace level outside any function (initialisers of variables, which run at start). From
each program's `main` and from that namespace-level code it follows every name a reached part
holds, to the classes and functions of that name. A class is reached when a reached part names it.

A class that no program reaches (whether tests build it or nothing does) fails the check, unless
EXCEPTIONS below lists it with the reason why that is right; an exception that a program reaches
by now fails too, so the list stays true. The reach is read from names, not from a compiler: a
class named only where it is never built (a pointer left empty) counts as reached. `--why NAME` prints the chain by which the programs reach NAME.
"""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PRODUCT = ["tolvo", "tolvo-cli", "tolvo-bridge", "common"]
TESTS = ["tolvo/tests", "tolvo-cli/tests", "tolvo-bridge/tests", "common/tests", "testing"]
NOT_PRODUCT = ("tests", "fuzz", "bench")

# Classes that no program builds, each with the reason that is right: a test double of a
# platform facility, or a class whose work the application does another way (named here) while
# the behaviour stays reachable.
EXCEPTIONS = {
    # Test doubles: the application builds the real facility.
    "FixedPlatformInfo": "a test double of PlatformInfo; the application reads the real platform (LinuxPlatformInfo)",
    "InMemoryPreferencesStore": "a test double of PreferencesStore; the application keeps its preferences in QSettings (SettingsPreferencesStore, main.cpp)",
    "ActiveEnvironmentValue": "a settable ActiveEnvironmentSource for tests and the gallery; the application's "
    "source is the environment list's (app/variable_suggestions)",
    "ScopedNestedJsonByteCap": "sets the byte cap of nested-JSON recipes while a test or fuzz replay runs",
    # Work the application does another way.
    "ExecutePreScriptUseCase": "the Run-script buttons run one script through ExecuteHierarchicalScriptsUseCase "
    "(runScriptOnItsOwn, presentation/scripts), with the same 30-second limit and sample response",
    "ExecutePostScriptUseCase": "as ExecutePreScriptUseCase",
    "ExecuteScriptParams": "the parameters of ExecutePreScriptUseCase and ExecutePostScriptUseCase",
    "ResizableWidget": "the request tab splits editor and response with a QSplitter (requestResponseDivider), "
    "draggable by pointer and keys, that keeps its minimum heights and minimizes the response",
    "Heights": "a member of ResizableWidget",
    "MaterialWidget": "the form-data type cell and the cURL paste step take the theme's palette through Themed",
    "TextLineTable": "the code editor converts offsets through EditorPositions (text_offsets.h)",
    "WorkspaceContextProvider": "screens read the current workspace, organization and environment from "
    "CurrentWorkspaceBloc, CurrentOrganizationBloc and the environments holder directly",
    "WorkspaceContext": "the record of WorkspaceContextProvider",
    "AuthDisplayInfo": "the auth tabs of requests, folders and collections show inherited auth through "
    "NodeAuthBloc's LoadAuthInheritance; the tree shows no auth of its own",
    "PopupMenuItemData": "the tree's context menu is CollectionTreeMenu, whose entries carry their labels and actions",
    "CliExportValidationIssue": "the export result keeps no validation issues, so they are not read",
}

IDENT = re.compile(r"[A-Za-z_]\w*")
CLASS_HEAD = re.compile(
    r"\b(?:class|struct|union)\s+(?:\[\[[^\]]*\]\]\s*)?(?:alignas\([^)]*\)\s*)?([A-Za-z_]\w*)\s*(?:final\s*)?"
    r"(?::(?!:)[^;{]*)?\{"
)
# A class defined inside another one out of its body ("struct Outer::Inner {"): part of Outer.
NESTED_HEAD = re.compile(r"\b(?:class|struct)\s+([A-Za-z_]\w*)\s*::\s*[A-Za-z_]\w*[^;{]*\{")
ALIAS = re.compile(r"\busing\s+([A-Za-z_]\w*)\s*=")
METHOD = re.compile(r"\b([A-Za-z_]\w*)\s*(?:<[^<>;{}()]*>)?\s*::\s*(?:~\s*)?(?:operator\s*[^\s(]+|[A-Za-z_]\w*)\s*\(")
FUNCTION = re.compile(r"(?:operator\s*[^\s(]+|\b([A-Za-z_]\w*))\s*\(")
KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "decltype", "alignof", "catch", "static_assert",
            "noexcept", "requires", "template", "defined", "__attribute__", "alignas"}


def strip(text):
    """The text with comments, preprocessor lines, string and character literals blanked."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A preprocessor line (with its continuations): an #include names no class it builds.
            j = i
            while True:
                j = text.find("\n", j)
                if j < 0 or text[j - 1] != "\\":
                    break
                j += 1
            i = n if j < 0 else j
            continue
        if c == "\n":
            line_start = True
        elif not c.isspace():
            line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(" " + "\n" * text.count("\n", i, j))
            i = j
        elif text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^()\\\s]{0,16})\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i + m.end())
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c == '"' or (c == "'" and not digit_separator(text, i)):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def digit_separator(text, i):
    """True when the quote at `i` stands inside a number (1'000) rather than opening a literal."""
    before = text[i - 1] if i > 0 else " "
    if not (before.isalnum() or before == "_"):
        return False
    word = re.search(r"[A-Za-z_0-9]+$", text[:i]).group(0)
    return word not in ("u", "U", "L", "u8")


def matching_brace(text, start):
    """The index just after the brace that closes the one at `start`."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def function_name(head):
    """The name of the function a namespace-level head defines or declares, or None."""
    depth = 0
    # The first "(" outside template brackets: the name stands before it.
    for m in FUNCTION.finditer(head):
        before = head[: m.start()]
        if before.count("<") - before.count(">") > 0 or before.count("(") - before.count(")") > 0:
            continue
        name = m.group(1)
        if name is None:
            return "operator"
        if name in KEYWORDS:
            return None
        return name
    return None


def parts(text, classes):
    """(kind, name, text) triples: kind "class" (its body and members), "function" (a free
    function's definition or declaration) or "root" (namespace-level code outside functions)."""
    found = []

    def items(begin, end):
        i = head_start = begin
        while i < end:
            c = text[i]
            if c in ";{}":
                head = text[head_start:i]
                if c == "{" and (head.count("(") > head.count(")") or re.search(r"=\s*$", head)):
                    i = matching_brace(text, i)  # a default argument or an initialiser's braces
                    continue
                close = matching_brace(text, i) if c == "{" else i + 1
                alias = ALIAS.match(head.strip())
                if c == ";" and re.fullmatch(r"\s*(?:template\s*<[^;]*>\s*)?(?:class|struct)\s+\w+\s*", head):
                    pass  # a declaration ahead of the class
                elif c == ";" and re.search(r"\btemplate\s+(?:class|struct)\b", head):
                    pass  # an explicit instantiation: it builds nothing
                elif alias:
                    found.append(("class", alias.group(1), text[head_start:close]))
                elif c == "{" and re.search(r"\b(?:namespace|extern)\b[^;()]*$", head):
                    items(i + 1, close - 1)
                elif c == "}":
                    pass
                else:
                    whole = text[head_start:close]
                    cls = CLASS_HEAD.search(text, head_start, i + 1) if c == "{" else None
                    method = METHOD.search(head)
                    nested = NESTED_HEAD.search(text, head_start, i + 1) if c == "{" else None
                    if cls and cls.end() == i + 1 and "(" not in text[head_start:cls.start()]:
                        found.append(("class", cls.group(1), whole))
                    elif nested and nested.end() == i + 1 and nested.group(1) in classes:
                        found.append(("class", nested.group(1), whole))
                    elif method and method.group(1) in classes and "=" not in head[: method.start()]:
                        found.append(("class", method.group(1), whole))
                    elif (name := function_name(head)) and "=" not in head.split("(")[0]:
                        found.append(("function", name, whole))
                    else:
                        found.append(("root", None, whole))
                i = close
                head_start = i
            else:
                i += 1
        if text[head_start:end].strip():
            found.append(("root", None, text[head_start:end]))

    items(0, len(text))
    return found


def sources(folders, keep):
    for folder in folders:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix in (".h", ".cpp") and keep(path):
                yield path


def is_product(path):
    return not any(p in NOT_PRODUCT for p in path.relative_to(ROOT).parts)


def main():
    product = {p: strip(p.read_text(errors="replace")) for p in sources(PRODUCT, is_product)}
    defined = {}  # class name -> the file that defines it
    aliases = set()
    for path, text in product.items():
        for m in CLASS_HEAD.finditer(text):
            defined.setdefault(m.group(1), path)
        aliases.update(m.group(1) for m in ALIAS.finditer(text))
    classes = set(defined) | aliases

    split = {path: parts(text, classes) for path, text in product.items()}
    functions = {name for ps in split.values() for kind, name, _ in ps if kind == "function"}

    names_in = {}  # ("class"|"function"|"root", name) -> the nodes its parts name
    where = {}  # (node, named node) -> the first file where the one names the other
    for path, ps in split.items():
        for kind, name, body in ps:
            node = (kind, name)
            idents = set(IDENT.findall(body))
            named = {("class", n) for n in idents & classes} | {("function", n) for n in idents & functions}
            named.discard(node)
            names_in.setdefault(node, set()).update(named)
            for n in named:
                where.setdefault((node, n), path)

    reached = {}  # node -> the node that reached it first
    todo = [(("function", "main"), None), (("root", None), None)]
    while todo:
        node, by = todo.pop(0)
        if node in reached:
            continue
        reached[node] = by
        todo.extend((n, node) for n in names_in.get(node, ()))

    if len(sys.argv) > 2 and sys.argv[1] == "--why":
        node = ("class", sys.argv[2]) if sys.argv[2] in classes else ("function", sys.argv[2])
        if node not in reached:
            print(f"{sys.argv[2]} is not reached by the programs")
        while node in reached and reached[node] is not None:
            by = reached[node]
            print(f"{node[1]} is named by {by[1] or 'namespace-level code'} in {where[(by, node)].relative_to(ROOT)}")
            node = by
        return 0

    in_tests = set()
    for path in sources(TESTS, lambda p: True):
        in_tests.update(set(IDENT.findall(strip(path.read_text(errors="replace")))) & classes)

    reached_classes = {name for kind, name in reached if kind == "class"}
    faults = []
    for name in sorted(set(defined) - reached_classes):
        if name in EXCEPTIONS:
            continue
        who = "tests only" if name in in_tests else "nothing"
        faults.append(f"{name} ({defined[name].relative_to(ROOT)}) is built by {who}: no program reaches it")
    for name in sorted(EXCEPTIONS):
        if name in reached_classes or name not in classes:
            faults.append(f"{name} is listed as an exception, but a program reaches it now (or it is gone)")
    for fault in faults:
        print(fault)
    print(f"check-test-only-classes: {len(classes)} classes, {len(reached_classes)} reached by the programs, "
          f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
