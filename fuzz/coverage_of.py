#!/usr/bin/env python3
"""The line coverage of the code a fuzz target is aimed at, from `llvm-cov export` JSON.

    coverage_of.py <export.json> <source>... [--functions <regex>]

Sums the lines of the named source files only (compared by their real paths), or, with
--functions, of the functions whose names (demangled or not) match the regex inside
those files. A named file missing from the data is an error: llvm-cov's own report
falls back to every file of the binary then, which is not the number asked for.
Prints "covered/total lines (percent)".
"""
import json
import os
import re
import sys


def main(argv):
    functions = None
    if "--functions" in argv:
        at = argv.index("--functions")
        functions = re.compile(argv[at + 1])
        argv = argv[:at] + argv[at + 2:]
    export, sources = argv[0], [os.path.realpath(s) for s in argv[1:]]
    if not sources:
        sys.exit("coverage_of.py: no source files named")
    with open(export) as f:
        data = json.load(f)["data"][0]
    files = {os.path.realpath(entry["filename"]): entry for entry in data["files"]}
    # A compiler run through ccache may record a path relative to the build folder:
    # then the one file whose path ends in the source's folder and name stands for it.
    for s in list(sources):
        if s in files:
            continue
        tail = os.sep + os.path.join(os.path.basename(os.path.dirname(s)), os.path.basename(s))
        alike = [f for f in files if f.endswith(tail)]
        if len(alike) == 1:
            files[s] = files[alike[0]]
            for function in data.get("functions", []):
                function["filenames"] = [s if os.path.realpath(n) == alike[0] else n for n in function["filenames"]]
    missing = [s for s in sources if s not in files]
    if missing:
        sys.exit("coverage_of.py: not in the coverage data: " + " ".join(missing))

    covered = total = 0
    if functions is None:
        for s in sources:
            lines = files[s]["summary"]["lines"]
            covered += lines["covered"]
            total += lines["count"]
    else:
        # A function's lines: those its code regions (kind 0) in its own file span; a
        # line is covered when one of them ran.
        lines = {}
        for function in data.get("functions", []):
            names = function["filenames"]
            if not names or os.path.realpath(names[0]) not in sources:
                continue
            if not functions.search(function["name"]):
                continue
            for start, _, end, _, count, file_id, _, kind in function["regions"]:
                if file_id != 0 or kind != 0:
                    continue
                for line in range(start, end + 1):
                    key = (names[0], line)
                    lines[key] = lines.get(key, False) or count > 0
        if not lines:
            sys.exit("coverage_of.py: no function matching " + functions.pattern)
        total = len(lines)
        covered = sum(lines.values())
    percent = 100.0 * covered / total if total else 0.0
    print(f"{covered}/{total} lines ({percent:.1f}%)")


if __name__ == "__main__":
    main(sys.argv[1:])
