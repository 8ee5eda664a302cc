#!/usr/bin/env python3
"""What the Mac build compiles, read from the project's CMake files as CMake would on a Mac.

Only the few commands our CMake files use are understood: set, list(APPEND), if(APPLE),
if(NOT APPLE), else, endif, return, add_library, add_executable, target_sources,
target_link_libraries and our veloquin_test; function and foreach bodies are skipped, and any
other if() counts as true. That is enough to tell, for each test program a Mac build makes,
which of our files end up in it.

Usage: mac_build.py ROOT tests
  One line per test program: its name, a tab, and the files (relative to ROOT) of every target
  it links, its own sources first, separated by spaces.
"""
import os
import re
import sys

FOLDERS = ["platform", "core", "installer", "uninstaller", "tests"]
LIBRARY_KINDS = {"STATIC", "SHARED", "OBJECT", "INTERFACE", "MODULE"}
SCOPES = {"PUBLIC", "PRIVATE", "INTERFACE"}


def commands(text):
    """The commands of a CMake file, as (name, [arguments]) with comments and quotes removed."""
    text = re.sub(r"#[^\n]*", "", text)
    for match in re.finditer(r"(\w+)\s*\(((?:[^()]|\([^()]*\))*)\)", text):
        arguments = re.findall(r'"[^"]*"|[^\s"]+', match.group(2))
        yield match.group(1).lower(), [a.strip('"') for a in arguments]


def expand(arguments, variables):
    words = []
    for argument in arguments:
        expanded = re.sub(r"\$\{(\w+)\}", lambda m: " ".join(variables.get(m.group(1), [])),
                          argument)
        words.extend(expanded.split() if "${" in argument else [expanded])
    return [w for w in words if w and not w.startswith("$<")]


def read(root):
    targets, links, tests = {}, {}, []
    for folder in FOLDERS:
        path = os.path.join(root, folder, "CMakeLists.txt")
        variables, active, skipping = {}, [True], 0
        for name, arguments in commands(open(path).read()):
            if name in ("function", "foreach", "macro"):
                skipping += 1
                continue
            if name in ("endfunction", "endforeach", "endmacro"):
                skipping -= 1
                continue
            if skipping:
                continue
            if name == "if":
                condition = " ".join(arguments)
                truth = {"APPLE": True, "NOT APPLE": False}.get(condition, True)
                active.append(active[-1] and truth)
                continue
            if name == "else":
                parent = active[-2] if len(active) > 1 else True
                active[-1] = parent and not active[-1]
                continue
            if name == "endif":
                active.pop()
                continue
            if not all(active):
                continue
            if name == "return":
                break
            words = expand(arguments, variables)
            if name == "set" and words:
                variables[words[0]] = words[1:]
            elif name == "list" and words[:1] == ["APPEND"]:
                variables.setdefault(words[1], []).extend(words[2:])
            elif name in ("add_library", "add_executable", "target_sources") and words:
                sources = [os.path.normpath(os.path.join(folder, w)) for w in words[1:]
                           if w.endswith((".cpp", ".mm"))]
                targets.setdefault(words[0], []).extend(sources)
            elif name == "target_link_libraries" and words:
                links.setdefault(words[0], []).extend(
                    w for w in words[1:] if w not in SCOPES and not w.startswith("-"))
            elif name == "veloquin_test" and words:
                part, sources, libraries = None, [], ["test_support"]
                for word in words[1:]:
                    if word in ("SOURCES", "LIBS", "RUNS_PROGRAMS", "SHARDS"):
                        part = word
                    elif part == "SOURCES":
                        sources.append(os.path.normpath(os.path.join(folder, word)))
                    elif part == "LIBS":
                        libraries.append(word)
                targets[words[0]] = sources
                links[words[0]] = libraries
                tests.append(words[0])
    return targets, links, tests


def closure(target, targets, links):
    """Every file of `target` and of what it links, its own first, each once."""
    seen, files, pending = set(), [], [target]
    while pending:
        current = pending.pop(0)
        if current in seen:
            continue
        seen.add(current)
        files.extend(f for f in targets.get(current, []) if f not in files)
        pending.extend(links.get(current, []))
    return files


def main():
    root, what = sys.argv[1], sys.argv[2]
    targets, links, tests = read(root)
    if what == "tests":
        for test in tests:
            print(test + "\t" + " ".join(closure(test, targets, links)))


if __name__ == "__main__":
    main()
