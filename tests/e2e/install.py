#!/usr/bin/env python3
"""End to end: the program as a user installs it and starts a first night.

Usage: install.py PATH-TO-ALTAZ DATA-DIR

Cases:
  manpage  every option --help names is in the man page, which groff reads with no warning
  install  `cmake --install` into a DESTDIR gives the program, the man page (naming the
           configured prefix's sample data), the README and the sample data; the installed
           program's --init fills a new folder from it (element sets included) and, run
           again, names every file already there and changes none
  elsewhere  the program copied out of its build folder still finds the source tree's data
  nosetup  started in a folder without SETUP.DAT, the error says how to start with --init
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import spine  # noqa: E402  (its argument handling reads the same command line)
from spine import ALTAZ, Failure, Session, check  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAN_PAGE = os.path.join(SOURCE, "doc", "altaz.1")


def run(*args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=60, **kw)


def case_manpage(base):
    help_text = run(ALTAZ, "--help").stdout
    options = sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z0-9-]*", help_text)))
    check(len(options) >= 5, f"--help names only {options}")
    roff = open(MAN_PAGE).read().replace("\\-", "-")
    missing = [o for o in options if not re.search(rf"(?<![\w-]){re.escape(o)}(?![\w-])", roff)]
    check(not missing, f"the man page lacks {missing}")
    groff = run("groff", "-man", "-ww", "-z", MAN_PAGE)
    check(groff.returncode == 0 and not groff.stderr, f"groff warns: {groff.stderr}")


def case_install(base):
    build = os.path.dirname(ALTAZ)
    dest = os.path.join(base, "dest")
    result = run("cmake", "--install", build, "--prefix", "/usr", env={**os.environ, "DESTDIR": dest})
    check(result.returncode == 0, f"cmake --install failed: {result.stderr}")
    usr = os.path.join(dest, "usr")
    for path in ("bin/altaz", "share/man/man1/altaz.1.gz", "share/doc/altaz/README.md", "share/altaz/SETUP.DAT",
                 "share/altaz/MISC.OBJ", "lib/systemd/system/altaz@.service"):
        check(os.path.exists(os.path.join(usr, path)), f"the install has no {path}")
    check_unit(base, usr)

    work = os.path.join(base, "night")
    os.mkdir(work)
    first = run(os.path.join(usr, "bin/altaz"), "--init", cwd=work)
    check(first.returncode == 0, f"--init: status {first.returncode}: {first.stderr}")
    written = sorted(os.listdir(work))
    check(len(written) == 11 and "SETUP.DAT" in written and "BRIGHT.OBJ" in written and "DEMO.TLE" in written,
          f"--init wrote {written}")
    prefix = re.search(r"^CMAKE_INSTALL_PREFIX:PATH=(.*)$", open(os.path.join(build, "CMakeCache.txt")).read(), re.M)
    man = subprocess.run(["zcat", os.path.join(usr, "share/man/man1/altaz.1.gz")], capture_output=True, text=True).stdout
    check(f"\n.I {prefix.group(1)}/share/altaz\n" in man, f"the man page's FILES does not name {prefix.group(1)}/share/altaz")
    for name in written:
        check(open(os.path.join(work, name), "rb").read() == open(os.path.join(usr, "share/altaz", name), "rb").read(),
              f"{name} differs from the sample")
    with open(os.path.join(work, "SETUP.DAT"), "w") as f:
        f.write("the observer's own")
    os.remove(os.path.join(work, "MISC.OBJ"))
    second = run(os.path.join(usr, "bin/altaz"), "--init", cwd=work)
    check(second.returncode == 1, f"--init over a started folder: status {second.returncode}")
    for name in written:
        if name != "MISC.OBJ":
            check(f"{name} exists already" in second.stderr, f"--init did not name {name}: {second.stderr}")
    check("wrote MISC.OBJ" in second.stdout, f"--init did not put back MISC.OBJ: {second.stdout}")
    check(open(os.path.join(work, "SETUP.DAT")).read() == "the observer's own", "--init overwrote SETUP.DAT")


def check_unit(base, usr):
    """systemd-analyze verify takes the installed unit without a word (it warns of a bad
    setting but still succeeds). The unit names /usr/bin/altaz; the copy verified names
    the installed tree's program instead, since verify wants the program to exist."""
    unit = open(os.path.join(usr, "lib/systemd/system/altaz@.service")).read()
    for line in ("Type=notify", "ExecStart=/usr/bin/altaz --serve $ALTAZ_OPTIONS", "User=%i", "WorkingDirectory=~",
                 "Restart=on-failure", "SupplementaryGroups=lp gpio", "EnvironmentFile=-/etc/default/altaz"):
        check(line in unit.splitlines(), f"the unit lacks {line!r}")
    check(re.search(r"^LimitRTPRIO=\d+$", unit, re.M) and re.search(r"^LimitMEMLOCK=", unit, re.M),
          "the unit gives no real-time limits")
    if shutil.which("systemd-analyze") is None:
        print("install: systemd-analyze is not installed (scripts/deps installs systemd): the unit is not verified")
        return
    units = os.path.join(base, "units")
    os.mkdir(units)
    with open(os.path.join(units, "altaz@.service"), "w") as f:
        f.write(unit.replace("ExecStart=/usr/bin/altaz", "ExecStart=" + os.path.join(usr, "bin/altaz")))
    r = run("systemd-analyze", "verify", os.path.join(units, "altaz@pi.service"),
            env={**os.environ, "MANPATH": os.path.join(usr, "share/man")})
    check(r.returncode == 0 and not r.stdout.strip() and not r.stderr.strip(),
          f"systemd-analyze verify: status {r.returncode}: {r.stdout}{r.stderr}")


def case_elsewhere(base):
    bin_dir = os.path.join(base, "elsewhere", "bin")
    os.makedirs(bin_dir)
    program = os.path.join(bin_dir, "altaz")
    shutil.copy(ALTAZ, program)
    work = os.path.join(base, "elsewhere-night")
    os.mkdir(work)
    result = run(program, "--init", cwd=work)
    check(result.returncode == 0, f"--init: status {result.returncode}: {result.stderr}")
    data = os.path.join(SOURCE, "data")
    for name in os.listdir(work):
        check(open(os.path.join(work, name), "rb").read() == open(os.path.join(data, name), "rb").read(),
              f"{name} differs from the source tree's")


def case_nosetup(base):
    work = os.path.join(base, "empty")
    os.mkdir(work)
    s = Session(work, "nosetup")
    try:
        s.start()
        check(s.status() == 1, f"exit status {s.status()}")
        err = open(os.path.join(work, "stderr.txt")).read()
        check("Runtime error 2: SETUP.DAT: file not found" in err and "altaz --init" in err,
              f"stderr says {err!r}")
    finally:
        s.close()


def main():
    if shutil.which("tmux") is None or shutil.which("groff") is None:
        print("install: tmux and groff are needed (scripts/deps installs them)")
        return 1
    failed = 0
    with tempfile.TemporaryDirectory(prefix="altaz-install-") as base:
        for name, case in (("manpage", case_manpage), ("install", case_install), ("elsewhere", case_elsewhere),
                           ("nosetup", case_nosetup)):
            try:
                case(base)
                print(f"install.{name}: ok")
            except Failure as e:
                failed += 1
                print(f"install.{name}: FAILED: {e}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
