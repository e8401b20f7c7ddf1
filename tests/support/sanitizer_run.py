#!/usr/bin/env python3
"""Runs one test program of a sanitizer build and applies the leak rule.

Usage: sanitizer_run.py [--web-engine] PROJECT_ROOT PROGRAM [ARGUMENTS...]

The program runs with sanitizer options that make every sanitizer error abort it at
once and let leak reports through without changing its exit status; --web-engine (for
programs that load the web engine) also turns off the sized-delete check, which
Chromium's own code fails. This wrapper passes the program's output on unchanged, then
judges each leak the report lists:

- a leak whose allocation stack holds a frame of the project's code (a source or
  build file under PROJECT_ROOT, or the test program itself) is ours: the test fails;
- a leak without such a frame is forgiven only when a frame matches a `leak:` rule of
  lsan.supp (libraries whose own leaks are not ours to mend);
- any other leak fails the test too.

Python standard library only.
"""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LEAK_HEADER = re.compile(r"^(Direct|Indirect) leak of (\d+) byte")
FRAME = re.compile(r"^\s+#\d+ ")
LEAK_EXIT = 23


def outside_rules():
    rules = []
    with open(os.path.join(HERE, "lsan.supp"), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("leak:"):
                rules.append(line[len("leak:"):])
    return rules


def leaks_in(lines):
    """Each leak report as (header line, frame lines)."""
    leaks = []
    current = None
    for line in lines:
        if LEAK_HEADER.match(line):
            current = (line, [])
            leaks.append(current)
        elif current is not None and FRAME.match(line):
            current[1].append(line)
        elif current is not None and not line.strip():
            current = None
    return leaks


# The leak checker's tracking of dynamic TLS reads a bogus block of a loaded plugin at
# exit and crashes (GCC 12's sanitizer on glibc 2.36), so it is left off. Each frame
# also names its module, which the rules match.
ASAN_OPTIONS = 'abort_on_error=1:exitcode=0:intercept_tls_get_addr=0:stack_trace_format="    #%n %p %F %L %M"'


def main():
    arguments = sys.argv[1:]
    web_engine = bool(arguments) and arguments[0] == "--web-engine"
    if web_engine:
        arguments = arguments[1:]
    if len(arguments) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = os.path.realpath(arguments[0]).rstrip("/") + "/"
    command = arguments[1:]
    environment = dict(os.environ)
    environment["ASAN_OPTIONS"] = ASAN_OPTIONS + (":new_delete_type_mismatch=0" if web_engine else "")
    environment["LSAN_OPTIONS"] = "exitcode=0"
    process = subprocess.Popen(command, stderr=subprocess.PIPE, env=environment)
    captured = []
    for raw in process.stderr:
        sys.stderr.buffer.write(raw)
        sys.stderr.buffer.flush()
        captured.append(raw.decode("utf-8", "replace"))
    status = process.wait()
    if status < 0:
        return 128 - status  # killed by a signal: as the shell reports it
    rules = outside_rules()
    ours = []
    unexplained = []
    forgiven = 0
    program = "(" + os.path.basename(command[0]) + "+"

    def ours_frame(frame):
        # A frame of the test program itself that has no source file (no debug
        # information) counts as ours too.
        return root in frame or (program in frame and " /" not in frame)

    for header, frames in leaks_in(captured):
        # Frame #0 is the sanitizer's own allocation function (malloc, operator new...),
        # which a runtime linked into the program (clang's way) places in the program:
        # the frames that matter are those that called it.
        if any(ours_frame(frame) for frame in frames[1:]):
            ours.append((header, frames))
        elif any(rule in frame for rule in rules for frame in frames):
            forgiven += 1
        else:
            unexplained.append((header, frames))
    if forgiven:
        print(f"sanitizer_run: {forgiven} leak(s) inside outside libraries forgiven (lsan.supp)", file=sys.stderr)
    for title, leaks in (("of the project's code", ours), ("no rule explains", unexplained)):
        for header, frames in leaks:
            print(f"sanitizer_run: leak {title}: {header.strip()}", file=sys.stderr)
    if ours or unexplained:
        return status or LEAK_EXIT
    return status


if __name__ == "__main__":
    sys.exit(main())
