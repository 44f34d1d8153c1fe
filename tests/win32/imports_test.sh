#!/usr/bin/env bash
# The program needs no DLL beyond Windows' own: imports_test.sh OBJDUMP PROGRAM
set -euo pipefail
imports=$("$1" -p "$2" | awk '/DLL Name:/ {print toupper($3)}')
echo "imports:" $imports
for dll in $imports; do
    case $dll in
    KERNEL32.DLL | USER32.DLL | GDI32.DLL | COMCTL32.DLL | MSVCRT.DLL | UCRTBASE.DLL) ;;
    OLEACC.DLL | OLE32.DLL | OLEAUT32.DLL | WINMM.DLL | SHELL32.DLL) ;;
    API-MS-WIN-CRT-*) ;;
    *) echo "FAIL: $2 imports $dll" >&2 && exit 1 ;;
    esac
done
