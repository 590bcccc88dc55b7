#!/usr/bin/env python3
"""End to end: slew and wait in the real altaz on the simulated mount, in an 80x25 tmux
pane (the session helpers are those of spine.py beside this file).

Usage: slew_and_wait.py PATH-TO-ALTAZ DATA-DIR

In a fresh copy of the data directory with one .SAW file of its own, whose predictions
are a few seconds after the test's start on the clock the program reads: item C of the
Pointing & Tracking menu lists the file, reads it and, after Y, slews to the first
prediction and shows its wait screen with the next one in the block below; 0 switches the
windings off; N slews to the second prediction with them energised and switches them off
again before its wait screen; F9 (whose second code is that of C) ends the run and the
menu stays put instead of starting the run again. After Q, POSITION.DAT and the port log
must show exactly the steps of the two slews, with none lost.
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import spine  # noqa: E402  (its argument handling reads the same command line)
from spine import Failure, Mount, Session, check, panel, window  # noqa: E402
from submenus import slew  # noqa: E402

POINTING_TITLE = "    Pointing & Tracking Menu"
ENERGIZE = "        0  to Energize motor windings"
DEENERGIZE = "        0  to De-energize motor windings"


def hours_text(seconds):
    """The 12-character time of day: hours in 3 columns, minutes and seconds in 2."""
    seconds %= 86400
    return "%3dh %2dm %2ds" % (seconds // 3600, seconds % 3600 // 60, seconds % 60)


def case_slew_and_wait(work):
    for name in os.listdir(work):
        if name.upper().endswith(".SAW"):
            os.remove(os.path.join(work, name))
    # Far enough ahead for the keys and the first slew, on the clock the program reads.
    now = spine.site_time(work)
    start = now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec
    predictions = [(start + 40, 12.0, 25.0, " First pass, north-east"),
                   (start + 90, 20.0, 35.0, " Second pass, higher"),
                   (start + 120, 30.0, 5.0, " Too low to serve")]
    with open(os.path.join(work, "TEST.SAW"), "wb") as f:
        for t, az, alt, text in predictions:
            t %= 86400
            f.write(f"{t // 3600} {t % 3600 // 60} {t % 60} {az:.4f} {alt:.4f}{text}\r\n".encode())

    mount = Mount(work)
    steps = [0, 0]
    s = Session(work, "slew_and_wait")
    try:
        s.start()
        spine.enter_main_menu(s, mount)
        s.keys("p")
        s.wait_for("the Pointing & Tracking menu", lambda sc: window(sc, 2) == POINTING_TITLE)
        s.keys("c")
        s.wait_for("the listing of .SAW files",
                   lambda sc: window(sc, 2) == "Tracking a Satellite by Slew & Wait."
                   and window(sc, 4) == "Listing of available .SAW Prediction Files"
                   and window(sc, 8) == " 1          TEST.SAW"
                   and window(sc, 10) == "Select a file by number (0 to abort) :")
        s.keys("1", "Enter")
        first_t, first_az, first_alt, first_text = predictions[0]
        t = first_t % 86400
        data_row = "%3d%3d%3d%10.4f%9.4f %s" % (t // 3600, t % 3600 // 60, t % 60, first_az, first_alt,
                                                 first_text[:21])
        s.wait_for("the data screen and the confirmation",
                   lambda sc: window(sc, 4) == "Prediction Data in file TEST.SAW" and window(sc, 6) == data_row
                   and window(sc, 9) == "Do you want to track from this file? <Y>")
        s.keys("y")

        a, z = slew(mount, first_alt, first_az)
        steps[0] += a
        steps[1] += z
        second_t, second_az, second_alt, second_text = predictions[1]
        next_row = "%s%5d%4d %s" % (hours_text(second_t), round(second_az), round(second_alt), second_text[:26])
        s.wait_for("the wait screen of the first prediction",
                   lambda sc: window(sc, 16) == hours_text(first_t) + "  " + first_text
                   and window(sc, 18) == " Next satellite prediction :" and window(sc, 22) == next_row
                   and window(sc, 8) == DEENERGIZE and panel(sc, 19) == mount.altitude_line()
                   and panel(sc, 20) == mount.azimuth_line())
        s.keys("0")
        s.wait_for("the windings off", lambda sc: window(sc, 8) == ENERGIZE)
        s.keys("n")
        a, z = slew(mount, second_alt, second_az)
        steps[0] += a
        steps[1] += z
        screen = s.wait_for("the wait screen of the second prediction, the windings off again",
                            lambda sc: window(sc, 16) == hours_text(second_t) + "  " + second_text
                            and window(sc, 8) == ENERGIZE and panel(sc, 19) == mount.altitude_line()
                            and panel(sc, 20) == mount.azimuth_line())
        check(window(screen, 22).endswith(" Too low to serve"), "the third prediction is not shown as the next")

        s.keys("F9")
        s.wait_for("the Pointing & Tracking menu after F9", lambda sc: window(sc, 2) == POINTING_TITLE
                   and window(sc, 4) == "0  Energize motor windings.")
        time.sleep(0.3)
        check(window(s.screen(), 2) == POINTING_TITLE, "F9 started the run again:\n" + s.dump())
        s.keys("Escape")
        s.wait_for("the main menu", spine.at_main_menu)
        s.keys("q")
        check(s.status() == 0, f"exit status {s.status()}")
        spine.check_terminal_restored(s)
        spine.check_files(work, mount, steps)
    finally:
        s.close()


def main():
    if shutil.which("tmux") is None:
        print("slew_and_wait: tmux is not installed (scripts/deps installs it)")
        return 1
    with tempfile.TemporaryDirectory(prefix="altaz-e2e-", ignore_cleanup_errors=True) as base:
        try:
            case_slew_and_wait(spine.fresh_copy(base, "slew_and_wait"))
            print("slew_and_wait: ok")
            return 0
        except Failure as e:
            print(f"slew_and_wait: FAILED: {e}")
            return 1


if __name__ == "__main__":
    sys.exit(main())
