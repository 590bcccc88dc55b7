#!/usr/bin/env python3
"""End to end: the real rotator client steering the real altaz on the simulated mount.

Usage: rotator.py PATH-TO-ALTAZ DATA-DIR

The program runs in an 80x25 tmux pane (the session helpers are those of spine.py beside
this file) in a fresh copy of the data directory, listening on a free loopback port. From
the Pointing & Tracking menu, D starts the run; then the client library's own command
line tool, rotctl with the network rotator model 2, reads the endpoint's state, sends
P 120 30, asks p until the answer is 120/30; a second rotctl, connected all the while,
asks p before and after and sends S; a near position with a stop right behind it stops
its tracking steps short. Q ends the run; after the
program's own quit, POSITION.DAT and the port log must show every half-step of the slew
that the counted position says.
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import spine  # noqa: E402  (its argument handling reads the same command line)
from spine import Failure, Mount, Session, check, data_lines, leading_number, wait_until, window  # noqa: E402
from submenus import slew  # noqa: E402

MENU_LINE = "D  Follow a rotator client (rotctld protocol, TCP)."
TARGET = (120.0, 30.0)  # azimuth, elevation


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def rotctl(port, *command):
    result = subprocess.run(["rotctl", "-m", "2", "-r", f"127.0.0.1:{port}", *command],
                            capture_output=True, text=True, timeout=spine.WAIT_S)
    check(result.returncode == 0, f"rotctl {' '.join(command)} ended with {result.returncode}: {result.stderr}")
    return result.stdout.split()


def case_rotator(work):
    mount = Mount(work)
    low_limit = leading_number(data_lines(work, "SETUP.DAT")[7])
    port = free_port()
    address = f"127.0.0.1:{port}"
    s = Session(work, "rotator", args=("--rotator-listen", address))
    try:
        s.start()
        spine.enter_main_menu(s, mount)
        s.keys("p")
        s.wait_for("the Pointing & Tracking menu with item D", lambda sc: window(sc, 21) == MENU_LINE)
        s.keys("d")
        s.wait_for("the run listening", lambda sc: window(sc, 5) == f"Listening on {address}  (rotctld protocol)")

        state = rotctl(port, "dump_state")
        for item in ("min_az=0.000000", "max_az=360.000000", f"min_el={low_limit:.6f}", "max_el=90.000000",
                     "done"):
            check(item in state, f"dump_state lacks {item}: {state}")

        # A second client stays connected through the run, as a satellite program does
        # beside one-shot rotctl calls; it is served between theirs.
        held = subprocess.Popen(["rotctl", "-m", "2", "-r", address, "-"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        held.stdin.write("p\n")
        held.stdin.flush()
        check(rotctl(port, "P", "120", "30") == [], "P printed something")
        az, el = TARGET
        alt_steps, az_steps = slew(mount, el, az)  # what the counted steps make of it
        # rotctl prints two decimals; the counted position is within half a step of the target.
        want = [f"{spine.display_azimuth(mount.az):.2f}", f"{mount.alt:.2f}"]
        check(abs(mount.az - az) <= mount.az_step / 2 + 1e-9 and abs(mount.alt - el) <= mount.alt_step / 2 + 1e-9,
              "the counted target is more than half a step from 120/30")
        answers = []

        def arrived():
            answers.append(rotctl(port, "p"))
            return answers[-1] == want

        wait_until(f"p to answer {want}", arrived, timeout=120)
        check(len(answers) > 1 and answers[0] != want, f"p answered the target before the mount moved: {answers}")
        held.stdin.write("p\nS\n")
        try:
            out, err = held.communicate(timeout=spine.WAIT_S)
        except subprocess.TimeoutExpired:
            held.kill()
            raise Failure("the client held open through the run got no answers")
        check(held.returncode == 0, f"the held rotctl ended with {held.returncode}: {err}")
        got = [w for w in out.split() if w not in ("p", "S")]
        check(len(got) == 4 and got[2:] == want, f"the held client's answers: {out!r}")
        s.wait_for("the mount stopped", lambda sc: window(sc, 11) == "Mount        : stopped, holding")
        check(window(s.screen(), 8) == "Last command : S", "the S from the held client is the last command")

        # A near position, 2.5 degrees on in azimuth: tracking steps, 250 half-steps at the
        # track speed (over a second) with the sample's step angle. A stop right behind it ends them where they are.
        near = spine.display_azimuth(az + 2.5)
        rotctl(port, "P", f"{near:.2f}", f"{el:.2f}", "S")
        s.wait_for("the mount stopped again", lambda sc: window(sc, 8) == "Last command : S"
                   and window(sc, 11) == "Mount        : stopped, holding")
        made = spine.decode_steps(mount, spine.port_log(work))[0][1] - az_steps
        owed = round(2.5 / mount.az_step)
        check(abs(made) < 0.8 * owed, f"the azimuth made {made} of the {owed} half-steps after the stop")
        mount.moved([0, made])
        az_steps += made

        s.keys("q")
        s.wait_for("the Pointing & Tracking menu again", lambda sc: window(sc, 21) == MENU_LINE)
        s.keys("Escape")
        s.wait_for("the main menu", spine.at_main_menu)
        s.keys("q")
        check(s.status() == 0, f"exit status {s.status()}")
        spine.check_files(work, mount, [alt_steps, az_steps])
    finally:
        s.close()


def main():
    for tool in ("tmux", "rotctl"):
        if shutil.which(tool) is None:
            print(f"rotator: {tool} is not installed (scripts/deps installs it)")
            return 1
    with tempfile.TemporaryDirectory(prefix="altaz-e2e-", ignore_cleanup_errors=True) as base:
        try:
            case_rotator(spine.fresh_copy(base, "rotator"))
            print("rotator: ok")
            return 0
        except Failure as e:
            print(f"rotator: FAILED: {e}")
            return 1


if __name__ == "__main__":
    sys.exit(main())
