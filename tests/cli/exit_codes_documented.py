#!/usr/bin/env python3
"""The exit codes kopirel-cli's help lists are the ones its manual page lists under EXIT STATUS,
each once: scripts read them from either, so a code added, dropped or renumbered in the program
must be so in the manual too. The help's list comes from the one table the program maps its
outcomes with.

usage: exit_codes_documented.py KOPIREL_CLI MANUAL_PAGE
"""
import re
import subprocess
import sys

cli, manual = sys.argv[1], sys.argv[2]

shown = subprocess.run([cli, "--help"], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                       timeout=60)
if shown.returncode != 0:
    sys.exit("kopirel-cli --help exited %d: %s" % (shown.returncode, shown.stderr))
listing = shown.stdout[shown.stdout.find("exit codes:"):]
# "exit codes: 0 done," then one code a line, indented; continued texts are indented further.
help_codes = [int(m.group(1)) for m in re.finditer(r"(?:^exit codes: |^ {12})(\d+) ", listing, re.M)]

with open(manual, encoding="utf-8") as f:
    page = f.read()
status = page[page.index(".SH EXIT STATUS"):]
status = status[:status.find("\n.SH ", 1)]
manual_codes = [int(m.group(1)) for m in re.finditer(r"^\.TP\n\.B (\d+)$", status, re.M)]

problems = []
if not help_codes or help_codes != sorted(set(help_codes)):
    problems.append("the help's codes are not listed once each in order: %r" % help_codes)
if manual_codes != help_codes:
    problems.append("the help lists %r, the manual page %r" % (help_codes, manual_codes))
if help_codes[:1] != [0]:
    problems.append("0 is not the first code (done): %r" % help_codes)
if problems:
    sys.exit("\n".join(problems))
