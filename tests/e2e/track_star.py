#!/usr/bin/env python3
"""End to end: tracking a listed star with the real altaz on the simulated mount, in an
80x25 tmux pane (the session helpers are those of spine.py beside this file).

Usage: track_star.py PATH-TO-ALTAZ DATA-DIR

The machine's zone is UTC, as on a server or a single-board computer, and the sample
site is at zone +10: the program's clock must be the site's local time all the same. From the Bright list, the star that is
above the altitude limit now (worked out here from the sky clock, with margin) and
nearest the mount's start is chosen through the lists menu, S at the first page and its
number; the mount slews there and tracks it; Up three times lowers it by three altitude
steps, and the offsets show it; Q ends the run. The Mount Position panel must then show
the star's altitude less the offset and its azimuth, POSITION.DAT the counted position at
the quit, and the port log the steps that make it, with none lost.
"""
import datetime
import math
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import spine  # noqa: E402  (its argument handling reads the same command line)
from spine import Failure, Mount, Session, check, data_lines, leading_number, panel, window  # noqa: E402

MACHINE_TZ = "UTC0"   # the machine's zone, not the site's
MARGIN = 15.0         # degrees above the limit the chosen star must stand
POINTING_TITLE = "    Pointing & Tracking Menu"


def sidereal_hours(utc, longitude):
    """Local sidereal time from the standard GMST expression at the universal time."""
    j2000 = datetime.datetime(2000, 1, 1, 12, tzinfo=datetime.timezone.utc)
    d = (utc - j2000).total_seconds() / 86400.0
    return (18.697374558 + 24.06570982441908 * d + longitude / 15.0) % 24.0


def precess(ra, dec, epoch, epoch_now):
    """The general-precession rates the program uses (degrees in and out)."""
    t = (epoch_now - 1900) / 100
    m = 46.0851 + 0.0279 * t
    n = 20.0468 - 0.0085 * t
    d_ra = m + n * math.sin(math.radians(ra)) * math.tan(math.radians(dec))
    d_dec = n * math.cos(math.radians(ra))
    years = epoch_now - epoch
    return ra + years * d_ra / 3600, dec + years * d_dec / 3600


def horizontal(ra, dec, lst, latitude):
    """(altitude, azimuth 0..360 from North through East) in degrees."""
    h = math.radians(lst * 15 - ra)
    lat, d = math.radians(latitude), math.radians(dec)
    alt = math.asin(math.cos(h) * math.cos(lat) * math.cos(d) + math.sin(lat) * math.sin(d))
    az = math.degrees(math.atan2(-math.sin(h) * math.cos(d),
                                 math.sin(d) * math.cos(lat) - math.cos(d) * math.sin(lat) * math.cos(h)))
    return math.degrees(alt), az % 360


LINE = re.compile(r"^\s*(\S+)\s+(\d+)\s+(\d+)\s+(\d+)(.{2})\s*(-?\d+)\s+(\d+)\s+(\d+)(.*)$")


class Star:
    """One catalogue line read as the program reads it."""

    def __init__(self, number, line):
        m = LINE.match(line)
        check(m, f"BRIGHT.OBJ line {number} {line!r}")
        self.number = number
        self.epoch = float(m.group(1))
        self.ra = (int(m.group(2)) + int(m.group(3)) / 60 + int(m.group(4)) / 3600) * 15
        self.dec = abs(int(m.group(6))) + int(m.group(7)) / 60 + int(m.group(8)) / 3600
        if m.group(5) in (" -", "- "):
            self.dec = -self.dec
        self.name = m.group(9)[:30]

    def position(self, latitude, longitude, zone):
        utc = datetime.datetime.now(datetime.timezone.utc)
        local = utc + datetime.timedelta(hours=zone)
        epoch_now = local.year + local.timetuple().tm_yday / 365.25
        ra, dec = precess(self.ra, self.dec, self.epoch, epoch_now)
        return horizontal(ra, dec, sidereal_hours(utc, longitude), latitude)


def angle_apart(alt1, az1, alt2, az2):
    d = abs(az1 - az2) % 360
    return max(abs(alt1 - alt2), min(d, 360 - d))


def panel_value(screen, row):
    return float(panel(screen, row).split("=")[1].strip().rstrip("\u00b0"))


def degrees_text(x):
    """The program's sexagesimal form: sign, degrees in 3, minutes and seconds in 2."""
    sign = "-" if x < 0 else " "
    a = abs(x)
    d = int(a)
    m = int((a - d) * 60)
    s = int(((a - d) * 60 - m) * 60)
    return f"{sign}{d:3d}\u00b0 {m:2d}' {s:2d}\""


