#!/usr/bin/env python3
"""End to end: a satellite pass tracked by the real altaz on the simulated mount, in an
80x25 tmux pane (the session helpers are those of spine.py beside this file).

Usage: track_satellite.py PATH-TO-ALTAZ DATA-DIR

In a fresh copy of the data directory with one SAT file of its own, whose predictions
start a minute after the test's start on the clock the program reads and move evenly:
item 9 of the Pointing & Tracking menu lists the file with its satellite, date and start
time, reads it, slews to the first entry and waits; A switches auto-tracking on, and at
the predicted time the run tracks the pass by itself and comes back to the menu after the
last entry. The port log, its write times put on the wall clock, must show the motors on
the predicted path all through the pass, with no step lost, and POSITION.DAT the steps
the motors made.
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import spine  # noqa: E402  (its argument handling reads the same command line)
from spine import (INVERTING_PHASES, PLAIN_PHASES, Failure, Mount, Session, check, data_lines,  # noqa: E402
                   leading_number, window)

POINTING_TITLE = "    Pointing & Tracking Menu"
LEAD_S = 60      # the first prediction after the test's start
STEP_S = 5       # between predictions
ENTRIES = 6
AZ0, AZ_RATE = 40.0, 0.24   # degrees, degrees per second
ALT0, ALT_RATE = 30.0, 0.12
SETTLE_S = 1.0   # after the first entry's time: the tone and the first catch-up


def hours_text(seconds):
    """The 12-character time of day: hours in 3 columns, minutes and seconds in 2."""
    seconds %= 86400
    return "%3dh %2dm %2ds" % (seconds // 3600, seconds % 3600 // 60, seconds % 60)


def timed_positions(mount, directory):
    """(monotonic seconds, altitude, azimuth) of the motors after each port write, from the
    first idle byte on, as the simulated motors took them."""
    table = INVERTING_PHASES if mount.invert else PLAIN_PHASES
    off = 0xF if mount.invert else 0x0
    rotor = list(mount.start_phases)
    steps = [0, 0]
    out = []
    started = False
    with open(os.path.join(directory, "port.log")) as f:
        rows = [line.split() for line in f if line.strip()]
    for t, text in rows:
        byte = int(text, 16)
        if not started:
            started = byte == mount.idle
            continue
        nibbles = (byte & 0xF, byte >> 4) if mount.swap else (byte >> 4, byte & 0xF)
        for axis, nibble in enumerate(nibbles):
            if nibble == off:
                continue
            check(nibble in table, f"port byte {byte:02X} is no phase pattern")
            phase = table.index(nibble) + 1
            diff = (phase - rotor[axis]) % 8
            check(diff in (0, 1, 7), f"a lost step at {t}: axis {axis} from phase {rotor[axis]} to {phase}")
            steps[axis] += {0: 0, 1: 1, 7: -1}[diff]
            rotor[axis] = phase
        out.append((float(t), mount.alt + steps[0] * mount.alt_step * mount.alt_up,
                    mount.az + steps[1] * mount.az_step * mount.az_cw))
    check(started, "the port never got the idle byte")
    return out


def case_track_satellite(work, held=False):
    for name in os.listdir(work):
        if name.upper().startswith("SAT"):
            os.remove(os.path.join(work, name))
    epoch = int(time.time())
    now = spine.site_time(work, epoch)
    start = now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec + LEAD_S
    # The wall clock of the day's seconds `start` (the test may run over midnight).
    start_epoch = epoch + LEAD_S
    with open(os.path.join(work, "SATE2E.TXT"), "wb") as f:
        f.write(b"22 Dec 2026  E2E SAT\r\n")
        for k in range(ENTRIES):
            t = (start + k * STEP_S) % 86400
            f.write(("%d %d %d %.4f %.4f  line%d\r\n" % (t // 3600, t % 3600 // 60, t % 60, AZ0 + AZ_RATE * k * STEP_S,
                                                        ALT0 + ALT_RATE * k * STEP_S, k)).encode())

    mount = Mount(work)
    low_limit = leading_number(data_lines(work, "SETUP.DAT")[7])
    check(ALT0 > low_limit, "the pass must be above the sample's low limit")
    flag = os.path.join(work, "slow.flag")
    prefix = ()
    if held:
        shim = os.path.join(os.path.dirname(spine.ALTAZ), "slow_terminal.so")
        check(os.path.exists(shim), f"{shim} is not built")
        prefix = ("env", f"LD_PRELOAD={shim}", f"ALTAZ_TEST_SLOW_TERMINAL={flag}", "ASAN_OPTIONS=verify_asan_link_order=0")
    s = Session(work, "track_satellite_held" if held else "track_satellite", prefix=prefix)
    try:
        s.start()
        spine.enter_main_menu(s, mount)
        s.keys("p")
        s.wait_for("the Pointing & Tracking menu", lambda sc: window(sc, 2) == POINTING_TITLE)
        s.keys("9")
        first = start % 86400
        listing = " 1    SATE2E.TXT E2E SAT  22 Dec 2026  %2dh%02d" % (first // 3600, first % 3600 // 60)
        s.wait_for("the listing of SAT files",
                   lambda sc: window(sc, 2) == "Tracking a Satellite." and window(sc, 8) == listing
                   and window(sc, 10) == "Select a file by number (0 to abort) :")
        s.keys("1", "Enter")
        s.wait_for("the data screen and the confirmation",
                   lambda sc: window(sc, 4) == "Satellite Prediction data:"
                   and window(sc, 6) == "%3d%3d%3d%10.4f%9.4f  line0" % (first // 3600, first % 3600 // 60, first % 60,
                                                                        AZ0, ALT0)
                   and window(sc, 15) == "Do you want to track this satellite? <Y>")
        s.keys("y")
        s.wait_for("the waiting screen",
                   lambda sc: window(sc, 5) == "Satellite predicted to appear here @" + hours_text(start)
                   and window(sc, 15) == "        A  to switch Auto-Tracking-Mode ON", timeout=30)
        s.keys("a")
        s.wait_for("auto-tracking on", lambda sc: window(sc, 15) == "        A  to switch Auto-Tracking-Mode OFF")
        check(time.time() < start_epoch - 2, "the slew took too long for the test's lead")
        s.wait_for("the tracking screen", lambda sc: window(sc, 4) == "Busy tracking from file SATE2E.TXT"
                   and window(sc, 10) == "Satellite is running  0h  0m  0s late", timeout=LEAD_S + 10)
        end_epoch = start_epoch + (ENTRIES - 1) * STEP_S
        if held:
            open(flag, "w").close()
            time.sleep(max(0.0, end_epoch - time.time()))
            os.remove(flag)
        s.wait_for("the menu after the last entry", lambda sc: window(sc, 2) == POINTING_TITLE,
                   timeout=(ENTRIES - 1) * STEP_S + 15)
        check(time.time() > end_epoch, "the run ended before the pass")
        s.keys("Escape")
        s.wait_for("the main menu", spine.at_main_menu)
        s.keys("q")
        check(s.status() == 0, f"exit status {s.status()}")
        spine.check_terminal_restored(s)
    finally:
        s.close()

    # The port log's times are on the monotonic clock, which Python reads too.
    to_epoch = time.time() - time.monotonic()
    judged = 0
    worst_alt = worst_az = 0.0
    positions = timed_positions(mount, work)
    for t, alt, az in positions:
        epoch = t + to_epoch
        if not (start_epoch + SETTLE_S <= epoch <= end_epoch):
            continue
        since = epoch - start_epoch
        worst_alt = max(worst_alt, abs(alt - (ALT0 + ALT_RATE * since)))
        worst_az = max(worst_az, abs(az - (AZ0 + AZ_RATE * since)))
        judged += 1
    check(judged > 100, f"only {judged} port writes during the pass")
    # Four steps: the pass loop's own lag and the scheduling of a test machine.
    check(worst_alt <= 4 * mount.alt_step, f"the altitude strayed {worst_alt:.4f} deg from the predictions")
    check(worst_az <= 4 * mount.az_step, f"the azimuth strayed {worst_az:.4f} deg from the predictions")
    saved = data_lines(work, "POSITION.DAT")
    _, alt, az = positions[-1]
    check(abs(leading_number(saved[0]) - alt) <= mount.alt_step / 2 + 1e-9
          and abs(leading_number(saved[1]) - az) <= mount.az_step / 2 + 1e-9,
          f"POSITION.DAT says {saved[0]} / {saved[1]}, the motors are at {alt:.4f} / {az:.4f}")
    check(abs(az - (AZ0 + AZ_RATE * (ENTRIES - 1) * STEP_S)) <= 2 * mount.az_step, f"the pass ended at azimuth {az}")
    return f"{judged} port writes judged, worst {worst_alt:.4f} deg altitude and {worst_az:.4f} deg azimuth"


def main(held=False):
    name = "track_satellite_held" if held else "track_satellite"
    if shutil.which("tmux") is None:
        print(f"{name}: tmux is not installed (scripts/deps installs it)")
        return 1
    with tempfile.TemporaryDirectory(prefix="altaz-e2e-", ignore_cleanup_errors=True) as base:
        try:
            figures = case_track_satellite(spine.fresh_copy(base, name), held)
            print(f"{name}: ok ({figures})")
            return 0
        except Failure as e:
            print(f"{name}: FAILED: {e}")
            return 1


if __name__ == "__main__":
    sys.exit(main())
