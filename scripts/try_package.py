#!/usr/bin/env python3
"""Tries a built altaz .deb as a user would, unpacked into a scratch folder (nothing is
installed on this machine): its dependencies, --version, the man page (rendered by man, no groff warning),
--init in a new folder and once more there (nothing overwritten), then a start on the
simulated mount in an 80x25 tmux pane, one key past the start-up screen, Q.

Usage: try_package.py ALTAZ_VERSION_ARCH.deb
"""
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import time


def fail(message):
    print(f"try_package: {message}", file=sys.stderr)
    sys.exit(1)


def run(*args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=30, **kw)


def main():
    deb = os.path.abspath(sys.argv[1])
    root = tempfile.mkdtemp(prefix="altaz-package-")
    try:
        run("dpkg-deb", "-x", deb, root).check_returncode()
        altaz = os.path.join(root, "usr/bin/altaz")
        for path in ("usr/bin/altaz", "usr/share/man/man1/altaz.1.gz", "usr/share/doc/altaz/README.md",
                     "usr/share/doc/altaz/copyright", "usr/share/altaz/SETUP.DAT"):
            if not os.path.exists(os.path.join(root, path)):
                fail(f"the package has no /{path}")

        # The shared libraries the program links are the package's dependencies.
        depends = run("dpkg-deb", "-f", deb, "Depends").stdout
        for library in ("liberfa1", "libncursesw6", "libasound2", "libgpiod2"):
            if library not in depends:
                fail(f"the package does not depend on {library}: Depends: {depends.strip()}")

        version = run(altaz, "--version")
        if version.returncode != 0 or not version.stdout.startswith("altaz "):
            fail(f"--version said {version.stdout!r} {version.stderr!r}")

        page = os.path.join(root, "usr/share/man/man1/altaz.1.gz")
        source = gzip.open(page, "rt").read()
        check = run("groff", "-man", "-ww", "-z", input=source)
        if check.returncode != 0 or check.stderr:
            fail(f"groff warns about the man page: {check.stderr}")
        shown = run("man", "-l", page, env={**os.environ, "MANWIDTH": "80", "MAN_KEEP_STDERR": "1"})
        if shown.returncode != 0 or "altaz --init" not in shown.stdout.replace("\u2010", "-"):
            fail(f"man -l did not show the page: {shown.stderr}")

        work = os.path.join(root, "observing")
        os.mkdir(work)
        first = run(altaz, "--init", cwd=work)
        if first.returncode != 0 or "SETUP.DAT" not in first.stdout:
            fail(f"--init in an empty folder: status {first.returncode}, {first.stdout!r} {first.stderr!r}")
        files = sorted(os.listdir(work))
        # The three setup files, the seven catalogues and the sample element sets.
        if len(files) != 11 or "POSITION.DAT" not in files or "DEMO.TLE" not in files:
            fail(f"--init wrote {files}")
        before = {n: open(os.path.join(work, n), "rb").read() for n in files}
        second = run(altaz, "--init", cwd=work)
        if second.returncode != 1 or "POSITION.DAT exists already" not in second.stderr:
            fail(f"--init over a started folder: status {second.returncode}, {second.stderr!r}")
        if {n: open(os.path.join(work, n), "rb").read() for n in files} != before:
            fail("--init changed a file that was there")

        start_on_simulated_mount(altaz, work)
        print("try_package: the package works unpacked: --version, man, --init, --simulate")
    finally:
        shutil.rmtree(root, ignore_errors=True)


def start_on_simulated_mount(altaz, work):
    socket = f"altaz-package-{os.getpid()}"
    env = {k: v for k, v in os.environ.items() if k not in ("TMUX", "TMUX_PANE")}
    env.update(LANG="C.UTF-8", TERM="xterm")

    def tmux(*args):
        return subprocess.run(["tmux", "-L", socket, "-f", "/dev/null", *args], env=env,
                              capture_output=True, text=True, timeout=10)

    def screen():
        return tmux("capture-pane", "-p", "-t", "altaz").stdout

    def wait_for(what, predicate):
        deadline = time.monotonic() + 10
        while not predicate(screen()):
            if time.monotonic() > deadline:
                fail(f"no {what}:\n{screen()}")
            time.sleep(0.05)

    command = f"cd '{work}' && '{altaz}' --simulate 2> stderr.txt; echo $? > status.txt; sleep 60"
    tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "altaz", command).check_returncode()
    try:
        wait_for("start-up screen", lambda s: "Alt" in s and "Az" in s)
        time.sleep(0.3)
        tmux("send-keys", "-t", "altaz", "x")
        wait_for("main menu", lambda s: "Main Menu" in s)
        tmux("send-keys", "-t", "altaz", "Q")
        status = os.path.join(work, "status.txt")
        deadline = time.monotonic() + 10
        while not os.path.exists(status) or not open(status).read().strip():
            if time.monotonic() > deadline:
                fail("the program did not end after Q")
            time.sleep(0.05)
        if open(status).read().strip() != "0":
            fail(f"--simulate ended with status {open(status).read().strip()}: "
                 f"{open(os.path.join(work, 'stderr.txt')).read()}")
    finally:
        tmux("kill-server")


if __name__ == "__main__":
    main()
