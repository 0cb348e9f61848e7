#!/usr/bin/env python3
"""The Debian package as a seller gets it.

usage: install_test.py --build BUILD_FOLDER --sim PATH
Builds the .deb of the build folder with CPack into a scratch folder, checks it with lintian
(no error or warning), unpacks it with dpkg-deb -x into a temporary root, and checks: the control
fields, the layout, that the desktop entry and the metainfo validate, the icon sizes, the manual
pages and the changelog, that the manual pages and the help page name the redirect address the
installed kopirel-cli authorises with, that it makes its home in the XDG data folder (private
folders, a credentials file of mode 0600) and that it runs a package job against the loopback
marketplace. Prints "1 passed, 0 failed" or "0 passed, 1 failed".
"""
import argparse
import gzip
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "integration"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e import Failure, World, expect  # noqa: E402
from fresh_home import fresh_home  # noqa: E402

LAYOUT = {
    "usr/bin/kopirel",
    "usr/bin/kopirel-cli",
    "usr/share/kopirel/installed",
    "usr/share/applications/kopirel.desktop",
    "usr/share/metainfo/io.github.kopirel.Kopirel.metainfo.xml",
    "usr/share/icons/hicolor/scalable/apps/kopirel.svg",
    "usr/share/icons/hicolor/48x48/apps/kopirel.png",
    "usr/share/icons/hicolor/128x128/apps/kopirel.png",
    "usr/share/icons/hicolor/256x256/apps/kopirel.png",
    "usr/share/man/man1/kopirel.1.gz",
    "usr/share/man/man1/kopirel-cli.1.gz",
    "usr/share/doc/kopirel/changelog.gz",
    "usr/share/doc/kopirel/copyright",
}
# The browser module, in the library folder (lib or lib/<multiarch>, as GNUInstallDirs chose).
MODULE = os.path.join("kopirel", "kopirel-browser.so")
BROWSER_PROCESS = os.path.join("kopirel", "kopirel-browser")
CLI_COMMANDS = ["add", "list", "import", "export", "package", "authorize", "upload", "settings"]
HELP_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "ui", "resources", "pages",
                         "help.html")


def run(*args, **kwargs):
    result = subprocess.run(list(args), capture_output=True, text=True, **kwargs)
    expect(result.returncode == 0, "%s exited %d\n%s%s" % (" ".join(args), result.returncode,
                                                            result.stdout[-2000:], result.stderr[-2000:]))
    return result.stdout