def case_track(work):
    setup = data_lines(work, "SETUP.DAT")
    zone = int(leading_number(setup[1]))
    longitude, latitude = leading_number(setup[2]), leading_number(setup[3])
    limit = leading_number(setup[7])
    mount = Mount(work)
    lines = [line for line in open(os.path.join(work, "BRIGHT.OBJ"), newline="").read().split("\r\n") if line.strip()]
    stars = [Star(i + 1, line) for i, line in enumerate(lines)]

    candidates = []
    for star in stars:
        alt, az = star.position(latitude, longitude, zone)
        if limit + MARGIN < alt < 75:
            candidates.append((angle_apart(alt, az, mount.alt, mount.az), star))
    check(candidates, "no Bright star stands high enough now")
    star = min(candidates, key=lambda c: c[0])[1]

    s = Session(work, "track_star")
    s.env["TZ"] = MACHINE_TZ
    try:
        s.start()
        spine.enter_main_menu(s, mount)
        s.keys("p")
        s.wait_for("the Pointing & Tracking menu", lambda sc: window(sc, 2) == POINTING_TITLE)
        s.keys("8")
        s.wait_for("the lists menu", lambda sc: window(sc, 3, 1, 54) == " Track an Object selected from list"
                   or any("Select required list:" in r for r in sc))
        s.keys("b")
        s.wait_for("the first page of the Bright list",
                   lambda sc: "Press S to Select, any other key for more." in sc[24])
        s.keys("s")
        s.wait_for("the number prompt", lambda sc: sc[24].startswith("Enter number to select object ( 0 to Abort )"))
        s.keys(str(star.number), "Enter")
        s.wait_for(f"the run on {star.name.strip()}", lambda sc: window(sc, 4).startswith("Busy tracking :"),
                   timeout=60)
        screen = s.screen()
        check(window(screen, 4) == ("Busy tracking :" + star.name).rstrip(),
              f"run line {window(screen, 4)!r}")
        check(window(screen, 6) == "Press  Arrow Keys to Centre - Q to Abort.", f"row 6 {window(screen, 6)!r}")
        for _ in range(3):
            s.keys("Up")
        offset = -3 * mount.alt_step
        want_offsets = degrees_text(0) + "   " + degrees_text(offset)
        s.wait_for("the offsets after three Up", lambda sc: window(sc, 21) == want_offsets.rstrip()
                   and window(sc, 19) == "   Az. Offset      Al. Offset")
        s.keys("q")
        screen = s.wait_for("the menu after Q", lambda sc: window(sc, 2) == POINTING_TITLE)
        alt, az = star.position(latitude, longitude, zone)
        shown_alt, shown_az = panel_value(screen, 19), panel_value(screen, 20)
        check(abs(shown_alt - (alt + offset)) < 0.1, f"panel altitude {shown_alt}, star {alt:.3f} less {-offset}")
        check(angle_apart(0, shown_az, 0, az) < 0.1, f"panel azimuth {shown_az}, star {az:.3f}")

        s.keys("Escape")
        s.wait_for("the main menu", spine.at_main_menu)
        s.keys("q")
        check(s.status() == 0, f"exit status {s.status()}")
        spine.check_terminal_restored(s)

        position = data_lines(work, "POSITION.DAT")
        end_alt, end_az = leading_number(position[0]), leading_number(position[1])
        check(abs(end_alt - shown_alt) < 0.006 and angle_apart(0, end_az, 0, shown_az) < 0.006,
              f"POSITION.DAT {end_alt}/{end_az}, panel {shown_alt}/{shown_az}")
        steps, faults = spine.decode_steps(mount, spine.port_log(work))
        check(not faults, "lost steps: " + "; ".join(faults))
        # The steps the motors made take them to the counted position, within half a step.
        alt_moved = steps[0] * mount.alt_up * mount.alt_step
        az_moved = steps[1] * mount.az_cw * mount.az_step
        check(abs(mount.alt + alt_moved - end_alt) <= mount.alt_step / 2 + 1e-6,
              f"the altitude motor moved {alt_moved:.4f} from {mount.alt}, POSITION.DAT says {end_alt}")
        check(abs(mount.az + az_moved - end_az) <= mount.az_step / 2 + 1e-6,
              f"the azimuth motor moved {az_moved:.4f} from {mount.az}, POSITION.DAT says {end_az}")
        check(int(position[2]) in range(1, 9) and int(position[3]) in range(1, 9), "phases in POSITION.DAT")
    finally:
        s.close()


def main():
    if shutil.which("tmux") is None:
        print("track_star: tmux is not installed (scripts/deps installs it)")
        return 1
    with tempfile.TemporaryDirectory(prefix="altaz-e2e-", ignore_cleanup_errors=True) as base:
        try:
            case_track(spine.fresh_copy(base, "track_star"))
            print("track_star: ok")
            return 0
        except Failure as e:
            print(f"track_star: FAILED: {e}")
            return 1


if __name__ == "__main__":
    sys.exit(main())
