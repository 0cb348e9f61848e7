"""A fresh program home for a test that starts one of the programs: two credentials in place, a
private runtime folder, and the environment that points the program at them (offscreen)."""
import os

CREDENTIALS = ("[credentials]\n20150616=d3m0s3cr3t0000000000000000000001\n"
               "20150617=d3m0s3cr3t0000000000000000000002\n")


def fresh_home(root, **extra):
    """Makes root/home and root/run; returns the home and the environment to start a program in."""
    home = os.path.join(root, "home")
    os.makedirs(os.path.join(home, "options"))
    os.makedirs(os.path.join(root, "run"), mode=0o700)
    with open(os.path.join(home, "options", "credentials.ini"), "w") as f:
        f.write(CREDENTIALS)
    env = dict(os.environ, KOPIREL_HOME=home, HOME=root, XDG_RUNTIME_DIR=os.path.join(root, "run"),
               XDG_DESKTOP_DIR=root, QT_QPA_PLATFORM="offscreen")
    env.update(extra)
    return home, env
