#!/usr/bin/env python3
"""coverage_of.py on made-up `llvm-cov export` data: only the named file or functions
count, and a named file missing from the data is an error rather than the whole binary."""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def export(files, functions):
    return {"type": "llvm.coverage.json.export", "version": "2.0.1",
            "data": [{"files": [{"filename": name, "summary": {"lines": {"count": count, "covered": covered}}}
                                for name, count, covered in files],
                      "functions": functions, "totals": {}}]}


def run(data, *args):
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump(data, f)
    try:
        result = subprocess.run([sys.executable, os.path.join(HERE, "coverage_of.py"), f.name, *args],
                                capture_output=True, text=True)
    finally:
        os.unlink(f.name)
    return result.returncode, result.stdout.strip()


def region(start, end, count):
    return [start, 1, end, 80, count, 0, 0, 0]


failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: {got!r}, expected {want!r}")


data = export([("/src/common/csv.cpp", 40, 30), ("/src/common/http.cpp", 400, 10), ("/usr/include/x.h", 5, 5)],
              [{"name": "_ZN2qv7host_ofESt17basic_string_viewIcE", "filenames": ["/src/common/http.cpp"],
                "regions": [region(10, 14, 3), region(16, 17, 0)], "count": 3, "branches": []},
               {"name": "_ZN2qv10http_fetchEv", "filenames": ["/src/common/http.cpp"],
                "regions": [region(100, 199, 0)], "count": 0, "branches": []}])
check("one file", run(data, "/src/common/csv.cpp"), (0, "30/40 lines (75.0%)"))
check("two files", run(data, "/src/common/csv.cpp", "/src/common/http.cpp"), (0, "40/440 lines (9.1%)"))
check("functions of a file", run(data, "/src/common/http.cpp", "--functions", "(host_of|port_of)"),
      (0, "5/7 lines (71.4%)"))
code, _ = run(data, "/src/common/text.cpp")
check("a file not in the data", code != 0, True)
# Recorded relative to the build folder: the one file of that folder and name.
relative = export([("../../common/csv.cpp", 40, 30), ("/elsewhere/other/csv.cpp", 9, 9)], [])
check("a relative record", run(relative, "/src/common/csv.cpp"), (0, "30/40 lines (75.0%)"))

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
