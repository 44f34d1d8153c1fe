#!/usr/bin/env python3
"""Breaks the code on purpose, one plausible fault at a time, and says which faults the tests
catch: a check of the tests, run by hand (never in CI, it takes many builds).

Each mutant of the table below is a file, a text that occurs in it exactly once, the text put
in its place, the tests that should notice (a ctest regular expression) and the promise the
fault breaks (from --help, the manual pages, README.md or packaging/windows/README.txt). For
each: the text replaced, the ci tree built, those tests run; then the file put back, always.
A mutant is caught when a test fails, missed when all pass; one that does not build, or whose
text is not found (the code has moved on: update the table), is reported apart and counted
in neither.

    testing/mutate.py [--build DIR] [--jobs N] [ID...]    the mutants ID... (default: all)
    testing/mutate.py --list                               the table

Run it in a clone of its own: it edits the sources of the tree it lives in while it runs.
"""

import argparse
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PROGRAM_ARGS = r"^faults\.env\.args\."
LOOP = r"^(ShellTest|EventQueueTest|Fake/|QtToolkit|gui\.|faults\.(signals|env\.args))"
QT_KEYS = r"^(QtToolkit|qt_conformance|gui\.)"
TOOL = r"^(RenderToolTest|packaging\.)"
SCALES = r"^(PictureScale|ScaledPicture|RenderToolTest)"

# ID, file, old text, new text, tests, promise
MUTANTS = [
    ("help-short", "app/command_line.cpp", 'arg == "--help" || arg == "-h"', 'arg == "--help"',
     PROGRAM_ARGS, "polyhedra --help: -h, --help print this help"),
    ("first-answered", "app/command_line.cpp", "if (answer == nullptr) answer = text;",
     "answer = text;", PROGRAM_ARGS, "polyhedra.1: the first of --help and --version is answered"),
    ("bad-arg-status", "app/command_line.h", "return error ? 2 : 0;", "return error ? 1 : 0;",
     PROGRAM_ARGS, "polyhedra --help: exit status 2 on a bad argument"),
    ("answer-write-status", "app/command_line.cpp", "std::strerror(errno));\n    return 2;",
     "std::strerror(errno));\n    return 0;", PROGRAM_ARGS,
     "polyhedra.1: an answer that cannot be written is exit status 2"),
    ("cadence", "app/shell.h", "SleepMilliseconds = 50;", "SleepMilliseconds = 40;", LOOP,
     "polyhedra --help: about twenty pictures a second"),
    ("title-format", "app/shell.cpp", '",ay:" + std::to_string(a.ay)',
     '", ay:" + std::to_string(a.ay)', LOOP,
     "polyhedra --help: the window title shows the three angles"),
    ("escape-ends", "app/shell.cpp", "if (toolkit.EscapeHeld()) return;",
     "if (toolkit.EscapeHeld() && toolkit.EscapeHeld()) {}", LOOP,
     "polyhedra --help: Escape held down ends the program"),
    ("display-status", "app/shell.cpp", "toolkit.Failure().c_str());\n        return 1;\n    }\n"
     "    DrawSurface*", "toolkit.Failure().c_str());\n        return 2;\n    }\n    DrawSurface*",
     LOOP + r"|^faults\.env\.(x|platform|depth)",
     "polyhedra --help: 1 when the display cannot be opened"),
    ("page-step", "app/qt/widgets.cpp", "setSingleStep(1);", "setSingleStep(1);\n    setPageStep(9);",
     QT_KEYS, "polyhedra --help: Page Up / Page Down ten degrees"),
    ("slider-range", "app/qt/qt_toolkit.cpp", "slider->setRange(minimum, maximum);",
     "slider->setRange(minimum, maximum - 1);",
     QT_KEYS + r"|^ShellTest", "polyhedra --help: Home / End to 0 / 360 degrees"),
    ("tool-help-short", "tools/polyhedra_render.cpp", 'arg == "-h" ? "--help"',
     'arg == "-H" ? "--help"', TOOL, "polyhedra-render --help: -h, --help"),
    ("tool-equals-form", "tools/polyhedra_render.cpp",
     'arg.rfind("--", 0) == 0 ? arg.find(\'=\')', 'arg.rfind("---", 0) == 0 ? arg.find(\'=\')',
     TOOL, "polyhedra-render --help: --frames 3 or --frames=3"),
    ("tool-once", "tools/polyhedra_render.cpp",
     "if (std::find(seen.begin(), seen.end(), rule.name) != seen.end()) {",
     "if (false && std::find(seen.begin(), seen.end(), rule.name) != seen.end()) {", TOOL,
     "polyhedra-render --help: each option is given at most once"),
    ("tool-angle-max", "tools/polyhedra_render.cpp", "switch (ParseNumber(text, 360, value))",
     "switch (ParseNumber(text, 359, value))", TOOL,
     "polyhedra-render --help: whole degrees 0..360"),
    ("tool-percent", "tools/polyhedra_render.cpp",
     "if (++i < pattern.size() && pattern[i] == '%') continue;",
     "if (++i < pattern.size() && pattern[i] == '%') return -1;", TOOL,
     "polyhedra-render --help: %% is a %"),
    ("tool-numbered-from-1", "tools/polyhedra_render.cpp",
     "for (long frame = 1; frame <= o.Frames(); ++frame) {\n        RotateStep(solid);",
     "for (long frame = 1; frame <= o.Frames(); ++frame) {\n        RotateStep(solid);\n"
     "        if (frame == 1 && o.png) continue;", TOOL,
     "polyhedra-render --help: frame-%03d.png numbered from 1"),
    ("tool-gif-cycle", "tools/polyhedra_render.cpp", "GifFrames = 360;", "GifFrames = 359;", TOOL,
     "polyhedra-render --help: 360 with --gif, one whole cycle"),
    ("tool-gif-rate", "tools/polyhedra_render.cpp", "GifDelayCentiseconds = 5;",
     "GifDelayCentiseconds = 4;", TOOL, "polyhedra-render --help: 20 a second"),
    ("tool-gif-loops", "tools/gif_file.cpp", "Loop[] = {1, 0, 0};", "Loop[] = {1, 1, 0};", TOOL,
     "polyhedra-render --help: one looping animated GIF"),
    ("tool-write-status", "tools/polyhedra_render.cpp",
     "if (o.gif && !gif.Finish(error)) return Report(error), 2;",
     "if (o.gif && !gif.Finish(error)) return Report(error), 0;", TOOL,
     "polyhedra-render --help: 2 on a file that cannot be written"),
    ("tool-stdout-status", "tools/polyhedra_render.cpp",
     "if ((o.trace || o.state) && !StdoutWritten()) return 2;",
     "if ((o.trace || o.state) && !StdoutWritten()) return 0;", TOOL,
     "polyhedra-render.1: a write to standard output that fails is status 2"),
    ("tool-keeps-group", "tools/output_file.cpp",
     "(made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&",
     "(made.st_uid != st.st_uid) &&", TOOL,
     "polyhedra-render --help: a replaced file keeps its owner, group"),
    # (Its mode cannot be broken alone: the ACL copied after it gives the mode bits again.)
    ("tool-keeps-acl", "tools/output_file.cpp",
     "acl_set_fd(fd, acl) == 0 || (errno == ENOTSUP", "fd >= 0 || (errno == ENOTSUP", TOOL,
     "polyhedra-render --help: a replaced file keeps its ACL"),
    ("tool-in-place", "tools/output_file.cpp",
     "if (err == EACCES || err == EPERM) return WriteInPlace(old);",
     "if (err == EPERM) return WriteInPlace(old);", TOOL,
     "polyhedra-render --help: a file in a folder you may not write is written in place"),
    ("scale-range", "render/picture_scale.h", "Minimum = 0.25, Maximum = 8.0;",
     "Minimum = 0.25, Maximum = 7.5;", SCALES, "polyhedra-render --help: S from 0.25 to 8"),
    ("scale-line-width", "render/picture_scale.cpp",
     "std::max<int32_t>(1, static_cast<int32_t>(std::lround(factor)))",
     "std::max<int32_t>(1, static_cast<int32_t>(factor))", SCALES,
     "polyhedra-render --help: lines max(1, round(S)) pixels wide"),
]


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          check=False, **kw)


