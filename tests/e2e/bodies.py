#!/usr/bin/env python3
"""End to end: tracking Jupiter with the real altaz on the simulated mount, in an 80x25
tmux pane (the session helpers are those of spine.py beside this file).

Usage: bodies.py PATH-TO-ALTAZ DATA-DIR

The program's clock is set (Settings item 1) to an evening of 2027 when Jupiter stands
high over the sample site, by an independent theory (Debian's python3-ephem, topocentric
and apparent, no refraction). Network & Orbits item 4 lists the bodies with Jupiter marked
up; the Sun is chosen first and N answered to its warning: nothing moves. Then Jupiter is
tracked for a few seconds and Q ends the run: the Mount Position panel must show Jupiter's
place at the program's clock, POSITION.DAT the counted position, and the port log the
steps that make it, with none lost.
"""
import calendar
import math
import os
import shutil
import sys
import tempfile
import time

try:
    import ephem
except ImportError:
    # Debian puts python3-ephem in its own python3, which another python3 first on the
    # PATH does not see.
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    print("bodies: python3-ephem is not installed (scripts/deps installs it)")
    sys.exit(1)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import spine  # noqa: E402  (its argument handling reads the same command line)
from spine import Failure, Mount, Session, check, data_lines, leading_number, panel, window  # noqa: E402

NETWORK_TITLE = "    Network & Orbits Menu"
SETTINGS_TITLE = "    Settings Menu"
TOLERANCE = 0.05  # degrees: the panel's two decimals, half a step, the seconds of the keys


def site_of(work):
    setup = data_lines(work, "SETUP.DAT")
    return (int(leading_number(setup[1])), leading_number(setup[2]), leading_number(setup[3]),
            leading_number(setup[7]))


def jupiter(latitude, longitude, utc_seconds):
    o = ephem.Observer()
    o.lat, o.lon, o.elevation, o.pressure = str(latitude), str(longitude), 0.0, 0.0
    o.date = ephem.Date(time.strftime("%Y/%m/%d %H:%M:%S", time.gmtime(utc_seconds)))
    o.date += (utc_seconds % 1) * ephem.second
    j = ephem.Jupiter()
    j.compute(o)
    return math.degrees(j.alt), math.degrees(j.az)


def angle_apart(alt1, az1, alt2, az2):
    d = abs(az1 - az2) % 360
    return max(abs(alt1 - alt2), min(d, 360 - d))


def an_evening(zone, longitude, latitude, limit, mount):
    """A local time of 2027 (seconds since the epoch, UTC) with Jupiter well up and near the
    mount's start, so that the slew is short."""
    best = None
    for day in range(0, 365, 3):
        for hour in (19, 20, 21, 22, 23):
            local = calendar.timegm((2027, 1, 1, hour, 0, 0)) + day * 86400
            utc = local - zone * 3600
            alt, az = jupiter(latitude, longitude, utc)
            if limit + 15 < alt < 70:
                apart = angle_apart(alt, az, mount.alt, mount.az)
                if best is None or apart < best[0]:
                    best = (apart, utc)
    check(best, "Jupiter is never well up in the evenings of 2027")
    return best[1]


def panel_value(screen, row):
    return float(panel(screen, row).split("=")[1].strip().rstrip("\u00b0"))


