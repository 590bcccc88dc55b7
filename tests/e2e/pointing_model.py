#!/usr/bin/env python3
"""End to end: the pointing model in the real altaz on a crooked simulated mount, in an
80x25 tmux pane (the session helpers are those of spine.py beside this file).

Usage: pointing_model.py PATH-TO-ALTAZ DATA-DIR

In a fresh copy of the data directory with an ALIGN.DAT of three points and its terms
laid down beside SETUP.DAT, started with --sim-mechanics: the row under the Mount Position
panel shows where the crooked optics truly point (worked out here from the counted
position with the mechanics' own formulas), the panel shows where the model puts them;
Network & Orbits item 5 lists the three points and the terms in arcminutes, D deletes the
second (ALIGN.DAT then holds two, refitted), C and Y clears them all and the panel shows
the counted position again. The port log holds the motors only: nothing moved.
"""
import math
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import spine  # noqa: E402  (its argument handling reads the same command line)
from spine import Failure, Mount, Session, check, data_lines, decimal_degrees, fresh_copy, panel, window  # noqa: E402

MECHANICS = dict(tilt=1.2, tilt_toward=70, cone=0.25, alt_index=0.6, az_index=-1.1)
# Three points (true places, counted angles) and the terms of a model that has only index
# offsets: +1 degree in altitude, -2 in azimuth.
ALIGN = ("3\r\n"
         "4 1 2027 21 5 0  3.6000000000E+01  1.8000000000E+01  3.5000000000E+01  2.0000000000E+01\r\n"
         "4 1 2027 21 6 0  5.1000000000E+01  1.3800000000E+02  5.0000000000E+01  1.4000000000E+02\r\n"
         "4 1 2027 21 7 0  4.1000000000E+01  2.5800000000E+02  4.0000000000E+01  2.6000000000E+02\r\n"
         " 1.0000000000E+00 -2.0000000000E+00  0.0000000000E+00  0.0000000000E+00  0.0000000000E+00"
         "  0.0000000000E+00\r\n")


def optics(alt, az):
    """Where the crooked optics point for the counted angles: the mechanics' formulas."""
    r = math.radians
    e, a, c = r(alt + MECHANICS["alt_index"]), r(az + MECHANICS["az_index"]), r(MECHANICS["cone"])
    u = [math.cos(c) * math.cos(e) * math.cos(a) - math.sin(c) * math.sin(a),
         math.cos(c) * math.cos(e) * math.sin(a) + math.sin(c) * math.cos(a), math.cos(c) * math.sin(e)]
    th, t = r(MECHANICS["tilt_toward"]), r(MECHANICS["tilt"])
    k = [-math.sin(th), math.cos(th), 0.0]
    kxu = [k[1] * u[2] - k[2] * u[1], k[2] * u[0] - k[0] * u[2], k[0] * u[1] - k[1] * u[0]]
    ku = sum(k[i] * u[i] for i in range(3))
    v = [u[i] * math.cos(t) + kxu[i] * math.sin(t) + k[i] * ku * (1 - math.cos(t)) for i in range(3)]
    return math.degrees(math.asin(v[2])), math.degrees(math.atan2(v[1], v[0])) % 360


def case_model(work):
    with open(os.path.join(work, "ALIGN.DAT"), "w", newline="") as f:
        f.write(ALIGN)
    mount = Mount(work)
    terms = ",".join(f"{k}={v}" for k, v in MECHANICS.items())
    s = Session(work, "model", args=("--sim-mechanics", terms))
    try:
        s.start()
        screen = s.wait_for("the start-up prompt", spine.at_startup_prompt)
        s.keys("x")
        screen = s.wait_for("the main menu", spine.at_main_menu)
        alt, az = optics(mount.alt, mount.az)
        want = "Sim optics" + f"{alt:6.2f}" + f"{az:7.2f}"
        check(window(screen, 25, 57, 80) == want, f"row 25 is {window(screen, 25, 57, 80)!r}, want {want!r}")
        shown = "Altitude = " + decimal_degrees(mount.alt + 1)
        check(panel(screen, 19) == shown, f"panel {panel(screen, 19)!r}, want {shown!r} (the model's +1)")

        s.keys("N")
        s.wait_for("the Network & Orbits menu", lambda sc: window(sc, 11) == "5  Pointing model (alignment stars).")
        s.keys("5")
        screen = s.wait_for("the model's screen", lambda sc: window(sc, 2) == "Pointing model (alignment stars)")
        check(window(screen, 5) == " 1  04-01 21:05:00  36.00   18.00     0.00'", f"row 5: {window(screen, 5)!r}")
        check(window(screen, 10) == "Alt index  +60.0'     Az index  -120.0'", f"row 10: {window(screen, 10)!r}")
        s.keys("D")
        s.wait_for("the delete prompt", lambda sc: any("Delete point number" in window(sc, r) for r in range(14, 24)))
        s.keys("2", "Enter")
        s.wait_for("two points left", lambda sc: window(sc, 6).startswith(" 2  04-01 21:07:00")
                   and window(sc, 7) == "")
        text = open(os.path.join(work, "ALIGN.DAT"), newline="").read()
        check(text.startswith("2\r\n"), f"ALIGN.DAT after the delete:\n{text}")
        s.keys("C")
        s.wait_for("the clear question", lambda sc: any("Clear all alignment points?" in window(sc, r)
                                                        for r in range(15, 24)))
        s.keys("y")
        s.wait_for("no points", lambda sc: window(sc, 4) == "No alignment points: the mount's angles are taken")
        s.keys("Escape")
        s.wait_for("the Network & Orbits menu again", lambda sc: window(sc, 11) == "5  Pointing model (alignment stars).")
        s.keys("Escape")
        screen = s.wait_for("the main menu", spine.at_main_menu)
        check(panel(screen, 19) == mount.altitude_line(), f"panel {panel(screen, 19)!r}: the counted position again")
        s.keys("Q")
        check(s.status() == 0, f"exit status {s.status()}")
        check(data_lines(work, "ALIGN.DAT")[0].strip() == "0", "ALIGN.DAT holds no points")
        spine.check_files(work, mount, [0, 0])
    finally:
        s.close()


def main():
    failed = 0
    with tempfile.TemporaryDirectory(prefix="altaz-e2e-") as base:
        for name, case in (("model", case_model),):
            try:
                case(fresh_copy(base, name))
                print(f"pointing_model.{name}: ok")
            except Failure as e:
                failed += 1
                print(f"pointing_model.{name}: FAILED: {e}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
