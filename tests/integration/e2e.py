#!/usr/bin/env python3
"""End-to-end runs of kopirel-cli against the loopback marketplace.

usage: e2e.py --cli PATH --sim PATH --program-version VERSION SCENARIO
Each scenario starts its own simulator on a free port with fixed data, writes a program home,
drives the console front end as a user would and checks the written package with the independent
reader check_package.py. Prints "1 passed, 0 failed" or "0 passed, 1 failed".
"""
import argparse
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request
from decimal import ROUND_CEILING, ROUND_HALF_UP, Decimal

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

    def __init__(self, cli, sim, sim_flags, home_name="home"):
        self.cli = cli
        self.root = tempfile.mkdtemp(prefix="kopirel-e2e-")
        self.home = os.path.join(self.root, home_name)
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

    def run(self, *args, expect_code=0, file_size_limit=None):
        def limit_file_size():
            # Writes past the limit fail with EFBIG instead of ending the process.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))

        result = subprocess.run([self.cli] + list(args), env=self.env, capture_output=True, text=True,
                                timeout=600, stdin=subprocess.DEVNULL,
                                preexec_fn=limit_file_size if file_size_limit is not None else None)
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


def start_package(world, *args):
    """Starts a package run and returns it once its first item has finished."""
    process = subprocess.Popen([world.cli, "package"] + list(args), env=world.env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    for line in process.stderr:
        if "下载完成！" in line:
            return process
    raise Failure("the run finished no item: " + process.communicate()[0])


def list_count(world):
    out = world.run("list").stdout
    match = re.search(r"^(\d+) items$", out, re.M)
    expect(match, out)
    return int(match.group(1))


def scenario_hostile_details(world):
    """Raw quotes, commas, CR, LF and markers in titles and outer ids: every row stays whole."""
    for layout, rows in (("5", 49), ("4", 46)):
        world.import_items(10)
        csv_path, totals, _ = world.package("--layout", layout)
        expect(totals == [10, 10, 0], "totals %r" % totals)
        world.check(csv_path, "--layout", layout, "--rows", "10")
        text = open(csv_path, "rb").read().decode("gbk")
        expect("他说" in text and '""好""' in text, "the hostile title is not in the package")
        for folder, _, _ in os.walk(os.path.splitext(csv_path)[0]):
            expect('"' not in folder, "a picture folder name holds a double quote: " + folder)


def scenario_faulty_disks(world):
    """A package or list that cannot be written never costs a row, and never reports success."""
    world.import_items(8)
    # A folder where the CSV file should go: the file cannot be written.
    blocked = os.path.join(world.root, "blocked.csv")
    os.makedirs(os.path.join(blocked, "in-the-way"))
    _, totals, result = world.package("--out", blocked, expect_code=4)
    expect("NOT written" in result.stdout, result.stdout)
    expect(list_count(world) == 8, "the finished rows left the list although the package failed")
    # A picture folder below a plain file cannot be made: the run does not start.
    plain = os.path.join(world.root, "plain")
    open(plain, "w").write("x")
    world.package("--out", os.path.join(plain, "p.csv"), expect_code=4)
    expect(list_count(world) == 8, "a refused run changed the list")
    # Import into a home whose kept list cannot be written: no success message, the list stays.
    listing = os.path.join(world.root, "list.txt")
    result = world.run("import", listing, expect_code=5, file_size_limit=200)
    expect("成功导入" not in result.stderr, result.stderr)
    expect(list_count(world) == 8, "a failed import changed the list")
    # With the way clear the same rows are packaged and leave the list.
    shutil.rmtree(blocked)
    csv_path, totals, _ = world.package("--out", blocked)
    expect(totals == [8, 8, 0], "totals %r" % totals)
    world.check(csv_path, "--rows", "8")
    expect(list_count(world) == 0, "the packaged rows stay in the list")
    # Leftovers of a killed write are cleaned at the next start; a live process's are kept, and
    # so are the seller's own files that merely look like temporary files.
    stale = os.path.join(world.home, "list.txt.kopirel-tmp4194000-3")
    live = os.path.join(world.home, "list.txt.kopirel-tmp%d-0" % os.getpid())
    own = os.path.join(world.home, "budget.xlsx.tmp31337-2")
    for f in (stale, live, own):
        open(f, "w").write("x")
    world.run("list")
    expect(not os.path.exists(stale) and os.path.exists(live) and os.path.exists(own),
           "leftovers: %r" % os.listdir(world.home))
    os.remove(own)


def scenario_two_programs(world):
    """A second program is refused while a run changes the kept list; nothing is lost."""
    world.import_items(40)
    extra = world.items()[40]
    process = start_package(world)
    result = world.run("add", "--mode", "item", extra[5], expect_code=6)
    expect("Another Kopirel program" in result.stderr, result.stderr)
    expect(list_count(world) == 40, "reading the list while the run goes on")
    # The kept list cannot be saved at the run's end: the exit code says so.
    kept = os.path.join(world.home, "list.txt")
    os.remove(kept)
    os.makedirs(os.path.join(kept, "in-the-way"))
    out, err = process.communicate(timeout=600)
    expect(process.returncode == 5, "package exited %d although the list was not kept: %s" %
           (process.returncode, err[-1000:]))
    expect("could not be kept" in err, err[-1000:])
    csv_path = re.search(r"^package: (.*)$", out, re.M).group(1)
    world.check(csv_path, "--rows", "40")
    shutil.rmtree(kept)
    world.run("add", "--mode", "item", extra[5])
    expect(list_count(world) == 1, "the added item is not listed")


def scenario_terminate_ask(world):
    """SIGTERM with --on-stop ask and no terminal ends the run and packages the finished items."""
    world.import_items(40)
    process = start_package(world, "--on-stop", "ask")
    process.send_signal(signal.SIGTERM)
    out, err = process.communicate(timeout=300)
    expect(process.returncode == 0, "package exited %d: %s" % (process.returncode, err[-2000:]))
    path = re.search(r"^package: (.*)$", out, re.M)
    expect(path, "no package was written: " + out)
    total, success, failure = [int(n) for n in re.findall(r"：\s*(\d+)", out)]
    expect(total == 40 and 1 <= success < 40, "totals %r" % [total, success, failure])
    world.check(path.group(1), "--rows", str(success))
    expect(list_count(world) == 40 - success, "unfinished rows stay in the list")


def scenario_foreign_paths(world):
    """Paths GBK cannot hold are kept whole, or refused before the run when the package needs them."""
    world.import_items(4)
    exported = os.path.join(world.root, "목록.txt")
    world.run("export", exported)
    expect(os.path.isfile(exported), "export wrote %r" % os.listdir(world.root))
    world.run("import", exported)
    out = os.path.join(world.root, "패키지.csv")
    result = world.run("package", "--out", out, expect_code=4)
    expect("GBK" in result.stderr, result.stderr[-1000:])
    expect(list_count(world) == 4, "a refused run changed the list")
    world.run("settings", "--set", "download-desc-pictures=no")
    csv_path, totals, _ = world.package("--out", out)
    expect(csv_path == out and os.path.isfile(out), "package: %r" % csv_path)
    world.check(out, "--rows", "4")
    # A desktop folder GBK cannot hold receives the default package folder itself.
    desktop = os.path.join(world.root, "바탕화면")
    os.makedirs(desktop)
    world.env["XDG_DESKTOP_DIR"] = desktop
    world.run("import", exported)
    csv_path, totals, _ = world.package()
    expect(csv_path.startswith(desktop + "/Zeltra生成数据包/"), "package: %r" % csv_path)
    world.check(csv_path, "--rows", "4")


def ruled_price(text, factor, ending):
    """The seller's price rule, written out independently: exact decimals, halves up, 0.01 first,
    then up to the next price that ends in `ending` ("0.9")."""
    cents = (Decimal(text) * Decimal(factor)).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)
    end = Decimal(ending)
    whole = (cents - end).to_integral_value(rounding=ROUND_CEILING)
    return "%d.%s" % (whole, ending.split(".")[1])


