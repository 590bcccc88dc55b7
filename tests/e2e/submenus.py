#!/usr/bin/env python3
"""End to end: the three sub-menus of the real altaz on the simulated mount, in an 80x25
tmux pane (the session helpers are those of spine.py beside this file).

Usage: submenus.py PATH-TO-ALTAZ DATA-DIR

In a fresh copy of the data directory whose SETUP.DAT has LF line ends (the program reads
them; it writes CR LF): the Mount Calibration menu with a Down step, Esc and N at the save
question (SETUP.DAT untouched); the Settings menu with a Left step and Esc; the Pointing &
Tracking menu with a Right step, then item 3 slewing to a typed altitude and azimuth, and
Esc; the Mount Calibration menu again, Esc and Y: SETUP.DAT is then the setup rewritten in
its own format, byte for byte. After Q, POSITION.DAT and the port log must show every
step: the arrows' and the slew's.
"""
import math
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import spine  # noqa: E402  (its argument handling reads the same command line)
from spine import (Failure, Mount, Session, check, data_lines, leading_number, panel, read_bytes,  # noqa: E402
                   scientific, wait_until, window, wrap_phase)

CALIBRATION = {2: "   Mount Calibration Menu", 9: "1  Define some basic drive/mount parameters.",
               21: "Esc = Back to Main Menu.", 23: "  Choose menu item  or  Arrow Keys to move mount"}
SETTINGS = {2: "    Settings Menu", 6: "1  Set the PC Date and Time.", 8: "3  Refraction.", 10: "Esc = Back to Main Menu.",
            22: "  Choose menu item  or  Arrow Keys to move mount"}
POINTING = {2: "    Pointing & Tracking Menu", 9: "3  Point mount at a specified Alt/Az position.",
            22: "Esc = Back to Main Menu.", 23: "  Choose menu item  or  Arrow Keys to move mount"}
SAVE_QUESTION = {2: "Do you want to save these settings as", 3: "future defaults? <N>"}


def showing(rows):
    return lambda screen: all(window(screen, r) == text for r, text in rows.items())


def canonical_setup(directory):
    """SETUP.DAT as the program writes it, from the values of the file in `directory`."""
    v = data_lines(directory, "SETUP.DAT")
    n = [leading_number(line) if i > 0 else 0 for i, line in enumerate(v[:24])]
    ints = lambda i: "%d" % int(n[i])  # noqa: E731
    lines = [v[0][:20], ints(1), "%.6f" % n[2], "%.6f" % n[3], ints(4), ints(5), "1" if n[6] else "0",
             "%.4f" % n[7], scientific(n[8]), scientific(n[9])]
    lines += [ints(i) for i in range(10, 20)]
    lines += [scientific(n[20]), scientific(n[21]), scientific(n[22]), ints(23)]
    return "".join(line + "\r\n" for line in lines).encode()


def count_steps(frm, to, step_angle):
    """round(|to - from| / step angle), halves away from zero."""
    return int(math.floor(abs(to - frm) / step_angle + 0.5))


def slew(mount, alt, az):
    """What a slew to (alt, az) does to the counted position and the phases; no route
    rule is needed for the targets used here. Returns the signed half-steps."""
    a = count_steps(mount.alt, alt, mount.alt_step)
    z = count_steps(mount.az, az, mount.az_step)
    up = 1 if alt - mount.alt >= 0 else -1
    cw = 1 if az - mount.az >= 0 else -1
    for _ in range(a):
        mount.alt += up * mount.alt_step
    for _ in range(z):
        mount.az += cw * mount.az_step
    for _ in range(a):
        mount.alt_phase = wrap_phase(mount.alt_phase + up * mount.alt_up)
    for _ in range(z):
        mount.az_phase = wrap_phase(mount.az_phase + cw * mount.az_cw)
    return up * a * mount.alt_up, cw * z * mount.az_cw


def arrow(s, mount, key, menu):
    spine.step(s, mount, key)
    s.wait_for("the menu redrawn after the step", showing(menu))


def case_submenus(work):
    # The program reads LF line ends as well; it writes only CR LF.
    path = os.path.join(work, "SETUP.DAT")
    original = open(path, "rb").read().replace(b"\r\n", b"\n")
    with open(path, "wb") as f:
        f.write(original)
    want_setup = canonical_setup(work)
    check(want_setup != original, "the test's SETUP.DAT must differ from the written form")

    mount = Mount(work)
    steps = [0, 0]
    s = Session(work, "submenus")
    try:
        s.start()
        spine.enter_main_menu(s, mount)

        s.keys("M")
        s.wait_for("the Mount Calibration menu", showing(CALIBRATION))
        arrow(s, mount, "Down", CALIBRATION)
        steps[0] += mount.alt_up
        s.keys("Escape")
        s.wait_for("the save question", showing(SAVE_QUESTION))
        s.keys("n")
        s.wait_for("the main menu", spine.at_main_menu)
        check(read_bytes(work, "SETUP.DAT") == original, "N at the save question changed SETUP.DAT")

        s.keys("s")
        s.wait_for("the Settings menu", showing(SETTINGS))
        arrow(s, mount, "Left", SETTINGS)
        steps[1] += mount.az_cw
        s.keys("Escape")
        s.wait_for("the main menu after the Settings menu", spine.at_main_menu)

        s.keys("p")
        s.wait_for("the Pointing & Tracking menu", showing(POINTING))
        arrow(s, mount, "Right", POINTING)
        steps[1] -= mount.az_cw
        s.keys("3")
        s.wait_for("the altitude question",
                   lambda sc: window(sc, 8) == "Input required Altitude position, decimals OK")
        s.keys("25", "Enter")
        s.wait_for("the azimuth question",
                   lambda sc: window(sc, 11) == "(Enter to stay at present position) :")
        s.keys("2", "Enter")
        alt_steps, az_steps = slew(mount, 25, 2)
        steps[0] += alt_steps
        steps[1] += az_steps
        s.wait_for(f"the end of the slew at {mount.altitude_line()} / {mount.azimuth_line()}",
                   lambda sc: showing(POINTING)(sc) and panel(sc, 19) == mount.altitude_line()
                   and panel(sc, 20) == mount.azimuth_line())
        s.keys("Escape")
        s.wait_for("the main menu after the Pointing & Tracking menu", spine.at_main_menu)

        s.keys("m")
        s.wait_for("the Mount Calibration menu again", showing(CALIBRATION))
        s.keys("Escape")
        s.wait_for("the save question again", showing(SAVE_QUESTION))
        s.keys("Y")
        s.wait_for("the main menu after Y", spine.at_main_menu)
        wait_until("SETUP.DAT to be written", lambda: read_bytes(work, "SETUP.DAT") == want_setup)

        s.keys("q")
        check(s.status() == 0, f"exit status {s.status()}")
        spine.check_terminal_restored(s)
        spine.check_files(work, mount, steps)
        check(read_bytes(work, "SETUP.DAT") == want_setup, "SETUP.DAT changed after the save")
    finally:
        s.close()


def main():
    if shutil.which("tmux") is None:
        print("submenus: tmux is not installed (scripts/deps installs it)")
        return 1
    with tempfile.TemporaryDirectory(prefix="altaz-e2e-", ignore_cleanup_errors=True) as base:
        try:
            case_submenus(spine.fresh_copy(base, "submenus"))
            print("submenus: ok")
            return 0
        except Failure as e:
            print(f"submenus: FAILED: {e}")
            return 1


if __name__ == "__main__":
    sys.exit(main())
