#!/usr/bin/env python3
"""The Windows zip as a user unpacks it:
    zip_test.py CPACK CPACK_CONFIG VERSION WINE_RUN PREFIX
exactly the two programs, README.txt and LICENSE.txt in one folder; the text files with
Windows line endings; the window program still with its resources after stripping, and both
run as unpacked: the window program as far as its start-up check, which fails without a
display, the renderer to its version."""

import pathlib
import subprocess
import sys
import tempfile
import zipfile

cpack, config, version, wine_run, prefix = sys.argv[1:6]
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


with tempfile.TemporaryDirectory() as work:
    subprocess.run([cpack, "--config", config, "-G", "ZIP", "-B", work], check=True,
                   timeout=240, stdout=subprocess.DEVNULL)
    folder = f"polyhedra-{version}-win64"
    archive = pathlib.Path(work, folder + ".zip")
    with zipfile.ZipFile(archive) as z:
        names = sorted(i.filename for i in z.infolist() if not i.is_dir())
        expected = sorted(f"{folder}/{n}" for n in
                          ("polyhedra.exe", "polyhedra-render.exe", "README.txt",
                           "LICENSE.txt"))
        check(names == expected, f"the zip holds {names}")
        z.extractall(work)
    root = pathlib.Path(work, folder)

    for name in ("README.txt", "LICENSE.txt"):
        text = root.joinpath(name).read_bytes()
        lines = text.split(b"\r\n")
        check(text.endswith(b"\r\n") and not any(b"\n" in l or b"\r" in l for l in lines),
              f"{name}: every line ends in CR LF")
    readme = root.joinpath("README.txt").read_text()
    for needed in (f"Polyhedra {version}", "polyhedra.exe", "Page Down", "Tab", "Escape",
                   "Alt+F4", "polyhedra-render --angles", "LICENSE.txt",
                   "also while its window menu is open, after a lone Alt, or while another "
                   "window has the keyboard, because the program reads the keyboard's state"):
        check(needed in " ".join(readme.split()), f"README.txt tells of {needed!r}")
    check("cmake" not in readme.lower() and "apt" not in readme.split(),
          "README.txt has nothing for developers")
    licence = root.joinpath("LICENSE.txt").read_text()
    check(licence.startswith("MIT License") and "Permission is hereby granted" in licence,
          "LICENSE.txt is the licence")

    for exe in ("polyhedra.exe", "polyhedra-render.exe"):
        check(root.joinpath(exe).read_bytes()[:2] == b"MZ", f"{exe} is a Windows program")
    listing = subprocess.run(["wrestool", "--list", str(root / "polyhedra.exe")],
                             capture_output=True, text=True, timeout=30).stdout
    check("type=group_icon" in listing and "type=version" in listing and "--type=24" in listing,
          "polyhedra.exe keeps its icon, version and manifest")
    ran = subprocess.run([wine_run, prefix, str(root / "polyhedra.exe")], capture_output=True,
                         text=True, timeout=120,
                         env={"DISPLAY": "", "PATH": "/usr/bin:/bin", "HOME": work})
    check(ran.returncode == 1 and ran.stderr.startswith("polyhedra: "),
          f"the unpacked polyhedra.exe starts: {ran.returncode}, {ran.stderr.strip()!r}")
    ran = subprocess.run([wine_run, prefix, str(root / "polyhedra-render.exe"), "--version"],
                         capture_output=True, text=True, timeout=120,
                         env={"DISPLAY": "", "PATH": "/usr/bin:/bin", "HOME": work})
    check(ran.returncode == 0 and ran.stdout.strip() == f"polyhedra-render {version}",
          f"the unpacked polyhedra-render.exe runs: {ran.returncode}, {ran.stdout.strip()!r}")

if failures:
    sys.exit(f"FAIL: {len(failures)} check(s) failed")
print("PASS")
