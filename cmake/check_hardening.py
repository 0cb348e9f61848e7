#!/usr/bin/env python3
"""Checks that ELF programs and modules carry the hardening of the top CMakeLists.txt.

    check_hardening.py PROGRAM... [--modules MODULE...]

For each file, read with readelf: position independent (a program must be a PIE: type DYN with
the PIE flag), full RELRO (a GNU_RELRO segment and BIND_NOW) and a stack protector (it calls
__stack_chk_fail); a program must also call at least one of the checked __*_chk variants that
_FORTIFY_SOURCE puts in where the compiler knows a destination's size but not that the call fits.
A module may have no such call (the browser module's copies are libstdc++'s built-in ones, which
fortification never replaces), so that check is left out for modules. Prints one line per file
and check; exits 1 when one fails.
"""

import argparse
import re
import subprocess
import sys

def readelf(path, *options):
    result = subprocess.run(["readelf", "--wide", *options, path], capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"readelf {' '.join(options)} {path}: {result.stderr.strip()}")
    return result.stdout


def imported_symbols(path):
    """The undefined dynamic symbols, without their version suffix."""
    names = set()
    for line in readelf(path, "--dyn-syms").splitlines():
        fields = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(fields) >= 8 and fields[6] == "UND":
            names.add(fields[7].split("@")[0])
    return names


def checks(path, program):
    header = readelf(path, "--file-header")
    segments = readelf(path, "--program-headers")
    dynamic = readelf(path, "--dynamic")
    imports = imported_symbols(path)

    elf_type = re.search(r"^\s*Type:\s+(\S+)", header, re.MULTILINE)
    elf_type = elf_type.group(1) if elf_type else "?"
    # An executable has a program interpreter; a module loaded with dlopen has none.
    executable = "INTERP" in segments
    flags_1 = re.search(r"\(FLAGS_1\)\s+Flags:(.*)", dynamic)
    flags_1 = flags_1.group(1).split() if flags_1 else []
    flags = re.search(r"\(FLAGS\)\s+(.*)", dynamic)
    flags = flags.group(1).split() if flags else []

    if program:
        yield "program", executable, "has a program interpreter"
        yield "PIE", elf_type == "DYN" and "PIE" in flags_1, f"type {elf_type}, FLAGS_1 {flags_1}"
    else:
        yield "position independent", elf_type == "DYN", f"type {elf_type}"
    yield "RELRO", "GNU_RELRO" in segments, "GNU_RELRO segment"
    yield "BIND_NOW", "BIND_NOW" in flags or "NOW" in flags_1, f"FLAGS {flags}, FLAGS_1 {flags_1}"
    yield "stack protector", "__stack_chk_fail" in imports, "imports __stack_chk_fail"
    if program:
        checked = sorted(s for s in imports if re.fullmatch(r"__\w+_chk", s) and s != "__stack_chk_fail")
        yield "fortified", bool(checked), f"{len(checked)} checked libc calls ({', '.join(checked[:4])}…)"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("programs", nargs="*")
    parser.add_argument("--modules", nargs="*", default=[])
    args = parser.parse_args()
    failed = False
    for path, program in [(p, True) for p in args.programs] + [(m, False) for m in args.modules]:
        for name, ok, detail in checks(path, program):
            print(f"{'ok  ' if ok else 'FAIL'} {name:22} {path}: {detail}")
            failed |= not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
