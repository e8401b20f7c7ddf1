#!/usr/bin/env python3
"""How sanitizer_run.py judges the leaks a test program reports: a fake program prints a
leak report on its standard error, as GCC's runtime (a shared library) and clang's
(linked into the program) print them, and the wrapper's exit status is checked."""

import os
import stat
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = "/src/quorvix"
PROGRAM = "reviews_tests"


def frame(n, where):
    return f"    #{n} 0x55d0c0ffee{n:02d} {where}"


# (name, frames of the one leak, exit status expected: 0 forgiven, 23 a leak failing the test)
CASES = [
    ("clang runtime in the program, called by an outside library with a rule",
     [frame(0, f"in malloc (/build/tests/{PROGRAM}+0x2c215e) ({PROGRAM}+0x2c215e)"),
      frame(1, "(/lib/x86_64-linux-gnu/libimagequant.so.0+0x58bc) (libimagequant.so.0+0x58bc)")], 0),
    ("clang runtime in the program, called by the project's code",
     [frame(0, f"in operator new(unsigned long) (/build/tests/{PROGRAM}+0x2c3000) ({PROGRAM}+0x2c3000)"),
      frame(1, f"in qv::reviews::parse {ROOT}/reviews/extraction.cpp:42 ({PROGRAM}+0x1234)"),
      frame(2, "(/lib/x86_64-linux-gnu/libimagequant.so.0+0x58bc) (libimagequant.so.0+0x58bc)")], 23),
    ("gcc runtime, called by an outside library with a rule",
     [frame(0, "in malloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69 (libasan.so.8+0xd9f2)"),
      frame(1, "(/lib/x86_64-linux-gnu/libimagequant.so.0+0x58bc) (libimagequant.so.0+0x58bc)")], 0),
    ("gcc runtime, called by the program's own code without a source file",
     [frame(0, "in malloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69 (libasan.so.8+0xd9f2)"),
      frame(1, f"in helper (/build/tests/{PROGRAM}+0x5000) ({PROGRAM}+0x5000)")], 23),
    ("an outside library no rule names",
     [frame(0, "in malloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69 (libasan.so.8+0xd9f2)"),
      frame(1, "(/lib/x86_64-linux-gnu/libexample.so.1+0x100) (libexample.so.1+0x100)")], 23),
]


def report(frames):
    return "\n".join(["", "=================================================================",
                      "==1==ERROR: LeakSanitizer: detected memory leaks", "",
                      "Direct leak of 64 byte(s) in 1 object(s) allocated from:", *frames, "",
                      "SUMMARY: AddressSanitizer: 64 byte(s) leaked in 1 allocation(s).", ""])


class LeakRules(unittest.TestCase):
    def test_cases(self):
        with tempfile.TemporaryDirectory() as folder:
            program = os.path.join(folder, PROGRAM)
            with open(program, "w", encoding="utf-8") as f:
                f.write(f"#!{sys.executable}\nimport os, sys\nsys.stderr.write(os.environ['FAKE_REPORT'])\n")
            os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)
            for name, frames, expected in CASES:
                with self.subTest(name):
                    done = subprocess.run(
                        [sys.executable, os.path.join(HERE, "sanitizer_run.py"), ROOT, program],
                        env=dict(os.environ, FAKE_REPORT=report(frames)), capture_output=True, text=True)
                    self.assertEqual(done.returncode, expected, done.stderr)


if __name__ == "__main__":
    unittest.main()