def case_jupiter(work):
    zone, longitude, latitude, limit = site_of(work)
    mount = Mount(work)
    utc = an_evening(zone, longitude, latitude, limit, mount)
    local = time.gmtime(utc + zone * 3600)

    s = Session(work, "bodies")
    try:
        s.start()
        spine.enter_main_menu(s, mount)
        s.keys("s")
        s.wait_for("the Settings menu", lambda sc: window(sc, 2) == SETTINGS_TITLE)
        s.keys("1")
        s.wait_for("the date prompt", lambda sc: any("Enter dd mm yyyy" in r for r in sc))
        s.keys(time.strftime("%d %m %Y", local), "Enter")
        s.wait_for("the time prompt", lambda sc: any("press Return at that Time" in r for r in sc))
        s.keys(time.strftime("%H %M %S", local), "Enter")
        set_at = time.time()
        s.wait_for("the Settings menu", lambda sc: window(sc, 2) == SETTINGS_TITLE)
        s.keys("Escape")
        s.wait_for("the main menu", spine.at_main_menu)
        s.keys("n")
        s.wait_for("the Network & Orbits menu", lambda sc: window(sc, 2) == NETWORK_TITLE)

        # The Sun first, and N to its warning.
        s.keys("4")
        screen = s.wait_for("the body list", lambda sc: "Select a body by number (0 to abort)" in sc[16])
        names = [window(screen, 5 + i, 1, 54)[6:16].strip() for i in range(9)]
        check(names == ["Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune"],
              f"the list {names}")
        check(window(screen, 10, 1, 54)[2:4] == " *", f"Jupiter unmarked: {window(screen, 10, 1, 54)!r}")
        s.keys("1", "Enter")
        s.wait_for("the Sun's warning", lambda sc: window(sc, 6) == "Continue (Y/N)"
                   and window(sc, 4) == "Pointing at the Sun can blind and burn: only with")
        s.keys("n")
        s.wait_for("the Network & Orbits menu", lambda sc: window(sc, 2) == NETWORK_TITLE)
        steps, faults = spine.decode_steps(mount, spine.port_log(work))
        check(steps == [0, 0] and not faults, f"N moved the mount: {steps} {faults}")

        s.keys("4")
        s.wait_for("the body list", lambda sc: "Select a body by number (0 to abort)" in sc[16])
        s.keys("6", "Enter")
        s.wait_for("the run on Jupiter", lambda sc: window(sc, 4) == "Busy tracking : Jupiter", timeout=60)
        time.sleep(3)
        s.keys("q")
        screen = s.wait_for("the menu after Q", lambda sc: window(sc, 2) == NETWORK_TITLE)
        # The panel shows the position of the run's last pass, just before the Q.
        alt, az = jupiter(latitude, longitude, utc + (time.time() - set_at))
        shown_alt, shown_az = panel_value(screen, 19), panel_value(screen, 20)
        check(abs(shown_alt - alt) < TOLERANCE, f"panel altitude {shown_alt}, Jupiter {alt:.3f}")
        check(angle_apart(0, shown_az, 0, az) < TOLERANCE, f"panel azimuth {shown_az}, Jupiter {az:.3f}")

        s.keys("Escape")
        s.wait_for("the main menu", spine.at_main_menu)
        s.keys("q")
        check(s.status() == 0, f"exit status {s.status()}")
        spine.check_terminal_restored(s)

        position = data_lines(work, "POSITION.DAT")
        end_alt, end_az = leading_number(position[0]), leading_number(position[1])
        steps, faults = spine.decode_steps(mount, spine.port_log(work))
        check(not faults, "lost steps: " + "; ".join(faults))
        alt_moved = steps[0] * mount.alt_up * mount.alt_step
        az_moved = steps[1] * mount.az_cw * mount.az_step
        check(abs(mount.alt + alt_moved - end_alt) <= mount.alt_step / 2 + 1e-6,
              f"the altitude motor moved {alt_moved:.4f} from {mount.alt}, POSITION.DAT says {end_alt}")
        check(abs(mount.az + az_moved - end_az) <= mount.az_step / 2 + 1e-6,
              f"the azimuth motor moved {az_moved:.4f} from {mount.az}, POSITION.DAT says {end_az}")
    finally:
        s.close()


def main():
    if shutil.which("tmux") is None:
        print("bodies: tmux is not installed (scripts/deps installs it)")
        return 1
    with tempfile.TemporaryDirectory(prefix="altaz-e2e-", ignore_cleanup_errors=True) as base:
        try:
            case_jupiter(spine.fresh_copy(base, "bodies"))
            print("bodies: ok")
            return 0
        except Failure as e:
            print(f"bodies: FAILED: {e}")
            return 1


if __name__ == "__main__":
    sys.exit(main())
