#!/usr/bin/env python3
"""Fails when one function name is defined in two of our libraries.

Reads the external functions each static library given defines (nm -C --defined-only; a folder
stands for every libtessaroll_*.a under it), drops their parameters and the lower-case namespaces
before them (tessaroll::, tessaroll::store::), and names every function that more than one library
defines. Class names stay: QtControls::create and FakeControls::create are two names. Operators are
told apart by their operands, so they are left out.

    unique_names.py LIBRARY.a|FOLDER...
"""

import os
import re
import subprocess
import sys
from collections import defaultdict

NAMESPACE = re.compile(r"^[a-z_][a-z0-9_]*$")


def without_parameters(symbol):
    """'ns::f(int, std::string const&) const' -> 'ns::f'; None when there is no parameter list."""
    symbol = re.sub(r" \[clone [^\]]*\]$", "", symbol)
    end = symbol.rfind(")")
    if end < 0:
        return None
    depth = 0
    for i in range(end, -1, -1):
        if symbol[i] == ")":
            depth += 1
        elif symbol[i] == "(":
            depth -= 1
            if depth == 0:
                return symbol[:i]
    return None


def qualifiers(name):
    """The parts of 'a::B<c::d>::f' split at the '::' outside template arguments."""
    parts, depth, start = [], 0, 0
    for i, char in enumerate(name):
        if char in "<(":
            depth += 1
        elif char in ">)":
            depth -= 1
        elif depth == 0 and name.startswith("::", i):
            parts.append(name[start:i])
            start = i + 2
    parts.append(name[start:])
    return parts


def plain_name(symbol):
    name = without_parameters(symbol)
    if name is None:
        return None
    parts = qualifiers(name)
    while len(parts) > 1 and NAMESPACE.match(parts[0]):
        parts.pop(0)
    if parts[-1].startswith("operator"):
        return None
    return "::".join(parts)


def defined_functions(library):
    listing = subprocess.run(["nm", "-C", "--defined-only", library], check=True, capture_output=True,
                             text=True).stdout
    names = set()
    for line in listing.splitlines():
        fields = line.split(" ", 2)
        if len(fields) == 3 and fields[1] == "T":
            name = plain_name(fields[2])
            if name:
                names.add(name)
    return names


def libraries_in(paths):
    found = []
    for path in paths:
        if not os.path.isdir(path):
            found.append(path)
            continue
        for folder, _, files in os.walk(path):
            found += [os.path.join(folder, f) for f in files if re.match(r"libtessaroll_.*\.a$", f)]
    return sorted(found)


def main(paths):
    libraries = libraries_in(paths)
    if not libraries:
        print(__doc__, file=sys.stderr)
        return 2
    owners = defaultdict(list)
    for library in libraries:
        for name in defined_functions(library):
            owners[name].append(os.path.basename(library))
    shared = {name: libs for name, libs in owners.items() if len(libs) > 1}
    for name in sorted(shared):
        print(f"{name}: defined in {', '.join(sorted(shared[name]))}")
    if shared:
        print(f"{len(shared)} name(s) defined in more than one library", file=sys.stderr)
        return 1
    print(f"{len(owners)} function names, each defined in one of {len(libraries)} libraries")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
