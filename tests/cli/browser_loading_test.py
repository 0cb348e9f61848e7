#!/usr/bin/env python3
"""kopirel-cli loads Qt WebEngine only when a command crawls: the dynamic loader's own account
(LD_DEBUG=files names every library it opens, dlopen included) shows no libQt6WebEngineCore for
the commands that never crawl, and shows it for a shop crawl, which loads the browser module.

usage: browser_loading_test.py KOPIREL_CLI
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from fresh_home import fresh_home  # noqa: E402

cli = sys.argv[1]
failures = []


def libraries_opened(args, env):
    """The loader's lines naming the libraries it opened, and the program's other lines."""
    result = subprocess.run([cli] + args, env=dict(env, LD_DEBUG="files"), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace",
                            timeout=120)
    lines = result.stderr.splitlines()
    return [line for line in lines if "file=" in line], [line for line in lines if "file=" not in line]


with tempfile.TemporaryDirectory(prefix="kopirel-cli-load-") as root:
    _, env = fresh_home(root)
    with open(os.path.join(root, "list.txt"), "w") as f:
        f.write("")
    quiet = [
        ["settings"],
        ["list"],
        ["export", os.path.join(root, "out.txt")],
        ["import", os.path.join(root, "list.txt")],
        ["add", "--mode", "item", "http://127.0.0.1:9/item.htm?id=1"],
        ["package"],
        ["authorize", "--forget"],
        ["upload", os.path.join(root, "none.csv")],
    ]
    for args in quiet:
        opened, _ = libraries_opened(args, env)
        if not opened:
            failures.append("%s: the loader reported nothing (LD_DEBUG not honoured?)" % args)
        if any("libQt6WebEngine" in line or "kopirel-browser" in line for line in opened):
            failures.append("%s loaded Qt WebEngine" % args)
    # A shop crawl (of an address nobody answers) needs the browser and loads it through the module.
    opened, said = libraries_opened(["add", "--mode", "store", "http://127.0.0.1:9/shop"], env)
    for name in ("kopirel-browser.so", "libQt6WebEngineCore"):
        if not any(name in line for line in opened):
            failures.append("the shop crawl did not load %s" % name)
    # Loaded and usable: every symbol it takes from the program was there.
    refused = [line for line in said if "浏览器组件无法加载" in line]
    if refused:
        failures.append("the browser module was refused: %s" % refused[0])

for failure in failures:
    print("FAILED: " + failure)
print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
sys.exit(1 if failures else 0)
