#!/usr/bin/env python3
"""Checks that the tree's layers depend downward only.

- No file of a lower layer (platform/, common/, gnss/, tracks/) includes a
  header that lives in a higher one (engine/, navigation/, program/), by a
  relative path or through an include folder.
- No source file is compiled into the libraries of two top folders, except
  the tables that the architecture shares on purpose, each compiled with
  hidden symbols (the code page 936 table, the offset transform).

Usage: check-layers.py [SOURCE_DIR]; prints each fault and exits 1 if any.
"""
import os
import re
import sys

LOWER = ("platform", "common", "gnss", "tracks")
HIGHER = ("engine", "navigation", "program")
# Sources compiled into more than one library by design.
SHARED_ON_PURPOSE = {"common/Cp936Table.cpp", "offset/OffsetTransform.cpp"}
# Folders whose CMake files build programs, benchmarks or demos, not libraries.
NOT_LIBRARIES = ("tools", "bench", "fuzz")
SOURCE_ENDINGS = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc", ".def")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def tracked_files(root):
    out = []
    for top, dirs, files in os.walk(root):
        rel_top = os.path.relpath(top, root)
        if rel_top == ".":
            dirs[:] = [d for d in dirs if not d.startswith((".", "build", "device"))]
        for name in files:
            out.append(os.path.normpath(os.path.join(rel_top, name)))
    return out


def top_folder(rel):
    return rel.split(os.sep, 1)[0]


def check_includes(root, files):
    headers = [f for f in files if f.endswith((".h", ".hpp", ".inc", ".def"))]
    faults = []
    for rel in files:
        if top_folder(rel) not in LOWER or not rel.endswith(SOURCE_ENDINGS):
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                name = m.group(1)
                # By a path relative to the including file.
                beside = os.path.normpath(os.path.join(os.path.dirname(rel), name))
                if os.path.exists(os.path.join(root, beside)):
                    found = [beside]
                else:
                    # Through an include folder: every header of the tree whose
                    # path ends in the name.
                    found = [h for h in headers if h == name or h.endswith(os.sep + name)]
                if found and all(top_folder(h) in HIGHER for h in found):
                    faults.append(f"{rel}:{number}: includes {name} ({found[0]}), a header of a higher layer")
    return faults


SOURCE_REF = re.compile(r"\$\{(CMAKE_SOURCE_DIR|CMAKE_CURRENT_SOURCE_DIR|CMAKE_CURRENT_LIST_DIR)\}/([^\s)\"]+\.(?:cpp|cc|c))\b")


def check_sources(root, files):
    listed = {}  # source -> top folders whose CMake files list it
    for rel in files:
        name = os.path.basename(rel)
        if name != "CMakeLists.txt" and not name.endswith(".cmake"):
            continue
        folder = top_folder(rel)
        if folder in NOT_LIBRARIES or folder == "cmake":
            continue
        base = os.path.dirname(rel)
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for m in SOURCE_REF.finditer(text):
            var, path = m.groups()
            if var == "CMAKE_SOURCE_DIR":
                source = os.path.normpath(path)
            elif var == "CMAKE_CURRENT_LIST_DIR":
                source = os.path.normpath(os.path.join(base, path))
            else:  # the folder of the CMakeLists.txt that includes the fragment
                source = os.path.normpath(os.path.join(folder, path))
            if "/tests/" in "/" + source or source in SHARED_ON_PURPOSE:
                continue
            listed.setdefault(source, set()).add(folder)
    faults = []
    for source, folders in sorted(listed.items()):
        owners = folders | {top_folder(source)}
        if len(owners) > 1:
            faults.append(f"{source}: compiled into the libraries of {', '.join(sorted(owners))}")
    return faults


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    files = tracked_files(root)
    faults = check_includes(root, files) + check_sources(root, files)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"layers: {len(files)} files checked, every dependency points downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