def build(tree):
    return run(["cmake", "--build", tree]).returncode == 0


def try_mutant(mutant, tree, jobs):
    ident, path, old, new, tests, _ = mutant
    full = os.path.join(ROOT, path)
    with open(full) as f:
        original = f.read()
    if original.count(old) != 1:
        return "not found", ""
    try:
        with open(full, "w") as f:
            f.write(original.replace(old, new))
        if not build(tree):
            return "does not build", ""
        done = run(["ctest", "--test-dir", tree, "-R", tests, "-j", str(jobs), "--timeout", "120",
                    "--no-tests=error"])
        failed = [line.split(" - ")[1].split(" (")[0] for line in done.stdout.splitlines()
                  if " - " in line and ("(Failed)" in line or "(Timeout)" in line)]
        return ("caught" if done.returncode != 0 else "missed"), ", ".join(failed[:3])
    finally:
        with open(full, "w") as f:
            f.write(original)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "ci"))
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("ids", nargs="*")
    args = parser.parse_args()
    chosen = [m for m in MUTANTS if not args.ids or m[0] in args.ids]
    if args.list or not chosen:
        for m in MUTANTS:
            print(f"{m[0]:22} {m[1]:28} {m[5]}")
        return 0 if chosen else 2
    if not build(args.build):
        print(f"the tree {args.build} does not build as it stands", file=sys.stderr)
        return 2
    outcomes = {}
    for mutant in chosen:
        start = time.monotonic()
        outcome, detail = try_mutant(mutant, args.build, args.jobs)
        outcomes.setdefault(outcome, []).append(mutant[0])
        took = time.monotonic() - start
        print(f"{outcome:15} {mutant[0]:22} {took:5.0f} s  {mutant[5]}"
              + (f"  [{detail}]" if detail else ""), flush=True)
    build(args.build)  # the tree as it was
    caught, missed = len(outcomes.get("caught", [])), len(outcomes.get("missed", []))
    print(f"caught {caught} of {caught + missed}" +
          "".join(f"; {k}: {' '.join(v)}" for k, v in sorted(outcomes.items())
                  if k != "caught"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