def ruled_title(title, replacements, prefix):
    for old, new in replacements:
        title = title.replace(old, new)
    title = prefix + title
    for mark in "*|<>?":
        title = title.replace(mark, " ")
    cut = b""
    for character in title:
        if len(cut) + len(character.encode("gbk")) > 60:
            break
        cut += character.encode("gbk")
    return cut.decode("gbk")


def sku_blocks(field):
    """(price, quantity) of each SKU block: a block has at least three ':' before its ';', the
    properties that continue it have one."""
    return [tuple(part.split(":")[:2]) for part in field.split(";") if part.count(":") >= 3]


def scenario_seller_rules(world):
    """Seller's rules set on the console change the package as a separate reading of them says;
    adding skips listed items while imports keep every row."""
    # The command line: versions, help and clear errors with the usual exit codes.
    expect("V" + PROGRAM_VERSION in world.run("--version").stdout, "no version")
    world.run("package", "--no-such-option", expect_code=1)
    world.run("settings", "--set", "price-factor=abc", expect_code=1)
    world.run("settings", "--title-rule", "no-equals-sign", expect_code=1)

    world.import_items(5)
    before_path, totals, _ = world.package("--out", os.path.join(world.root, "before.csv"))
    expect(totals == [5, 5, 0], "totals %r" % totals)
    before = {row[36]: row for row in json.loads(world.check(before_path, "--rows", "5", "--json"))}

    shown = world.run("settings", "--set", "price-rule=yes", "--set", "price-factor=1.35",
                      "--set", "price-rounding=0.9", "--set", "title-rules=yes", "--set", "title-prefix=包邮 ",
                      "--title-rule", "款=式", "--title-rule", " =", "--set", "stock-rule=yes",
                      "--set", "stock-quantity=9", "--set", "skip-duplicates=yes").stdout
    for line in ("price-rule=yes", "price-factor=1.35", "price-rounding=0.9", "title-rule=款=式",
                 "stock-quantity=9", "skip-duplicates=yes"):
        expect(line in shown.splitlines(), "settings shows %r" % shown)
    rules = open(os.path.join(world.home, "options", "rules.ini"), "rb").read().decode("gbk")
    expect("[PRICE]" in rules and "factor=1.35" in rules, rules)

    listing = world.import_items(5)
    with open(listing, "rb") as f:
        lines = f.read().splitlines(keepends=True)
    with open(listing, "wb") as f:
        f.write(b"".join(lines + lines[:1]))
    world.run("import", listing)  # an import keeps every row, the rule or not
    expect(list_count(world) == 6, "the import dropped a row")
    first = world.items()[0]
    result = world.run("add", "--mode", "item", first[5], expect_code=3)
    expect("已跳过列表中已有的宝贝：1 个" in result.stderr, result.stderr[-1000:])

    after_path, totals, _ = world.package("--out", os.path.join(world.root, "after.csv"))
    expect(totals == [6, 6, 0], "totals %r" % totals)
    after = json.loads(world.check(after_path, "--rows", "6", "--json"))
    for row in after:
        old = before[row[36]]
        expect(row[0] == ruled_title(old[0], [("款", "式"), (" ", "")], "包邮 "), "title %r from %r" % (row[0], old[0]))
        expect(row[7] == ruled_price(old[7], "1.35", "0.9"), "price %r from %r" % (row[7], old[7]))
        expect(row[9] == "9", "quantity %r" % row[9])
        old_skus, new_skus = sku_blocks(old[30]), sku_blocks(row[30])
        expect(len(new_skus) == len(old_skus), "SKUs %r from %r" % (row[30], old[30]))
        for (old_price, _), (price, quantity) in zip(old_skus, new_skus):
            expect(price == ruled_price(old_price, "1.35", "0.9") and quantity == "9", "SKU %r" % row[30])


