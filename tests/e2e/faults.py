#!/usr/bin/env python3
"""End to end: the real altaz on the simulated mount when things go wrong (the session
helpers are those of spine.py beside this file).

Usage: faults.py PATH-TO-ALTAZ DATA-DIR

  kill    kill -9 in the middle of a slew: POSITION.DAT keeps the last rest, the move
          marker POSITION.MOV stands beside it, and the next start-up says in red that
          the program stopped while the mount was moving; the marker stays after that
          run's quit, so the warning stands until the mount is initialised
  term    SIGTERM in the run of a slew: the slew ramps down to the track speed before the
          quit sequence, the program ends normally, and POSITION.DAT is where the motors
          are, from the port log
  short   a SETUP.DAT cut short: the program stops at start-up with the error number,
          the file and the line, the terminal restored and the port untouched
  unwritable  as a user who cannot write the folder: a quit at rest writes nothing and
          ends with status 0; after a move the failed save is told once on stderr, after
          the terminal is restored, with the four lines POSITION.DAT should hold
  rtprio  as a user without privileges, a slew without real-time priority is told on
          stderr at the end, once; with RLIMIT_RTPRIO and RLIMIT_MEMLOCK raised (as
          limits.d grants them) it gets real time and nothing is said
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import spine  # noqa: E402  (its argument handling reads the same command line)
from spine import Failure, Mount, Session, check, read_bytes, wait_until, window  # noqa: E402

MARKER = "POSITION.MOV"
STOPPED = ["The program stopped while the mount was moving:",
           "re-initialise it (Pointing & Tracking 1 or 2)."]


def port_writes(work):
    path = os.path.join(work, "port.log")
    if not os.path.exists(path):
        return 0
    with open(path) as f:
        return sum(1 for _ in f)


def case_kill(work):
    mount = Mount(work)
    saved = read_bytes(work, "POSITION.DAT")
    s = Session(work, "kill")
    try:
        s.start()
        spine.enter_main_menu(s, mount)
        check(read_bytes(work, MARKER) is None, "a move marker before any move")
        s.keys("p")
        s.wait_for("the Pointing & Tracking menu", lambda sc: window(sc, 2) == "    Pointing & Tracking Menu")
        s.keys("3")
        s.wait_for("the altitude question",
                   lambda sc: window(sc, 8) == "Input required Altitude position, decimals OK")
        before = port_writes(work)
        s.keys("80", "Enter")
        s.wait_for("the azimuth question",
                   lambda sc: window(sc, 11) == "(Enter to stay at present position) :")
        s.keys("100", "Enter")
        wait_until("the slew to be under way", lambda: port_writes(work) > before + 300)
        os.kill(s.pid(), 9)
        check(s.status() == 128 + 9, "the program did not die by kill -9")
        check(read_bytes(work, MARKER) is not None, "no move marker after a kill in the middle of a slew")
        check(read_bytes(work, "POSITION.DAT") == saved, "POSITION.DAT changed during the slew")
    finally:
        s.close()

    s = Session(work, "kill-restart")
    try:
        s.start()
        screen = s.wait_for("the start-up prompt after the restart", spine.at_startup_prompt)
        left = [window(screen, r, 3, 52) for r in range(1, 25)]
        check(mount.altitude_line() in left and mount.azimuth_line() in left,
              f"the restart does not show the saved {mount.altitude_line()} / {mount.azimuth_line()}:\n"
              + s.dump())
        rows = [left.index(line) + 1 for line in STOPPED if line in left]
        check(len(rows) == 2 and rows[1] == rows[0] + 1, "the restart does not say it stopped while moving:\n"
              + s.dump())
        for row in rows:
            first = [c for c in s.styled_row(row) if c[0] == left[row - 1][0]][0]
            check(first[1] == 1, f"row {row} is not red: {first}")
        s.keys("Enter")
        s.wait_for("the main menu", spine.at_main_menu)
        s.keys("q")
        check(s.status() == 0, "exit status after the restart")
        check(read_bytes(work, MARKER) is not None, "the quit removed the move marker before any initialisation")
        got = read_bytes(work, "POSITION.DAT")
        check(got == mount.position_file(), f"POSITION.DAT after the restart is {got!r}")
    finally:
        s.close()


def port_times(work):
    with open(os.path.join(work, "port.log")) as f:
        return [float(line.split()[0]) for line in f if line.strip()]


def case_term(work):
    mount = Mount(work)
    s = Session(work, "term")
    try:
        s.start()
        spine.enter_main_menu(s, mount)
        s.keys("p")
        s.wait_for("the Pointing & Tracking menu", lambda sc: window(sc, 2) == "    Pointing & Tracking Menu")
        s.keys("3")
        s.wait_for("the altitude question",
                   lambda sc: window(sc, 8) == "Input required Altitude position, decimals OK")
        before = port_writes(work)
        s.keys("80", "Enter")
        s.wait_for("the azimuth question",
                   lambda sc: window(sc, 11) == "(Enter to stay at present position) :")
        s.keys("100", "Enter")
        wait_until("the slew to be at speed", lambda: port_writes(work) > before + 400)
        os.kill(s.pid(), 15)
        check(s.status() == 0, f"exit status {s.status()} after SIGTERM in a slew")
        stderr = open(os.path.join(work, "stderr.txt")).read()
        check("SIGTERM" in stderr, f"stderr says {stderr!r}")
        log = spine.port_log(work)
        check(log[-1] == mount.idle, f"the last port byte is {log[-1]:02X}, not the idle byte")
        steps, faults = spine.decode_steps(mount, log)
        check(not faults, "lost steps: " + "; ".join(faults))
        mount.moved(steps)
        spine.check_position_saved(work, mount)
        # The step intervals before the windings go off (the last one until that write):
        # slowing by a unit a step from the azimuth's run (12 units, 1.2 ms) to its track
        # delay (45 units).
        times = port_times(work)
        intervals = [b - a for a, b in zip(times[-60:-1], times[-59:])]
        check(intervals[-1] > 0.0043 and intervals[-2] > 0.0042, "the last steps came at " + " ".join(f"{i * 1000:.2f}" for i in intervals) + " ms")
        check(min(intervals[:10]) < 0.0025, f"no step at speed before the stop: {intervals[:10]}")
    finally:
        s.close()


def case_short(work):
    path = os.path.join(work, "SETUP.DAT")
    lines = open(path, "rb").read().split(b"\r\n")
    with open(path, "wb") as f:
        f.write(b"\r\n".join(lines[:9]) + b"\r\n")
    s = Session(work, "short")
    try:
        s.start()
        check(s.status() == 1, f"exit status {s.status()} for a SETUP.DAT of 9 lines")
        stderr = open(os.path.join(work, "stderr.txt")).read()
        check("Runtime error 100: SETUP.DAT: ends early at line 10" in stderr, f"stderr says {stderr!r}")
        # The wrapper runs stty just after the program ends, which here is at once.
        stty = os.path.join(work, "stty.txt")
        wait_until("the terminal settings", lambda: os.path.exists(stty) and "icanon" in open(stty).read())
        spine.check_terminal_restored(s)
        check(port_writes(work) == 0, "the port was written before start-up had read its files")
    finally:
        s.close()


NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
NO_REALTIME_NOTE = "without real-time priority"


def open_to_all(work):
    """The work directory and its files, usable by an unprivileged user."""
    for d in (os.path.dirname(work), work):
        os.chmod(d, 0o777)
    for entry in os.listdir(work):
        os.chmod(os.path.join(work, entry), 0o666)


def short_slew(work, name, prefix):
    mount = Mount(work)
    s = Session(work, name, prefix=prefix)
    try:
        s.start()
        try:
            spine.enter_main_menu(s, mount)
        except Failure as e:
            raise Failure(f"{e}\nstderr: {open(os.path.join(work, 'stderr.txt')).read()!r}")
        s.keys("p")
        s.wait_for("the Pointing & Tracking menu", lambda sc: window(sc, 2) == "    Pointing & Tracking Menu")
        s.keys("3")
        s.wait_for("the altitude question",
                   lambda sc: window(sc, 8) == "Input required Altitude position, decimals OK")
        s.keys(f"{mount.alt + 1:.2f}", "Enter")
        s.wait_for("the azimuth question",
                   lambda sc: window(sc, 11) == "(Enter to stay at present position) :")
        s.keys("Enter")
        s.wait_for("the end of the slew", lambda sc: window(sc, 2) == "    Pointing & Tracking Menu"
                   and spine.panel(sc, 19) == f"Altitude = {mount.alt + 1:8.2f}\u00b0")
        s.keys("Escape")
        s.wait_for("the main menu", spine.at_main_menu)
        s.keys("q")
        check(s.status() == 0, f"exit status {s.status()}")
        return open(os.path.join(work, "stderr.txt")).read()
    finally:
        s.close()


def unwritable_session(work, name, mode, arrow):
    s = Session(work, name, prefix=NOBODY)
    try:
        os.chmod(work, mode)
        s.start()
        mount = Mount(work)
        spine.enter_main_menu(s, mount)
        if arrow:
            s.keys("Down")
            s.wait_for("the step on the panel", lambda sc: spine.panel(sc, 19) != mount.altitude_line())
        s.keys("q")
        status = s.status()
        wait_until("the terminal settings", lambda: os.path.exists(os.path.join(work, "stty.txt")))
        spine.check_terminal_restored(s)
        return status, open(os.path.join(work, "stderr.txt")).read()
    finally:
        os.chmod(work, 0o777)
        s.close()


def case_unwritable(work):
    open_to_all(work)
    with open(os.path.join(work, "port.log"), "w"):
        pass
    os.chmod(os.path.join(work, "port.log"), 0o666)
    saved = read_bytes(work, "POSITION.DAT")
    # A read-only folder, the mount at rest: nothing to write.
    status, stderr = unwritable_session(work, "unwritable-rest", 0o555, False)
    check(status == 0 and "error" not in stderr, f"a quit at rest: status {status}, stderr {stderr!r}")
    check(read_bytes(work, "POSITION.DAT") == saved, "POSITION.DAT changed")
    # A sticky folder: the move marker can be made, POSITION.DAT (root's) cannot be replaced.
    status, stderr = unwritable_session(work, "unwritable-moved", 0o1777, True)
    check(status == 1, f"exit status {status} after a failed save")
    check(stderr.count("Runtime error") == 1 and "Runtime error 5: POSITION.DAT: " in stderr,
          f"the failed save is not told once: {stderr!r}")
    lines = stderr.split("(altitude, azimuth, altitude phase, azimuth phase):\n")[-1].split("\n")[:4]
    old = saved.decode().split("\r\n")
    check(len(lines) == 4 and float(lines[0]) != float(old[0]) and lines[1] == old[1] and lines[2] != old[2]
          and lines[3] == old[3], f"the counted position (one altitude step on) is not on stderr: {stderr!r}")
    check(read_bytes(work, "POSITION.DAT") == saved, "POSITION.DAT changed")


def case_rtprio(work):
    open_to_all(work)
    stderr = short_slew(work, "rtprio-none", ["prlimit", "--rtprio=0", "--"] + NOBODY)
    check(stderr.count(NO_REALTIME_NOTE) == 1, f"without real-time priority stderr says {stderr!r}")
    granted = ["prlimit", "--rtprio=20", "--memlock=unlimited", "--"]
    if subprocess.run(granted + ["true"], capture_output=True).returncode != 0:
        print("faults.rtprio: the granted half skipped (raising RLIMIT_RTPRIO needs CAP_SYS_RESOURCE)")
        return
    stderr = short_slew(work, "rtprio-granted", granted + NOBODY)
    check(NO_REALTIME_NOTE not in stderr, f"with RLIMIT_RTPRIO 20 stderr says {stderr!r}")


def main():
    if shutil.which("tmux") is None:
        print("faults: tmux is not installed (scripts/deps installs it)")
        return 1
    failed = 0
    with tempfile.TemporaryDirectory(prefix="altaz-e2e-", ignore_cleanup_errors=True) as base:
        cases = [("kill", case_kill), ("term", case_term), ("short", case_short)]
        if os.geteuid() == 0 and shutil.which("setpriv") and shutil.which("prlimit"):
            cases.append(("rtprio", case_rtprio))
            cases.append(("unwritable", case_unwritable))
        else:
            print("faults.rtprio, faults.unwritable: skipped (need root, setpriv and prlimit to act as an "
                  "unprivileged user)")
        for name, case in cases:
            try:
                case(spine.fresh_copy(base, name))
                print(f"faults.{name}: ok")
            except Failure as e:
                failed += 1
                print(f"faults.{name}: FAILED: {e}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
