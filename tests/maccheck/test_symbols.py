#!/usr/bin/env python3
"""Our symbols in the test programs a Mac build makes, as a Mac link would see them.

For each test program, every C++ function or variable its objects use that is ours (any mangled
name outside the standard library, GoogleTest and the C++ runtime) must be defined by one of the
program's own objects: its tests, the support and doubles built for the Mac, our libraries and
the macOS backend. A test that calls what only the Linux layer defines, or a double that reaches
into platform/posix or platform/linux for a function the Mac does not have, is reported here. No
platform:: symbol may be defined twice in one program.

Usage: test_symbols.py WORK PROGRAMS
  PROGRAMS holds a line per program: its name, a tab, and its objects (relative to WORK),
  separated by spaces. Prints one line per problem; exits 1 if there is any.
"""
import subprocess
import sys

# What the Mac's own libraries define: the C++ standard library and runtime, and GoogleTest.
NOT_OURS = ("std::", "testing::", "__gnu_cxx::", "__cxxabiv1::", "operator new", "operator delete",
            "typeinfo for std::", "typeinfo for testing::", "typeinfo for __cxxabiv1::",
            "vtable for std::", "vtable for testing::", "vtable for __cxxabiv1::",
            "typeinfo name for std::", "typeinfo for int", "typeinfo for char", "typeinfo for void",
            "typeinfo for long", "typeinfo for unsigned", "typeinfo for bool",
            "typeinfo for double", "VTT for std::", "construction vtable for std::")
STRONG = set("ABCDGRST")
WEAK = set("VWu")


def symbols(work, objects):
    output = subprocess.run(["nm", "-A", "-P"] + objects, cwd=work, capture_output=True,
                            text=True, check=True).stdout
    table = []
    for line in output.splitlines():
        fields = line.split()
        if len(fields) >= 3:
            table.append((fields[0].rstrip(":").removesuffix(".o"), fields[1], fields[2]))
    return table


def demangled(names):
    output = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True,
                            check=True).stdout.splitlines()
    string = "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >"
    return {name: text.replace(string, "std::string").replace("[abi:cxx11]", "")
            for name, text in zip(names, output)}


def main():
    work, programs = sys.argv[1], sys.argv[2]
    problems = []
    for line in open(programs):
        name, _, objects = line.rstrip("\n").partition("\t")
        table = symbols(work, objects.split())
        readable = demangled(sorted({symbol for _, symbol, _ in table}))
        defined, strong, users = set(), {}, {}
        for source, symbol, kind in table:
            if kind in STRONG or kind in WEAK:
                defined.add(symbol)
            if kind in STRONG:
                strong.setdefault(symbol, []).append(source)
            if kind == "U" and symbol.startswith("_Z"):
                users.setdefault(symbol, []).append(source)
        for symbol, sources in sorted(users.items()):
            text = readable[symbol]
            if symbol in defined or text.startswith(NOT_OURS):
                continue
            problems.append("%s: %s, used by %s, is defined by none of its files on the Mac" %
                            (name, text, ", ".join(sorted(set(sources)))))
        for symbol, sources in sorted(strong.items()):
            if len(sources) > 1 and "platform::" in readable[symbol]:
                problems.append("%s: %s is defined more than once, in %s" %
                                (name, readable[symbol], ", ".join(sources)))
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