def md5_of_file(path):
    import hashlib
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest()


def package_rows(csv_path):
    result = subprocess.run([sys.executable, CHECK, csv_path, "--json"], capture_output=True, text=True)
    expect(result.returncode == 0, "package check failed: " + result.stderr)
    return json.loads(result.stdout)


def process_texts(pid):
    """The command line and environment of a running process, as bytes."""
    texts = b""
    for name in ("cmdline", "environ"):
        try:
            with open("/proc/%d/%s" % (pid, name), "rb") as f:
                texts += f.read()
        except OSError:
            pass
    return texts


def authorize(world):
    """kopirel-cli authorize as a seller does it: open the printed address logged in, paste the
    address the browser was sent to."""
    process = subprocess.Popen([world.cli, "authorize"], env=world.env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    address = process.stdout.readline().strip()
    expect(address.startswith(world.url("/oauth/authorize?")), "authorize printed %r" % address)
    login = urllib.request.urlopen(urllib.request.Request(
        world.url("/login.htm"), data=b"username=seller&password=pw", method="POST"))
    cookie = login.headers["Set-Cookie"].split(";")[0]

    class NoRedirect(urllib.request.HTTPRedirectHandler):
        def redirect_request(self, *args):
            return None

    try:
        urllib.request.build_opener(NoRedirect).open(urllib.request.Request(address, headers={"Cookie": cookie}))
        raise Failure("the authorize page did not redirect")
    except urllib.error.HTTPError as answer:
        expect(answer.code == 302, "authorize answered %d" % answer.code)
        redirected = answer.headers["Location"]
    out, err = process.communicate(redirected + "\n", timeout=60)
    expect(process.returncode == 0, "authorize exited %d: %s" % (process.returncode, err[-2000:]))
    return out + err


def scenario_upload(world):
    """A shop collected, packaged and uploaded to the seller's shop on the simulator: every item
    once with the package's fields and picture bytes; the token only in its own file."""
    addresses = os.path.join(world.home, "options", "addresses.ini")
    with open(addresses, "rb") as f:
        text = f.read().decode("gbk")
    text = text.replace("[addresses]\r\n", "[addresses]\r\noauthAuthorizeAddress=%s\r\noauthTokenAddress=%s\r\n"
                        % (world.url("/oauth/authorize"), world.url("/oauth/token")), 1)
    with open(addresses, "wb") as f:
        f.write(text.encode("gbk"))
    # Not authorised yet: the upload is refused with its own exit code.
    world.run("upload", os.path.join(world.root, "none.csv"), expect_code=8)

    out = world.run("add", "--mode", "store", world.url("/")).stdout
    expect("added 8 items" in out, out)
    csv_path, totals, _ = world.package()
    expect(totals == [8, 8, 0], "totals %r" % totals)
    logs = authorize(world)
    token_file = os.path.join(world.home, "options", "shop-token.ini")
    expect(os.stat(token_file).st_mode & 0o777 == 0o600, "the token file is not 0600")
    token = re.search(r"^accessToken=(.+)$", open(token_file).read(), re.M).group(1).strip()
    refresh = re.search(r"^refreshToken=(.+)$", open(token_file).read(), re.M).group(1).strip()

    process = subprocess.Popen([world.cli, "upload", csv_path], env=world.env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    seen = process_texts(process.pid)
    out, err = process.communicate(timeout=600)
    logs += out + err
    # The shop sells honey, whose category requires fields no package fills: those rows wait for
    # the seller's answers, which the upload asks for in the questions file beside the package.
    waiting = re.search(r"category 50012959 waits for answers \((\d+) rows\)", out)
    expect(waiting is not None and process.returncode == 10,
           "upload exited %d without asking for honey's answers: %s" % (process.returncode, out + err[-2000:]))
    waiting = int(waiting.group(1))
    expect("uploaded %d, uploaded before 0, updated 0, failed %d of 8 rows" % (8 - waiting, waiting) in out, out)
    questions_path = os.path.splitext(csv_path)[0] + ".upload-questions.json"
    questions = json.load(open(questions_path, encoding="utf-8"))
    honey = questions["categories"]["50012959"]
    expect(set(honey) == {"prop_122216547", "prop_21541"} and honey["prop_122216547"]["tips"],
           "honey's questions: %r" % honey)
    honey["prop_122216547"]["value"] = "SC10633010000001"
    honey["prop_21541"]["value"] = honey["prop_21541"]["options"][-1]["value"]
    with open(questions_path, "w", encoding="utf-8") as f:
        json.dump(questions, f, ensure_ascii=False)
    answered = world.run("upload", "--answers", questions_path, csv_path).stdout
    expect("uploaded %d, uploaded before %d, updated 0, failed 0 of 8 rows" % (waiting, 8 - waiting) in answered,
           answered)
    logs += answered

    shop = json.loads(urllib.request.urlopen(world.url("/_sim/shop-items")).read().decode())
    items = {item["params"]["outer_id"]: item for item in shop["items"]}
    rows = package_rows(csv_path)
    expect(len(shop["items"]) == len(rows) == 8, "the shop holds %d items" % len(shop["items"]))
    folder = os.path.splitext(csv_path)[0]
    for row in rows:
        item = items[row[33]]
        params = item["params"]
        # price:quantity:outer id:properties, the properties themselves ";"-separated
        skus = re.findall(r"(?:^|;)(\d+(?:\.\d+)?):(\d+):([^:;]*):", row[30])
        # With SKUs the platform takes as the item's stock the sum of theirs.
        num = str(sum(int(s[1]) for s in skus)) if skus else row[9]
        expect(params["title"] == row[0] and params["price"] == row[7] and params["num"] == num,
               "fields differ for %s: %r" % (row[33], params))
        expect(params["published_by"] == "schema", "%s went up with %s" % (row[33], params["published_by"]))
        # The package's pid:vid pairs, each among the published item's properties where its category
        # has that property (one it lacks is named in the log instead).
        published = set(params["props"].split(";"))
        for pair in (p for p in row[21].split(";") if p):
            expect(pair in published or ("类目规则中没有属性" + pair.split(":")[0]) in logs,
                   "property %s of %s is lost: %r" % (pair, row[33], params["props"]))
        # Description pictures by their picture-space addresses, with the local files' bytes.
        for name in re.findall(r"/space/([^\"' <>]+)", params["desc"]):
            expect(name in shop["picture_space"], "%s is not in the picture space" % name)
        expect(params.get("sku_prices", "") == ",".join(s[0] for s in skus)
               and params.get("sku_quantities", "") == ",".join(s[1] for s in skus),
               "SKU prices differ for %s: %r, the package has %r" % (row[33], params.get("sku_prices"), row[30]))
        expect("file://" not in params["desc"], "a local picture reference stayed in the description")
        pictures = [e.split(":")[0] for e in row[28].split("|;") if e and e.split(":")[1] == "1"]
        expect([item["images"][str(i)] for i in range(len(pictures))]
               == [md5_of_file(os.path.join(folder, p + ".tbi")) for p in pictures],
               "main pictures differ for %s" % row[33])
        # The settings' defaults: the first credential's app, into the warehouse.
        expect(item["app_key"] == "20150616" and params["approve_status"] == "instock",
               "%s went up with %s, %s" % (row[33], item["app_key"], params["approve_status"]))

    # Upload again: nothing twice.
    again = world.run("upload", csv_path).stdout
    expect("uploaded 0, uploaded before 8, updated 0, failed 0 of 8 rows" in again, again)
    expect(len(json.loads(urllib.request.urlopen(world.url("/_sim/shop-items")).read())["items"]) == 8,
           "a second upload added items")

    # An edited package updates the changed item and adds none.
    with open(csv_path, "rb") as f:
        package = f.read()
    first_title = rows[0][0].encode("gbk")
    expect(package.count(first_title) >= 1, "the first title is not in the package")
    with open(csv_path, "wb") as f:
        f.write(package.replace(first_title, first_title[:-4] + "新版".encode("gbk"), 1))
    edited = world.run("upload", csv_path).stdout
    expect("uploaded 0, uploaded before 7, updated 1, failed 0 of 8 rows" in edited, edited)
    shop = json.loads(urllib.request.urlopen(world.url("/_sim/shop-items")).read().decode())
    expect(len(shop["items"]) == 8, "the edited package added items")
    expect(any(item["params"]["title"] == (first_title[:-4] + "新版".encode("gbk")).decode("gbk")
               for item in shop["items"]), "the edited title is not in the shop")

    # package --upload: collect two single items and upload them in one command.
    for row in world.items()[8:10]:
        world.run("add", "--mode", "item", row[5])
    result = world.run("package", "--upload", "--onsale")
    expect("uploaded 2, uploaded before 0, updated 0, failed 0 of 2 rows" in result.stdout, result.stdout)
    shop = json.loads(urllib.request.urlopen(world.url("/_sim/shop-items")).read().decode())
    expect(len(shop["items"]) == 10, "the shop holds %d items" % len(shop["items"]))
    logs += result.stdout + result.stderr

    # approve-status=onsale puts items on sale; --instock takes its place for one upload.
    world.run("settings", "--set", "approve-status=onsale")
    for row, flags, status in ((world.items()[10], [], "onsale"), (world.items()[11], ["--instock"], "instock")):
        world.run("add", "--mode", "item", row[5])
        result = world.run("package", "--upload", *flags)
        expect("uploaded 1, uploaded before 0" in result.stdout, result.stdout)
        added = json.loads(urllib.request.urlopen(world.url("/_sim/shop-items")).read().decode())["items"][-1]
        expect(added["params"]["approve_status"] == status, "%s: %r" % (flags, added["params"]))
        logs += result.stdout + result.stderr
    world.run("upload", "--onsale", "--instock", csv_path, expect_code=1)

    # The token belongs to the first app: another app, or one no longer in credentials.ini, is
    # refused by name and never swapped for the first.
    for key, named in (("20150617", "现在设置的上传应用是 20150617"), ("20159999", "20159999 已不在 credentials.ini 中")):
        world.run("settings", "--set", "upload-app-key=" + key)
        refused = world.run("upload", csv_path, expect_code=8)
        expect(named in refused.stderr, refused.stderr[-2000:])
    world.run("settings", "--set", "upload-app-key=", "--set", "approve-status=instock")

    # The token is in its own file only: not in any other file, log, command line or environment.
    for secret in (token, refresh):
        expect(secret.encode() not in seen and secret not in logs, "the token was shown or passed on")
        for base, _, files in os.walk(world.root):
            for name in files:
                path = os.path.join(base, name)
                if path == token_file or not os.path.isfile(path):
                    continue
                with open(path, "rb") as f:
                    expect(secret.encode() not in f.read(), "the token is in " + path)

    world.run("authorize", "--forget")
    expect(not os.path.exists(token_file), "the token file is still there")
    world.run("upload", csv_path, expect_code=8)


SCENARIOS = {
    "upload": (scenario_upload, ["--shops", "2", "--items", "8", "--seed", "11", "--latency-ms", "10"]),
    "demo_flow": (scenario_demo_flow, ["--shops", "2", "--items", "12", "--seed", "3"]),
    "layout4": (scenario_layout4, ["--shops", "1", "--items", "6", "--seed", "4"]),
    "faulty_gateway": (scenario_faulty_gateway,
                       ["--shops", "1", "--items", "30", "--seed", "5", "--gateway-fault-rate", "0.2",
                        "--gateway-faults", "garbage,html,drop,empty"]),
    "stop_with_package": (scenario_stop_with_package,
                          ["--shops", "1", "--items", "40", "--seed", "6", "--latency-ms", "40"]),
    "hostile_details": (scenario_hostile_details, ["--shops", "1", "--items", "10", "--seed", "7", "--hostile-details"]),
    "faulty_disks": (scenario_faulty_disks, ["--shops", "1", "--items", "8", "--seed", "8"]),
    "two_programs": (scenario_two_programs, ["--shops", "1", "--items", "41", "--seed", "9", "--latency-ms", "80"]),
    "terminate_ask": (scenario_terminate_ask, ["--shops", "1", "--items", "40", "--seed", "10", "--latency-ms", "40"]),
    "foreign_paths": (scenario_foreign_paths, ["--shops", "1", "--items", "4", "--seed", "11"]),
    "seller_rules": (scenario_seller_rules, ["--shops", "1", "--items", "5", "--seed", "12"]),
}


# The version the build was made with (CMake's PROJECT_VERSION), which --version names.
PROGRAM_VERSION = ""


def main():
    global PROGRAM_VERSION
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--program-version", required=True)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    PROGRAM_VERSION = args.program_version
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
