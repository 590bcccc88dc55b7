#!/usr/bin/env python3
"""End to end: INDI's LX200 driver driving the real altaz on the simulated mount.

Usage: planetarium.py PATH-TO-ALTAZ DATA-DIR

indiserver listens on every interface, so the whole test runs in a private network
namespace of its own (unshare -n, only loopback up) with a fresh HOME, so that INDI keeps
no settings between runs. altaz runs in an 80x25 tmux pane (the session helpers of
spine.py) in a fresh copy of the data directory; Network & Orbits 1 starts the run.
indi_lx200basic is switched to TCP with indi_setprop and connected; then a goto that the
mount slews to and tracks, a second goto aborted on the way, a goto below the altitude
limit that is refused with nothing moved, and a sync. After the program's own quit the
port log shows no lost step, and POSITION.DAT at rest after the abort holds exactly the
steps the port log shows.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import spine  # noqa: E402  (its argument handling reads the same command line)
from spine import Failure, Mount, Session, check, data_lines, decode_steps, leading_number, port_log  # noqa: E402
from spine import wait_until, window  # noqa: E402

SKIP = 77  # ctest's code for a test that cannot run here
DEVICE = "LX200 Basic"
INDI_PORT = "7624"
LISTEN = "127.0.0.1:4030"
MENU_LINE = "1  Serve a planetarium (LX200 protocol, TCP)."


def indi_set(*assignments):
    for a in assignments:
        r = subprocess.run(["indi_setprop", "-p", INDI_PORT, f"{DEVICE}.{a}"], capture_output=True, text=True,
                           timeout=spine.WAIT_S)
        check(r.returncode == 0, f"indi_setprop {a}: {r.stderr.strip()}")


def indi_get(prop):
    r = subprocess.run(["indi_getprop", "-p", INDI_PORT, "-t", "2", f"{DEVICE}.{prop}"], capture_output=True,
                       text=True, timeout=spine.WAIT_S)
    values = {}
    for line in r.stdout.splitlines():
        name, _, value = line.partition("=")
        values[name.split(".")[-1]] = value
    return values


def coords():
    v = indi_get("EQUATORIAL_EOD_COORD.*")
    return float(v.get("RA", "nan")), float(v.get("DEC", "nan"))


def state():
    return indi_get("EQUATORIAL_EOD_COORD._STATE").get("_STATE", "")


def ra_diff_s(a, b):
    d = (a - b) % 24
    return min(d, 24 - d) * 3600


def goto(ra, dec, mode="TRACK"):
    # INDI refuses an RA outside 0..24 h without sending anything: offsets from the
    # mount's start RA wrap round.
    indi_set(f"ON_COORD_SET.{mode}=On")
    indi_set(f"EQUATORIAL_EOD_COORD.RA;DEC={ra % 24:.6f};{dec:.6f}")


def panel_altaz(sc):
    return spine.panel(sc, 19), spine.panel(sc, 20)


def case_planetarium(work):
    mount = Mount(work)
    s = Session(work, "planetarium", args=("--lx200-listen", LISTEN))
    server = None
    try:
        s.start()
        spine.enter_main_menu(s, mount)
        s.keys("n")
        s.wait_for("the Network & Orbits menu", lambda sc: window(sc, 6) == MENU_LINE)
        s.keys("1")
        s.wait_for("the run listening", lambda sc: window(sc, 4) == f"Listening on {LISTEN}  (LX200 protocol)")

        with open(os.path.join(work, "indiserver.log"), "w") as log:
            server = subprocess.Popen(["indiserver", "-p", INDI_PORT, "indi_lx200basic"], stdout=log,
                                      stderr=subprocess.STDOUT)
        wait_until("the driver's connection property", lambda: "CONNECTION_TCP" in indi_get("CONNECTION_MODE.*"))
        indi_set("CONNECTION_MODE.CONNECTION_TCP=On", "DEVICE_ADDRESS.ADDRESS;PORT=127.0.0.1;4030",
                 "CONNECTION.CONNECT=On")
        wait_until("the driver connected", lambda: indi_get("CONNECTION.CONNECT").get("CONNECT") == "On")
        s.wait_for("the client on the run screen", lambda sc: window(sc, 6).startswith("Clients      : 1, last "))

        # The position INDI reads is the one the panel shows (INDI polls once a second).
        def panel_ra():
            text = s.screen()[21][57:78].replace("RA  =", "")
            h, m, sec = (int(x) for x in text.replace("h", " ").replace("m", " ").replace("s", " ").split())
            return h + m / 60 + sec / 3600

        wait_until("INDI to read the panel's RA", lambda: ra_diff_s(coords()[0], panel_ra()) <= 3)
        ra0, dec0 = coords()

        # A goto ten degrees of declination up the sky from the start (the start points low
        # in the north of a southern site): slewed, then tracked.
        target = (ra0, dec0 - 10)
        goto(*target)
        s.wait_for("the slew", lambda sc: "slewing" in "\n".join(sc), timeout=10)

        def arrived():
            ra, dec = coords()
            return state() == "Ok" and ra_diff_s(ra, target[0]) <= 3 and abs(dec - target[1]) * 3600 <= 20

        wait_until("the goto to complete", arrived, timeout=40)
        s.wait_for("tracking", lambda sc: window(sc, 10) == "Mount        : tracking")
        time.sleep(2)
        ra, dec = coords()
        check(ra_diff_s(ra, target[0]) <= 3 and abs(dec - target[1]) * 3600 <= 20,
              f"tracking drifted to {ra}/{dec} from {target}")

        # A second goto, aborted on the way.
        goto(ra0 + 1.5, dec0 - 30)
        s.wait_for("the second slew", lambda sc: "slewing" in "\n".join(sc), timeout=10)
        time.sleep(0.5)
        indi_set("TELESCOPE_ABORT_MOTION.ABORT=On")
        s.wait_for("the mount stopped", lambda sc: window(sc, 10) == "Mount        : stopped", timeout=15)
        check(window(s.screen(), 7) in ("Last command : :Q#", "Last command : :GR#", "Last command : :GD#"),
              f"last command {window(s.screen(), 7)!r}")

        # At rest the counted position goes to POSITION.DAT: exactly the steps the motors made.
        time.sleep(1.5)
        saved = data_lines(work, "POSITION.DAT")
        steps, faults = decode_steps(mount, port_log(work))
        check(not faults, "lost steps: " + "; ".join(faults))
        alt = mount.alt + steps[0] * mount.alt_step
        az = mount.az + steps[1] * mount.az_step
        check(abs(leading_number(saved[0]) - alt) < 1e-6 and abs(leading_number(saved[1]) - az) < 1e-6,
              f"POSITION.DAT {saved[:2]} is not the {steps} steps from {mount.alt}/{mount.az}")

        # A goto below the altitude limit (the opposite side of the sky) is refused.
        before = panel_altaz(s.screen())
        writes = len(port_log(work))
        goto(ra0 + 12, -dec0)
        s.wait_for("the refusal", lambda sc: window(sc, 11) == "Goto refused: the target is below the limit")
        wait_until("INDI to see the refusal", lambda: state() == "Alert")
        time.sleep(1)
        check(panel_altaz(s.screen()) == before, "the mount moved for a goto below the limit")
        check(len(port_log(work)) == writes, "the port was written for a goto below the limit")

        # A sync: the position becomes the target's.
        sync_to = (ra0 + 0.25, dec0 - 5)
        goto(*sync_to, mode="SYNC")

        def synced():
            ra, dec = coords()
            return ra_diff_s(ra, sync_to[0]) <= 3 and abs(dec - sync_to[1]) * 3600 <= 2

        wait_until("the sync", synced, timeout=10)
        check(len(port_log(work)) == writes, "the sync moved the mount")

        indi_set("CONNECTION.DISCONNECT=On")
        s.keys("q")
        s.wait_for("the Network & Orbits menu again", lambda sc: window(sc, 6) == MENU_LINE)
        s.keys("Escape")
        s.wait_for("the main menu", spine.at_main_menu)
        s.keys("q")
        wait_until("the program to end", lambda: s.status() is not None)
        check(s.status() == 0, f"exit status {s.status()}")
        log = port_log(work)
        check(log and log[-1] == mount.idle, "the port was not left idle")
        _, faults = decode_steps(mount, log)
        check(not faults, "lost steps: " + "; ".join(faults))
    finally:
        if server is not None:
            server.kill()
            server.wait()
        s.close()


def in_private_network():
    """Re-runs this script in a network namespace of its own; None when already in one."""
    if os.environ.get("ALTAZ_E2E_NETNS") == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return None
    unshare = ["unshare", "-n"] if os.geteuid() == 0 else ["unshare", "-rn"]
    probe = subprocess.run([*unshare, "true"], capture_output=True)
    if probe.returncode != 0:
        print(f"planetarium: skipped, no private network namespace here: {probe.stderr.decode().strip()}")
        return SKIP
    env = dict(os.environ, ALTAZ_E2E_NETNS="1")
    return subprocess.run([*unshare, sys.executable, os.path.abspath(__file__), *sys.argv[1:]], env=env).returncode


def main():
    for tool in ("tmux", "indiserver", "indi_setprop", "indi_getprop", "indi_lx200basic", "ip", "unshare"):
        if shutil.which(tool) is None:
            print(f"planetarium: {tool} is not installed (scripts/deps installs it)")
            return 1
    outer = in_private_network()
    if outer is not None:
        return outer
    with tempfile.TemporaryDirectory(prefix="altaz-e2e-", ignore_cleanup_errors=True) as base:
        os.environ["HOME"] = os.path.join(base, "home")
        os.mkdir(os.environ["HOME"])
        try:
            case_planetarium(spine.fresh_copy(base, "planetarium"))
            print("planetarium: ok")
            return 0
        except Failure as e:
            print(f"planetarium: FAILED: {e}")
            return 1


if __name__ == "__main__":
    sys.exit(main())
