#!/usr/bin/env python3
"""What a tracking run costs: a star from the Bright list tracked by the real program.

Usage: tracking_cpu.py PATH-TO-ALTAZ DATA-DIR [SECONDS]

Runs `altaz --simulate` in a detached 80x25 tmux pane (the end-to-end tests' session
helpers) in a copy of the data directory, picks the Bright star nearest the mount that
stands above the low limit, tracks it (Pointing & Tracking item 8), and for SECONDS (20 by
default) reads the CPU time of all the program's threads and their wake-ups (voluntary
context switches) from /proc. Prints the percent of one core and the wake-ups a second.
"""
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
import spine  # noqa: E402  (reads PATH-TO-ALTAZ and DATA-DIR from the command line)
import track_star  # noqa: E402
from process_stats import cpu_and_wakes  # noqa: E402
from spine import Mount, Session, data_lines, leading_number, window  # noqa: E402


def main():
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 20
    with tempfile.TemporaryDirectory(prefix="altaz-bench-", ignore_cleanup_errors=True) as base:
        work = spine.fresh_copy(base, "tracking_cpu")
        setup = data_lines(work, "SETUP.DAT")
        zone = int(leading_number(setup[1]))
        longitude, latitude, limit = leading_number(setup[2]), leading_number(setup[3]), leading_number(setup[7])
        mount = Mount(work)
        lines = [l for l in open(os.path.join(work, "BRIGHT.OBJ"), newline="").read().split("\r\n") if l.strip()]
        stars = [track_star.Star(i + 1, line) for i, line in enumerate(lines)]
        up = [(track_star.angle_apart(*s.position(latitude, longitude, zone), mount.alt, mount.az), s)
              for s in stars if limit + 5 < s.position(latitude, longitude, zone)[0] < 75]
        star = min(up, key=lambda c: c[0])[1]
        s = Session(work, "tracking_cpu")
        try:
            s.start()
            spine.enter_main_menu(s, mount)
            s.keys("p")
            s.wait_for("the menu", lambda sc: window(sc, 2) == track_star.POINTING_TITLE)
            s.keys("8")
            s.wait_for("the lists", lambda sc: any("Select required list:" in r for r in sc)
                       or window(sc, 3, 1, 54) == " Track an Object selected from list")
            s.keys("b")
            s.wait_for("the Bright list", lambda sc: "Press S to Select, any other key for more." in sc[24])
            s.keys("s")
            s.wait_for("the number prompt", lambda sc: sc[24].startswith("Enter number to select object"))
            s.keys(str(star.number), "Enter")
            s.wait_for("the run", lambda sc: window(sc, 4).startswith("Busy tracking :"), timeout=60)
            time.sleep(2)  # past the catch-up
            pid = s.pid()
            cpu0, wakes0 = cpu_and_wakes(pid)
            t0 = time.monotonic()
            time.sleep(seconds)
            cpu1, wakes1 = cpu_and_wakes(pid)
            elapsed = time.monotonic() - t0
            print(f"tracking {star.name.strip()}: {100 * (cpu1 - cpu0) / 1e9 / elapsed:.2f} % of a core, "
                  f"{(wakes1 - wakes0) / elapsed:.0f} wake-ups/s over {elapsed:.0f} s")
            s.keys("q")
        finally:
            s.close()


if __name__ == "__main__":
    main()
