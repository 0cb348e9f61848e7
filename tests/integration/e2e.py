#!/usr/bin/env python3
"""End-to-end runs of kopirel-cli against the loopback marketplace.

usage: e2e.py --cli PATH --sim PATH SCENARIO
Each scenario starts its own simulator on a free port with fixed data, writes a program home,
drives the console front end as a user would and checks the written package with the independent
reader check_package.py. Prints "1 passed, 0 failed" or "0 passed, 1 failed".
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_package.py")
CREDENTIALS = (
    "[credentials]\n"
    "20150616=e2es3cr3t00000000000000000000001\n"
    "20150617=e2es3cr3t00000000000000000000002\n"
    "20150618=e2es3cr3t00000000000000000000003\n"
)


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


class World:
    """A simulator on loopback and a program home for one scenario."""

    def __init__(self, cli, sim, sim_flags):
        self.cli = cli
        self.root = tempfile.mkdtemp(prefix="kopirel-e2e-")
        self.home = os.path.join(self.root, "home")
        self.desktop = os.path.join(self.root, "desktop")
        runtime = os.path.join(self.root, "runtime")
        for d in (os.path.join(self.home, "options"), self.desktop, runtime):
            os.makedirs(d)
        os.chmod(runtime, 0o700)
        credentials = os.path.join(self.home, "options", "credentials.ini")
        with open(credentials, "w") as f:
            f.write(CREDENTIALS)
        self.sim = subprocess.Popen(
            [sim, "--port", "0", "--credentials", credentials,
             "--write-addresses", os.path.join(self.home, "options", "addresses.ini")] + sim_flags,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        first = self.sim.stdout.readline()
        match = re.match(r"port (\d+)", first)
        expect(match, "the simulator did not print its port: %r" % first)
        self.port = int(match.group(1))
        self.env = dict(os.environ, KOPIREL_HOME=self.home, XDG_DESKTOP_DIR=self.desktop, HOME=self.root,
                        XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen")

    def close(self):
        self.sim.send_signal(signal.SIGTERM)
        try:
            self.sim.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.sim.kill()
        shutil.rmtree(self.root, ignore_errors=True)

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def import_items(self, count):
        """Writes a list file of the simulator's first `count` items and imports it."""
        listing = os.path.join(self.root, "list.txt")
        with open(listing, "wb") as f:
            for shop, index, cid, item_id, price, address, title in self.items()[:count]:
                f.write(("%s||%s||%s||%s\r\n" % (title, item_id, price, address)).encode("gbk"))
        self.run("import", listing)
        return listing

    def items(self):
        rows = urllib.request.urlopen(self.url("/_sim/items")).read().decode().splitlines()
        return [r.split("\t") for r in rows if r]

    def run(self, *args, expect_code=0):
        result = subprocess.run([self.cli] + list(args), env=self.env, capture_output=True, text=True,
                                timeout=600)
        expect(result.returncode == expect_code,
               "kopirel-cli %s exited %d, not %d\n%s" % (" ".join(args), result.returncode, expect_code,
                                                          result.stderr[-3000:]))
        return result

    def package(self, *args, expect_code=0):
        result = self.run("package", *args, expect_code=expect_code)
        out = result.stdout
        path = re.search(r"^package: (.*)$", out, re.M)
        totals = [int(n) for n in re.findall(r"：\s*(\d+)", out)]
        return (path.group(1) if path else None), totals, result

    def check(self, csv_path, *flags):
        result = subprocess.run([sys.executable, CHECK, csv_path] + list(flags), capture_output=True, text=True)
        expect(result.returncode == 0, "package check failed: " + result.stderr)
        return result.stdout


def scenario_demo_flow(world):
    """A shop through the real hidden browser and one single item, packaged in layout 5."""
    out = world.run("add", "--mode", "store", world.url("/")).stdout
    expect("added 12 items" in out, out)
    shop2_item = next(r for r in world.items() if r[0] == "2")
    world.run("add", "--mode", "item", shop2_item[5])
    listed = world.run("list").stdout
    expect("13 items" in listed and shop2_item[3] in listed, listed)
    csv_path, totals, _ = world.package()
    expect(totals == [13, 13, 0], "totals %r" % totals)
    world.check(csv_path, "--layout", "5", "--rows", "13")
    # Finished rows leave the kept list.
    expect("0 items" in world.run("list").stdout, "the list still holds rows")


def scenario_layout4(world):
    """Layout 4 through the settings command, items added by importing a list file."""
    world.run("settings", "--set", "layout=4")
    listing = world.import_items(6)
    csv_path, totals, _ = world.package()
    expect(totals == [6, 6, 0], "totals %r" % totals)
    world.check(csv_path, "--layout", "4", "--rows", "6")
    # The list file round-trips: import it again (twice: the same row count is still a success)
    # and export it.
    world.run("import", listing)
    world.run("import", listing)
    exported = os.path.join(world.root, "again.txt")
    world.run("export", exported)
    expect(open(exported, "rb").read() == open(listing, "rb").read(), "export differs from the imported file")


def scenario_faulty_gateway(world):
    """A fifth of the gateway answers are faulty: the counts add up and every row is whole."""
    world.import_items(30)
    csv_path, totals, _ = world.package()
    total, success, failure = totals
    expect(total == 30 and success + failure == 30, "totals %r" % totals)
    expect(0 < success < 30, "a fifth of faulty answers should fail some items and not all: %r" % totals)
    world.check(csv_path, "--rows", str(success))
    remaining = world.run("list").stdout
    expect("%d items" % failure in remaining, "the failed rows stay in the list: " + remaining[-200:])


def scenario_stop_with_package(world):
    """Ctrl-C in the middle of a slow run, answered Yes: the finished items are packaged."""
    world.import_items(40)
    process = subprocess.Popen([world.cli, "package", "--on-stop", "yes"], env=world.env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    # Interrupt once the third item has finished: the run is then well under way.
    finished = 0
    for line in process.stderr:
        if "下载完成！" in line:
            finished += 1
            if finished == 3:
                process.send_signal(signal.SIGINT)
                break
    out, err = process.communicate(timeout=300)
    expect(process.returncode == 0, "package exited %d: %s" % (process.returncode, err[-2000:]))
    path = re.search(r"^package: (.*)$", out, re.M)
    expect(path, "no package was written: " + out)
    totals = [int(n) for n in re.findall(r"：\s*(\d+)", out)]
    total, success, failure = totals
    expect(total == 40 and 3 <= success < 40 and success + failure == 40, "totals %r" % totals)
    world.check(path.group(1), "--rows", str(success))
    expect("%d items" % (40 - success) in world.run("list").stdout, "unfinished rows stay in the list")


SCENARIOS = {
    "demo_flow": (scenario_demo_flow, ["--shops", "2", "--items", "12", "--seed", "3"]),
    "layout4": (scenario_layout4, ["--shops", "1", "--items", "6", "--seed", "4"]),
    "faulty_gateway": (scenario_faulty_gateway,
                       ["--shops", "1", "--items", "30", "--seed", "5", "--gateway-fault-rate", "0.2",
                        "--gateway-faults", "garbage,html,drop,empty"]),
    "stop_with_package": (scenario_stop_with_package,
                          ["--shops", "1", "--items", "40", "--seed", "6", "--latency-ms", "40"]),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    body, flags = SCENARIOS[args.scenario]
    world = World(args.cli, args.sim, flags)
    try:
        body(world)
    except Failure as failure:
        print("FAILED %s: %s" % (args.scenario, failure))
        print("0 passed, 1 failed")
        return 1
    finally:
        world.close()
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
