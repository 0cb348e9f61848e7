#!/usr/bin/env python3
"""Proves that check_hardening.py fails a program built without each hardening flag.

    check_hardening_test.py CXX

Builds one small program with CXX and the flags of the top CMakeLists.txt, then once for each flag
without it, and expects check_hardening.py to pass the first and fail exactly the check that
flag gives.
"""

import pathlib
import subprocess
import sys
import tempfile

SOURCE = r"""
#include <cstdio>
#include <cstring>
int main(int argc, char** argv) {
    char name[16];  // an array on the stack: the strong stack protector guards this frame
    // A length the compiler cannot prove to fit: fortified, this is a checked call (never run).
    std::memcpy(name, argv[0], static_cast<std::size_t>(argc));
    std::puts(name);
}
"""

HARDENED = ["-O2", "-D_FORTIFY_SOURCE=2", "-fstack-protector-strong", "-fPIE", "-pie",
            "-Wl,-z,relro,-z,now"]

# (what is left out, the flags instead, the check that must fail)
CASES = [
    ("PIE", lambda f: [x for x in f if x not in ("-fPIE", "-pie")] + ["-fno-pie", "-no-pie"], "PIE"),
    ("BIND_NOW", lambda f: [x if x != "-Wl,-z,relro,-z,now" else "-Wl,-z,relro,-z,lazy" for x in f],
     "BIND_NOW"),
    ("RELRO", lambda f: [x if x != "-Wl,-z,relro,-z,now" else "-Wl,-z,norelro,-z,now" for x in f],
     "RELRO"),
    ("stack protector", lambda f: [x if x != "-fstack-protector-strong" else "-fno-stack-protector"
                                   for x in f], "stack protector"),
    ("fortification", lambda f: [x if x != "-D_FORTIFY_SOURCE=2" else "-U_FORTIFY_SOURCE" for x in f],
     "fortified"),
]


def failing_checks(cxx, flags, folder, name):
    source = folder / "program.cpp"
    source.write_text(SOURCE)
    program = folder / name
    subprocess.run([cxx, *flags, str(source), "-o", str(program)], check=True)
    checker = pathlib.Path(__file__).with_name("check_hardening.py")
    result = subprocess.run([sys.executable, str(checker), str(program)], capture_output=True, text=True)
    failed = {line[4:].split(" /")[0].strip() for line in result.stdout.splitlines() if line.startswith("FAIL")}
    if (result.returncode != 0) != bool(failed):
        raise RuntimeError(f"exit code {result.returncode} with failed checks {failed}:\n{result.stdout}")
    return failed


def main():
    cxx = sys.argv[1]
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        failed = failing_checks(cxx, HARDENED, folder, "hardened")
        if failed:
            problems.append(f"the hardened program fails {sorted(failed)}")
        for left_out, flags_without, check in CASES:
            failed = failing_checks(cxx, flags_without(HARDENED), folder, "without")
            if failed != {check}:
                problems.append(f"without {left_out}: failed {sorted(failed)}, expected ['{check}']")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