def build_package(build, scratch):
    out = os.path.join(scratch, "deb")
    run("cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out)
    debs = [f for f in os.listdir(out) if f.endswith(".deb")]
    expect(len(debs) == 1, "cpack made %r" % debs)
    return os.path.join(out, debs[0])


def check_control(deb):
    depends = run("dpkg-deb", "-f", deb, "Depends")
    names = {d.strip().split(" ")[0] for d in depends.split(",")}
    # The font is named by hand; the rest must come from the programs' libraries (shlibdeps).
    for name in ("fonts-wqy-microhei", "libc6", "libstdc++6", "libcurl4", "libssl3", "libqt6widgets6",
                 "libqt6webenginecore6", "libqt6webenginecore6-bin", "libxlsxwriter4"):
        expect(name in names, "Depends lacks %s: %s" % (name, depends))
    expect(run("dpkg-deb", "-f", deb, "Package").strip() == "kopirel", "package name")
    recommends = run("dpkg-deb", "-f", deb, "Recommends")
    for name in ("xdg-utils", "qt6-translations-l10n"):
        expect(name in recommends, "Recommends lacks %s: %s" % (name, recommends))


def check_lintian(deb):
    """Debian's own checks of a binary package: no error and no warning (informational tags may stay)."""
    expect(shutil.which("lintian"), "lintian is not installed (scripts/install-deps installs it)")
    result = subprocess.run(["lintian", "--fail-on", "error,warning", "--tag-display-limit", "0", deb],
                            capture_output=True, text=True)
    expect(result.returncode == 0, "lintian:\n%s%s" % (result.stdout, result.stderr))


def check_changelog(deb, root):
    """The changelog's latest entry is this package's version: a version made without an entry fails."""
    path = os.path.join(root, "usr/share/doc/kopirel/changelog.gz")
    with gzip.open(path, "rb") as packed, tempfile.NamedTemporaryFile("wb", suffix=".changelog") as plain:
        plain.write(packed.read())
        plain.flush()
        latest = run("dpkg-parsechangelog", "-l", plain.name, "-S", "Version").strip()
    version = run("dpkg-deb", "-f", deb, "Version").strip()
    expect(latest == version, "the changelog's latest entry is %s, the package is %s" % (latest, version))


def check_layout(root):
    files = set()
    for folder, _, names in os.walk(root):
        for name in names:
            files.add(os.path.relpath(os.path.join(folder, name), root))
    modules = {f for f in files if f.startswith("usr/lib/") and f.endswith(MODULE)}
    expect(len(modules) == 1, "browser module: %r" % sorted(modules))
    files -= modules
    # The desktop program's browser process, beside the module.
    processes = {f for f in files if f.startswith("usr/lib/") and f.endswith(BROWSER_PROCESS)}
    expect(len(processes) == 1, "browser process: %r" % sorted(processes))
    files -= processes
    for process in processes:
        path = os.path.join(root, process)
        expect(os.stat(path).st_mode & stat.S_IXOTH, "%s is not executable" % process)
        # It runs (its libraries resolve) and refuses to start without the program's channel.
        started = subprocess.run([path], capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60)
        expect(started.returncode == 2 and "started by kopirel" in started.stderr,
               "%s by hand: %d %r" % (process, started.returncode, started.stderr))
    expect(files == LAYOUT, "layout differs: missing %r, extra %r" % (sorted(LAYOUT - files), sorted(files - LAYOUT)))
    for program in ("kopirel", "kopirel-cli"):
        mode = os.stat(os.path.join(root, "usr/bin", program)).st_mode
        expect(mode & stat.S_IXOTH, "%s is not executable" % program)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    expect(head[:8] == b"\x89PNG\r\n\x1a\n", "%s is no PNG" % path)
    return struct.unpack(">II", head[16:24])


def check_files(root):
    share = os.path.join(root, "usr/share")
    desktop = os.path.join(share, "applications/kopirel.desktop")
    run("desktop-file-validate", desktop)
    entry = open(desktop, encoding="utf-8").read().splitlines()
    # One main category: each one is a menu the entry would appear in.
    for line in ("Exec=kopirel", "Icon=kopirel", "Categories=Office;", "Type=Application"):
        expect(line in entry, "desktop entry lacks %s" % line)
    expect(any(l.startswith("Name[zh_CN]=") for l in entry), "desktop entry has no Chinese name")
    run("appstreamcli", "validate", "--no-net", os.path.join(share, "metainfo/io.github.kopirel.Kopirel.metainfo.xml"))
    for size in (48, 128, 256):
        path = os.path.join(share, "icons/hicolor/%dx%d/apps/kopirel.png" % (size, size))
        expect(png_size(path) == (size, size), "%s is %r" % (path, png_size(path)))
    page = gzip.open(os.path.join(share, "man/man1/kopirel-cli.1.gz"), "rt", encoding="utf-8").read()
    for word in CLI_COMMANDS + ["KOPIREL_HOME", "XDG_DATA_HOME"]:
        expect(word in page, "kopirel-cli(1) does not name %s" % word)
    for code in range(7):
        expect(".B %d\n" % code in page, "kopirel-cli(1) does not explain exit code %d" % code)
    page = gzip.open(os.path.join(share, "man/man1/kopirel.1.gz"), "rt", encoding="utf-8").read()
    expect("XDG_DATA_HOME" in page and "KOPIREL_HOME" in page, "kopirel(1) does not tell where the home is")


def redirect_address(cli, scratch):
    """The redirect address the installed kopirel-cli sends with the authorisation: the seller's app
    must have it registered."""
    home = os.path.join(scratch, "authorize")
    os.makedirs(os.path.join(home, "options"))
    with open(os.path.join(home, "options", "credentials.ini"), "w") as f:
        f.write("[credentials]\n12345678=secret1\n23456789=secret2\n")
    env = dict(os.environ, KOPIREL_HOME=home)
    result = subprocess.run([cli, "authorize"], env=env, capture_output=True, text=True, stdin=subprocess.DEVNULL,
                            timeout=60)
    query = urllib.parse.urlsplit(result.stdout.strip().splitlines()[0] if result.stdout.strip() else "").query
    redirect = urllib.parse.parse_qs(query).get("redirect_uri", [""])[0]
    expect(redirect.startswith("http"), "kopirel-cli authorize printed no redirect address:\n%s%s"
           % (result.stdout, result.stderr))
    return redirect


def check_documented_redirect(root, redirect):
    # groff writes "-" in a manual page as "\-"; the address is read back as a seller sees it.
    for page in ("kopirel.1.gz", "kopirel-cli.1.gz"):
        text = gzip.open(os.path.join(root, "usr/share/man/man1", page), "rt", encoding="utf-8").read()
        expect(redirect in text.replace("\\-", "-").replace("\\:", ""), "%s does not name %s" % (page, redirect))
    with open(HELP_PAGE, encoding="utf-8") as f:
        expect(redirect in f.read(), "the help page does not name %s" % redirect)


def check_first_start(cli, scratch):
    """No KOPIREL_HOME: the installed program makes its home in the XDG data folder."""
    user = os.path.join(scratch, "user")
    os.makedirs(user)
    env = {k: v for k, v in os.environ.items() if k != "KOPIREL_HOME"}
    env.update(HOME=user, XDG_DATA_HOME=os.path.join(user, "data"), XDG_DESKTOP_DIR=os.path.join(user, "Desktop"))
    run(cli, "--help", env=env)
    result = subprocess.run([cli, "list"], env=env, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    expect(result.returncode == 2, "without credentials: exit %d, not 2\n%s" % (result.returncode, result.stderr))
    home = os.path.join(user, "data", "kopirel")
    for path, mode in ((home, 0o700), (os.path.join(home, "options"), 0o700),
                       (os.path.join(home, "options", "credentials.ini"), 0o600)):
        expect(os.path.exists(path), "%s was not made" % path)
        actual = stat.S_IMODE(os.stat(path).st_mode)
        expect(actual == mode, "%s has mode %o, not %o" % (path, actual, mode))
    # Without XDG_DATA_HOME the home is under ~/.local/share.
    del env["XDG_DATA_HOME"]
    subprocess.run([cli, "list"], env=env, capture_output=True, stdin=subprocess.DEVNULL)
    expect(os.path.isdir(os.path.join(user, ".local", "share", "kopirel", "options")), "no ~/.local/share/kopirel")


def check_browser_module(cli, root, scratch):
    """A shop crawl of the installed program loads the installed browser module (and with it Qt
    WebEngine); a command that never crawls loads neither."""
    _, env = fresh_home(os.path.join(scratch, "crawl"), LD_DEBUG="files")
    def opened(*args):
        result = subprocess.run([cli] + list(args), env=env, capture_output=True, text=True, errors="replace",
                                stdin=subprocess.DEVNULL, timeout=120)
        return result.stderr.splitlines()
    expect(not any("WebEngine" in l for l in opened("list")), "kopirel-cli list loaded Qt WebEngine")
    crawl = opened("add", "--mode", "store", "http://127.0.0.1:9/shop")
    module = [l for l in crawl if "file=" in l and MODULE in l]
    expect(module and root in module[0], "the crawl did not load the installed module: %r" % module)
    expect(not any("浏览器组件无法加载" in l for l in crawl), "the installed module was refused")
    expect(any("libQt6WebEngineCore" in l for l in crawl), "the crawl did not load Qt WebEngine")


def check_package_job(cli, sim):
    """A package job of the installed program, its home found through XDG_DATA_HOME."""
    world = World(cli, sim, ["--items", "8", "--seed", "5"], home_name="kopirel")
    try:
        del world.env["KOPIREL_HOME"]
        world.env["XDG_DATA_HOME"] = world.root
        world.import_items(5)
        expect(os.path.exists(os.path.join(world.home, "list.txt")), "the list was not kept in the XDG home")
        csv_path, totals, _ = world.package()
        expect(totals == [5, 5, 0], "totals %r" % totals)
        expect(csv_path.startswith(world.desktop + os.sep), "package outside the desktop: %s" % csv_path)
        world.check(csv_path, "--rows", "5")
    finally:
        world.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--sim", required=True)
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="kopirel-install-")
    try:
        deb = build_package(args.build, scratch)
        check_control(deb)
        check_lintian(deb)
        root = os.path.join(scratch, "root")
        run("dpkg-deb", "-x", deb, root)
        check_layout(root)
        check_files(root)
        check_changelog(deb, root)
        cli = os.path.join(root, "usr/bin/kopirel-cli")
        check_documented_redirect(root, redirect_address(cli, scratch))
        check_first_start(cli, scratch)
        check_package_job(cli, args.sim)
        check_browser_module(cli, root, scratch)
        check_layout(root)  # the programs wrote nothing beside themselves
    except Failure as failure:
        print("FAILED: %s" % failure)
        print("0 passed, 1 failed")
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
