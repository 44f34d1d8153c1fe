#!/usr/bin/env python3
"""A program's resources, read back from the built file with wrestool and icotool:
    resources_test.py PROGRAM VERSION [window|tool]
version information that states VERSION and names the file, and a manifest that parses and
declares asInvoker and the supported systems; for the program with the window (the default)
also an icon with the six sizes Windows shows, DPI awareness and common controls 6; for the
console tool UTF-8 as its code page and long paths, and none of the window's."""

import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

program, version = sys.argv[1], sys.argv[2]
kind = sys.argv[3] if len(sys.argv) > 3 else "window"
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def tool(*args):
    if shutil.which(args[0]) is None:
        sys.exit(f"FAIL: {args[0]} is not installed (icoutils)")
    return subprocess.run(args, capture_output=True, check=True, timeout=30).stdout


def resource(kind):
    return tool("wrestool", "--extract", "--raw", f"--type={kind}", program)


# The group icon extracted as an .ico file, listed by icotool.
if kind == "window":
    ico = tool("wrestool", "--extract", "--type=group_icon", program)
    with open("icon.ico", "wb") as f:
        f.write(ico)
    listing = tool("icotool", "--list", "icon.ico").decode()
    sizes = sorted(int(line.split("--width=")[1].split()[0]) for line in listing.splitlines())
    check(sizes == [16, 24, 32, 48, 64, 256], f"icon sizes {sizes}")
    check(all("--bit-depth=32" in line for line in listing.splitlines()), "icon images of 32 bits")


# VS_VERSIONINFO: the fixed part's numbers, then the strings, UTF-16 after their keys.
def version_string(info, key):
    pattern = (key + "\0").encode("utf-16-le")
    start = info.find(pattern)
    if start < 0:
        return None
    start += len(pattern)
    start += (4 - start % 4) % 4  # the value starts on a 32-bit boundary
    end = info.find(b"\0\0", start)
    while end >= 0 and (end - start) % 2:
        end = info.find(b"\0\0", end + 1)
    return info[start:end].decode("utf-16-le")


info = resource(16)
fixed = info.find(struct.pack("<I", 0xFEEF04BD))
check(fixed > 0, "a fixed file information block")
ms, ls = struct.unpack_from("<II", info, fixed + 8)
numbers = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}"
check(numbers == version and ls & 0xFFFF == 0, f"file version {numbers}, expected {version}")
for key in ("FileVersion", "ProductVersion"):
    value = version_string(info, key)
    check(value == version, f"{key} {value!r}, expected {version!r}")
for key in ("FileDescription", "ProductName", "LegalCopyright"):
    value = version_string(info, key)
    check(bool(value), f"{key} {value!r}")
name = "polyhedra.exe" if kind == "window" else "polyhedra-render.exe"
value = version_string(info, "OriginalFilename")
check(value == name, f"OriginalFilename {value!r}, expected {name!r}")

manifest = resource(24)
try:
    root = ET.fromstring(manifest)
except ET.ParseError as e:
    sys.exit(f"FAIL: the manifest does not parse: {e}")
ns = {
    "v1": "urn:schemas-microsoft-com:asm.v1",
    "v3": "urn:schemas-microsoft-com:asm.v3",
    "c": "urn:schemas-microsoft-com:compatibility.v1",
    "ws05": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
    "ws16": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
    "ws19": "http://schemas.microsoft.com/SMI/2019/WindowsSettings",
}
settings = "v3:application/v3:windowsSettings/"
code_page = root.findtext(settings + "ws19:activeCodePage", namespaces=ns)
long_paths = root.findtext(settings + "ws16:longPathAware", namespaces=ns)
if kind == "tool":
    check(code_page == "UTF-8", f"activeCodePage {code_page!r}, expected 'UTF-8'")
    check((long_paths or "").strip().lower() == "true", f"longPathAware {long_paths!r}")
    listed = tool("wrestool", "--list", program).decode()
    check("--type=14" not in listed, "no icon (a console tool's window is the console's)")
if kind == "window":
    awareness = root.findtext(settings + "ws16:dpiAwareness", namespaces=ns) or ""
    check(awareness.replace(" ", "").split(",")[0].lower() == "permonitorv2",
          f"dpiAwareness {awareness!r} starts with PerMonitorV2")
    aware = root.findtext(settings + "ws05:dpiAware", namespaces=ns) or ""
    check(aware.strip().lower() in ("true", "true/pm", "per monitor"), f"dpiAware {aware!r}")
    controls = [
        a.attrib for a in root.iterfind("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", ns)
    ]
    check(any(a.get("name") == "Microsoft.Windows.Common-Controls" and a.get("version") == "6.0.0.0"
              and a.get("publicKeyToken") == "6595b64144ccf1df" for a in controls),
          "a dependency on the common controls 6.0.0.0")
level = root.find("v3:trustInfo/v3:security/v3:requestedPrivileges/v3:requestedExecutionLevel", ns)
check(level is not None and level.get("level") == "asInvoker", "requestedExecutionLevel asInvoker")
systems = {s.get("Id") for s in root.iterfind("c:compatibility/c:application/c:supportedOS", ns)}
check("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" in systems and len(systems) == 4,
      f"supportedOS for Windows 7 to 11 ({len(systems)} entries)")
identity = root.find("v1:assemblyIdentity", ns)
check(identity is not None and identity.get("version") == version + ".0",
      "the assembly's version is the build's")

if failures:
    sys.exit(f"FAIL: {len(failures)} check(s) failed")
print("PASS")
