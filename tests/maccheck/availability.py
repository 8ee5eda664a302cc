#!/usr/bin/env python3
"""Calls newer than the deployment target, each made only where @available allows it.

clang enforces this on a Mac (-Werror=unguarded-availability-new), but only for an Apple target,
which Debian's headers cannot be compiled for. The same rule is checked here on clang's syntax
tree of each backend file compiled against GNUstep's headers: every Objective-C message whose
selector the shim declares with an availability above the deployment target must stand in the
first branch of an `if (@available(macOS N, *))` with N at least that version.

Usage: availability.py SHIM DEPLOYMENT_TARGET AST.json...
  Each AST.json is clang's -ast-dump=json of one file (filtered to our namespace); the file's
  source is read from the paths the dump names. Prints one line per unguarded call; exits 1 if
  there is any.
"""
import re
import sys

from clang_json import trees


def version(text):
    parts = [int(part) for part in text.split(".")]
    return tuple(parts + [0] * (3 - len(parts)))


def printable(numbers):
    return ".".join(map(str, numbers[:2]))


def newer_selectors(shim, target):
    """Selector -> version, for every method the shim declares as introduced after `target`."""
    text = re.sub(r"//[^\n]*", "", open(shim).read())
    found = {}
    for declaration in re.finditer(r"[-+]\s*\(([^;]*?)__attribute__\(\(availability\(([^)]*)\)\)\)",
                                   text, re.S):
        fields = dict(re.findall(r"(\w+)\s*=\s*([\d.]+)", declaration.group(2)))
        platform = declaration.group(2).split(",")[0].strip()
        if platform not in ("macos", "macosx") or "introduced" not in fields:
            continue
        signature = re.sub(r"\([^()]*\)", " ", "(" + declaration.group(1))
        parts = re.findall(r"(\w+)\s*:", signature)
        selector = "".join(p + ":" for p in parts) if parts else signature.split()[0]
        introduced = version(fields["introduced"])
        if introduced > version(target):
            found[selector] = introduced
    return found


def guard_version(node, sources):
    """The version of an ObjCAvailabilityCheckExpr, read from its source text."""
    begin, end = node["range"]["begin"], node["range"]["end"]
    if begin.get("file") and begin["file"] not in sources:
        sources[begin["file"]] = open(begin["file"], "rb").read()
    text = sources.get(begin.get("file"), b"")[begin["offset"]:end["offset"] + end.get("tokLen", 1)]
    match = re.search(rb"macOS\s+([\d.]+)", text)
    return version(match.group(1).decode()) if match else None


# The dump names a location's file and line only where they change, also across the trees of one
# dump.
current_file = [None]
current_line = [None]


def unguarded(tree, selectors, sources, problems):

    def note_file(node):
        for key in ("loc", "range"):
            location = node.get(key, {})
            for place in (location, location.get("begin", {}), location.get("end", {})):
                if isinstance(place, dict) and "file" in place:
                    current_file[0] = place["file"]
                    if place["file"] not in sources:
                        sources[place["file"]] = open(place["file"], "rb").read()

    def fill_files(node):
        # Carry the file last named into every location that names none.
        for key in ("loc", "range"):
            location = node.get(key)
            if not isinstance(location, dict):
                continue
            for place in (location, location.get("begin"), location.get("end")):
                if isinstance(place, dict) and "offset" in place:
                    if "file" not in place:
                        place["file"] = current_file[0]
                    if "line" in place:
                        current_line[0] = place["line"]
                    else:
                        place["line"] = current_line[0]

    def walk(node, guards):
        if not isinstance(node, dict):
            return
        note_file(node)
        fill_files(node)
        children = node.get("inner", [])
        if node.get("kind") == "ObjCMessageExpr" and node.get("selector") in selectors:
            needed = selectors[node["selector"]]
            if not any(g is not None and g >= needed for g in guards):
                begin = node["range"]["begin"]
                problems.append("%s:%s: [%s] needs macOS %s and is not inside "
                                "`if (@available(macOS %s, *))`" %
                                (begin.get("file"), begin.get("line", "?"), node["selector"],
                                 printable(needed), printable(needed)))
        if node.get("kind") == "IfStmt" and children and \
                children[0].get("kind") == "ObjCAvailabilityCheckExpr":
            walk(children[0], guards)
            fill_files(children[0])
            guard = guard_version(children[0], sources)
            if len(children) > 1:
                walk(children[1], guards + [guard])
            for child in children[2:]:
                walk(child, guards)
            return
        for child in children:
            walk(child, guards)

    walk(tree, [])


def main():
    shim, target, dumps = sys.argv[1], sys.argv[2], sys.argv[3:]
    selectors = newer_selectors(shim, target)
    if not selectors:
        print("availability: the shim declares no call newer than macOS " + target)
    problems, sources = [], {}
    for dump in dumps:
        for tree in trees(open(dump).read()):
            unguarded(tree, selectors, sources, problems)
    for problem in problems:
        print(problem)
    print("availability: %d call(s) newer than macOS %s declared (%s), %d unguarded" %
          (len(selectors), target, ", ".join(sorted(selectors)), len(problems)))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
