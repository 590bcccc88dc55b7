#!/usr/bin/env python3
"""End to end: the Mount Calibration menu's setup options and track speed measurement in
the real altaz on the simulated mount, in an 80x25 tmux pane (the session helpers are
those of spine.py beside this file).

Usage: calibration.py PATH-TO-ALTAZ DATA-DIR

In a fresh copy of the data directory with a SETUP.DAT of its own (coarse step angles and
short track delays, so that the timed moves take about a second): item 1 answered N, a
low limit of 80, N, N and a refused 0 before 12 steps per key; item C with one Up step,
the SpaceBar, a key, the two timed moves and a fudge factor of .75; Esc and Y. SETUP.DAT
must then be the setup with those values, byte for byte, the two measured speeds being
those the screen showed, no faster than the track delays allow. After Q, POSITION.DAT and
the port log must show every step of the Up key and the two timed moves.
"""
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import spine  # noqa: E402  (its argument handling reads the same command line)
from spine import (Failure, Mount, Session, check, read_bytes, scientific, wait_until, window,  # noqa: E402
                   wrap_phase)

# Altitude 0.05 and azimuth 0.5 degrees per step, both track delays 20 units (2 ms); the
# azimuth's clockwise sign is -1.
SETUP = ["Canberra", "10", "149.130000", "-35.280900", "0", "1", "0", "10.0000",
         " 5.0000000000E-02", " 5.0000000000E-01", "15", "12", "20", "20", "1", "-1",
         "50", "50", "4", "4", " 2.5000000000E+00", " 2.0000000000E+00", " 8.0000000000E-01", "5"]
TRACK_DELAY_S = 20 * 100e-6

CALIBRATION = {2: "   Mount Calibration Menu", 9: "1  Define some basic drive/mount parameters.",
               20: "C  Measure the Track Parameters of your drive."}
SAVE_QUESTION = {2: "Do you want to save these settings as", 3: "future defaults? <N>"}
# The speeds right-aligned in 6 columns, wider when they need more.
SPEED = re.compile(r"(Altitude|Azimuth ) Angular Speed = *([\d.]+) degrees/sec\.  Equ of *([\d.]+) sec to do "
                   r"(90|360)\u00b0")


def showing(rows):
    return lambda screen: all(window(screen, r) == text for r, text in rows.items())


def full(screen, row):
    return screen[row - 1].rstrip()


def has_line(text):
    return lambda screen: any(full(screen, r) == text for r in range(1, 26))


def bottom_line(screen):
    rows = [full(screen, r) for r in range(1, 26)]
    rows = [r for r in rows if r]
    return rows[-1] if rows else ""


def setup_options(s):
    s.keys("1")
    s.wait_for("the cable question", has_line("Does your mount have a cable that can snag? <Y>"))
    s.keys("n")
    s.wait_for("the low limit prompt", has_line("Enter this low limit value of your mount. <10.00>"))
    s.keys("80", "Enter")
    s.wait_for("the inversion question",
               has_line("Does your drive electronics have this inversion circuit? <N> :"))
    s.keys("n")
    s.wait_for("the swap question", has_line("Do you want to switch the Altitude & Azimuth motors around? <N>"))
    s.keys("n")
    s.wait_for("the steps per key prompt", has_line("Enter the number of steps required per keystroke. <5>"))
    s.keys("0", "Enter")
    s.wait_for("the refusal of 0", lambda sc: bottom_line(sc) == "Enter the number of steps required per "
               "keystroke. <5>" and has_line("Please enter a whole number from 1 to 32767.")(sc))
    s.keys("12", "Enter")
    s.wait_for("the Mount Calibration menu after item 1", showing(CALIBRATION))


def track_measurement(s):
    s.keys("C")
    s.wait_for("the track speed screen", lambda sc: full(sc, 1) == "Measure the Track speed parameters"
               and full(sc, 21) == "    Q      to Abort")
    s.keys("Up", "Space")
    s.wait_for("the ready prompt", has_line("Press any key when ready - Q to Abort"))
    s.keys("x")
    screen = s.wait_for("both speeds and the fudge factor prompt",
                        lambda sc: bottom_line(sc) == "NB: Always include a leading decimal zero - <0.80>",
                        timeout=30)
    shown = {}
    for r in range(1, 26):
        m = SPEED.fullmatch(full(screen, r))
        if m:
            shown[m.group(1).strip()] = (float(m.group(2)), float(m.group(3)))
    check(set(shown) == {"Altitude", "Azimuth"}, "the speed lines are missing:\n" + s.dump())
    s.keys(".75", "Enter")
    s.wait_for("the Mount Calibration menu after item C", showing(CALIBRATION))
    return shown


