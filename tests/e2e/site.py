#!/usr/bin/env python3
"""End to end: the real program in tmux adds an observing site and sets its clock through
the Settings menu.

Runs `altaz --simulate` in an 80x25 detached tmux session on a socket of its own, in a
temporary copy of the data directory; types a new site at the site screen and answers Y
to the add question; sets the date and time; quits. Checks that the site panel showed the
new site and the Date & Times panel the new date while the program ran, that PLACES.DAT
holds the earlier sites and the new one byte for byte, and that the system clock was left
alone.

Usage: site.py <altaz> <data-dir>
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

WAIT_S = 15.0

# The sites the run starts with; the program must write them back unchanged, with the
# typed one after them.
PLACES = (b"Greenwich\r\n0\r\n0.000000\r\n51.477800\r\n"
          b"Sydney\r\n10\r\n151.209300\r\n-33.868800\r\n")
NEW_TOWN = "Kyoto Observatory"
NEW_ENTRY = b"Kyoto Observatory\r\n9\r\n135.768100\r\n35.011600\r\n"

# Used only where the data directory lacks them: plain outputs, 0.01 degree steps.
SETUP = (b"Greenwich\r\n0\r\n0.000000\r\n51.477800\r\n0\r\n0\r\n0\r\n10.0000\r\n"
         b" 1.0000000000E-02\r\n 1.0000000000E-02\r\n10\r\n12\r\n30\r\n40\r\n1\r\n1\r\n"
         b"20\r\n20\r\n4\r\n4\r\n 5.0000000000E-01\r\n 4.0000000000E-01\r\n"
         b" 8.0000000000E-01\r\n5\r\n")
POSITION = b" 3.0000000000E+01\r\n 1.8000000000E+02\r\n1\r\n1\r\n"
CATALOGUES = ["MULTIPLE.OBJ", "OCLUSTER.OBJ", "GCLUSTER.OBJ", "BRIGHT.OBJ",
              "NEBULAE.OBJ", "GALAXIES.OBJ", "MISC.OBJ"]


class Session:
    def __init__(self, socket, workdir, program):
        self.socket = socket
        self.env = dict(os.environ, LANG="C.UTF-8")
        self.env.setdefault("TERM", "xterm")
        self.tmux(["new-session", "-d", "-s", "site", "-x", "80", "-y", "25",
                   "-c", workdir, program + " --simulate"])
        self.socket_path = self.tmux(["display-message", "-p", "#{socket_path}"]).stdout.strip()
        size = self.tmux(["display-message", "-p", "-t", "site",
                          "#{window_width}x#{window_height}"]).stdout.strip()
        if size != "80x25":
            fail(f"the pane is {size}, not 80x25")

    def tmux(self, args, check=True):
        # -f /dev/null: no tmux configuration of the machine's user changes the pane.
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null"] + args, check=check,
                              capture_output=True, text=True, timeout=10, env=self.env)

    def screen(self):
        return self.tmux(["capture-pane", "-p", "-t", "site"]).stdout

    def alive(self):
        return self.tmux(["has-session", "-t", "site"], check=False).returncode == 0

    def wait_for(self, text):
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            if not self.alive():
                fail(f"the program ended while waiting for {text!r}")
            screen = self.screen()
            if text in screen:
                return screen
            time.sleep(0.05)
        fail(f"{text!r} did not appear; the screen was:\n{self.screen()}")

    def keys(self, *keys):
        self.tmux(["send-keys", "-t", "site"] + list(keys))

    def type_line(self, text):
        self.tmux(["send-keys", "-t", "site", "-l", text])
        self.keys("Enter")

    def wait_end(self):
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            if not self.alive():
                return
            time.sleep(0.05)
        fail("the program did not end after Q")

    def close(self):
        self.tmux(["kill-server"], check=False)
        # tmux leaves the socket file of a server behind.
        if self.socket_path and os.path.exists(self.socket_path):
            os.remove(self.socket_path)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def prepare(workdir, data_dir):
    if os.path.isdir(data_dir):
        for name in os.listdir(data_dir):
            path = os.path.join(data_dir, name)
            if os.path.isfile(path):
                shutil.copy(path, workdir)
    present = {n.upper() for n in os.listdir(workdir)}
    for name, contents in [("SETUP.DAT", SETUP), ("POSITION.DAT", POSITION)] + \
                          [(c, b"") for c in CATALOGUES]:
        if name not in present:
            with open(os.path.join(workdir, name), "wb") as f:
                f.write(contents)
    # The run's own PLACES.DAT, whatever the data directory ships, so the result is known.
    for name in os.listdir(workdir):
        if name.upper() == "PLACES.DAT":
            os.remove(os.path.join(workdir, name))
    with open(os.path.join(workdir, "PLACES.DAT"), "wb") as f:
        f.write(PLACES)


def main():
    if len(sys.argv) != 3:
        fail("usage: site.py <altaz> <data-dir>")
    program = os.path.abspath(sys.argv[1])
    workdir = tempfile.mkdtemp(prefix="altaz-e2e-site-")
    session = None
    try:
        prepare(workdir, sys.argv[2])
        session = Session(f"altaz-e2e-site-{os.getpid()}", workdir, program)
        session.wait_for("Press any key for Main Menu.")
        session.keys("Space")
        session.wait_for("Main Menu")
        session.keys("s")
        session.wait_for("Settings Menu")
        session.keys("2")
        session.wait_for("D  to choose (a previously saved location) from Disk")
        session.keys("k")
        session.wait_for("Enter name of Town / City (max. 20 chrs) :")
        session.type_line(NEW_TOWN)
        session.wait_for("Enter Longitude (in decimal, East is +)  :")
        session.type_line("135.7681")
        session.wait_for("Enter Latitude (in decimal, North is +)  :")
        session.type_line("35.0116")
        session.wait_for("Enter zone correction  (East is +)       :")
        session.type_line("9")
        session.wait_for("Do you want to add this place to the disk <N> ?")
        session.keys("y")
        screen = session.wait_for("Settings Menu")
        for text in (NEW_TOWN, "Zone =   GMT + 9h"):
            if text not in screen:
                fail(f"the site panel does not show {text!r}:\n{screen}")

        # The program's clock only: the system clock must not move to 1999.
        session.keys("1")
        session.wait_for("Enter dd mm yyyy")
        session.type_line("31 12 1999")
        session.wait_for('Enter "hh mm ss" and press Return at that Time')
        session.type_line("23 50 0")
        session.wait_for("31-12-1999  Day# 365")
        session.wait_for("MT =  23h 50m")
        if time.gmtime().tm_year < 2024:
            fail("the system clock was changed")

        session.keys("Escape")
        # A line of the main menu itself: a q sent together with the Esc would be Alt+q.
        session.wait_for("M  Mount Calibration Menu")
        session.keys("q")
        session.wait_end()

        with open(os.path.join(workdir, "PLACES.DAT"), "rb") as f:
            written = f.read()
        if written != PLACES + NEW_ENTRY:
            fail(f"PLACES.DAT is {written!r}, not {PLACES + NEW_ENTRY!r}")
        leftovers = sorted(n for n in os.listdir(workdir) if n.upper().startswith("PLACES") and n != "PLACES.DAT")
        if leftovers:
            fail(f"files left beside PLACES.DAT: {leftovers}")
        print("1 passed, 0 failed")
    finally:
        if session:
            session.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
