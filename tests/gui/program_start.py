#!/usr/bin/env python3
"""The kopirel binary itself starts on a fresh home (offscreen): it writes its pages, takes the home's
list lock and stays up with its window shown until it is asked to end; a second start on the same
home hands over to it and ends at once. "--version" and "--help" answer on the terminal, without a
display, and start no window."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from fresh_home import fresh_home  # noqa: E402

program = sys.argv[1]
with tempfile.TemporaryDirectory(prefix="kopirel-start-") as root:
    home, env = fresh_home(root)
    terminal = {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    for option, expected in (("--version", "kopirel "), ("--help", "--version")):
        answer = subprocess.run([program, option], env=terminal, capture_output=True, text=True, timeout=30)
        if answer.returncode != 0 or expected not in answer.stdout:
            sys.exit("kopirel %s answered %s: %r %r" % (option, answer.returncode, answer.stdout, answer.stderr))
        if os.path.exists(os.path.join(home, "list.lock")):
            sys.exit("kopirel %s started the program" % option)
with tempfile.TemporaryDirectory(prefix="kopirel-start-") as root:
    home, env = fresh_home(root)
    first = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        pages = os.path.join(home, "pages", "help.html")
        deadline = time.time() + 60
        while not (os.path.exists(pages) and os.path.exists(os.path.join(home, "list.lock"))):
            if first.poll() is not None or time.time() > deadline:
                sys.exit("kopirel did not start (exit %s)" % first.poll())
            time.sleep(0.1)
        time.sleep(2)
        if first.poll() is not None:
            sys.exit("kopirel ended by itself with %s" % first.returncode)
        # A second start on the same home hands over to the first through its socket and ends.
        if not os.path.exists(os.path.join(home, "kopirel.socket")):
            sys.exit("kopirel does not listen on home/kopirel.socket")
        second = subprocess.run([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                timeout=30)
        if second.returncode != 0:
            sys.exit("the second start ended with %s" % second.returncode)
        if first.poll() is not None:
            sys.exit("the first program ended after the second start (exit %s)" % first.returncode)
    finally:
        first.terminate()
        first.wait(timeout=20)
print("kopirel started, kept its home, stayed up and took a second start over")