def check_speed(name, got_line, shown, angle, steps):
    check(re.fullmatch(r"[ -]\d\.\d{10}E[-+]\d\d", got_line), f"{name} speed line {got_line!r} is not scientific")
    rate = float(got_line)
    check(abs(round(rate, 3) - shown[0]) < 0.0015, f"{name} speed {rate} in SETUP.DAT, {shown[0]} on the screen")
    check(abs(angle[1] / rate - shown[1]) < 0.006, f"{name}: {angle[1]} / {rate} shown as {shown[1]}")
    # The steps are never faster than their delays; the clock reads in hundredths.
    fastest = angle[0] / (steps * TRACK_DELAY_S - 0.011)
    check(0 < rate <= fastest, f"{name} speed {rate} is above the {fastest:.3f} the delays allow")


def case_calibration(work):
    with open(os.path.join(work, "SETUP.DAT"), "wb") as f:
        f.write("".join(line + "\r\n" for line in SETUP).encode())
    mount = Mount(work)
    s = Session(work, "calibration")
    try:
        s.start()
        spine.enter_main_menu(s, mount)
        s.keys("M")
        s.wait_for("the Mount Calibration menu", showing(CALIBRATION))
        setup_options(s)
        shown = track_measurement(s)
        s.keys("Escape")
        s.wait_for("the save question", showing(SAVE_QUESTION))
        s.keys("Y")
        s.wait_for("the main menu after Y", spine.at_main_menu)
        wait_until("SETUP.DAT to be written", lambda: read_bytes(work, "SETUP.DAT") != "".join(
            line + "\r\n" for line in SETUP).encode())

        lines = read_bytes(work, "SETUP.DAT").decode("latin-1").split("\r\n")
        check(len(lines) == 25 and lines[24] == "", f"SETUP.DAT has {len(lines) - 1} lines")
        # From 80 to 90 degrees in 200 altitude steps; 180 degrees in 360 azimuth steps.
        check_speed("Altitude", lines[20], shown["Altitude"], (10, 90), 200)
        check_speed("Azimuth", lines[21], shown["Azimuth"], (180, 360), 360)
        want = list(SETUP)
        want[5] = "0"           # no cable snag
        want[7] = "80.0000"     # the low limit
        want[20], want[21] = lines[20], lines[21]
        want[22] = scientific(0.75)
        want[23] = "12"         # steps per key
        want_bytes = "".join(line + "\r\n" for line in want).encode()
        got = read_bytes(work, "SETUP.DAT")
        check(got == want_bytes, f"SETUP.DAT is\n{got!r}\nwant\n{want_bytes!r}")

        s.keys("q")
        check(s.status() == 0, f"exit status {s.status()}")
        spine.check_terminal_restored(s)
        # The Up key's step, then the engine's 200 steps up and 360 clockwise; the
        # recorded position is the engine's last target.
        alt_steps = (1 + 200) * mount.alt_up
        az_steps = 360 * mount.az_cw
        mount.alt_phase = wrap_phase((mount.alt_phase - 1 + alt_steps) % 8 + 1)
        mount.az_phase = wrap_phase((mount.az_phase - 1 + az_steps) % 8 + 1)
        mount.alt, mount.az = 90.0, 180.0
        spine.check_files(work, mount, [alt_steps, az_steps])
    finally:
        s.close()


def main():
    if shutil.which("tmux") is None:
        print("calibration: tmux is not installed (scripts/deps installs it)")
        return 1
    with tempfile.TemporaryDirectory(prefix="altaz-e2e-", ignore_cleanup_errors=True) as base:
        try:
            case_calibration(spine.fresh_copy(base, "calibration"))
            print("calibration: ok")
            return 0
        except Failure as e:
            print(f"calibration: FAILED: {e}")
            return 1


if __name__ == "__main__":
    sys.exit(main())
