#!/usr/bin/env python3
"""End to end: INDI's LX200 drivers driving the real altaz on the simulated mount.

Usage: planetarium.py PATH-TO-ALTAZ DATA-DIR

indiserver listens on every interface, so the whole test runs in a private network
namespace of its own (unshare -n, only loopback up) with a fresh HOME, so that INDI keeps
no settings between runs. altaz runs in an 80x25 tmux pane (the session helpers of
spine.py) in a fresh copy of the data directory; Network & Orbits 1 starts the run.
indi_lx200basic is switched to TCP with indi_setprop and connected; then a goto that the
mount slews to and tracks, a second goto aborted on the way, a goto below the altitude
limit that is refused with nothing moved, and a sync. Then indi_lx200generic and
indi_lx200classic (in the same indiserver) each connect with no complaint (every query
they ask at the start answered), read, go to a place and track it, move north and west
and stop, guide north for a second, abort a slew, have a sync to RA 0 / Dec 0 refused
with nothing changed, park
and unpark, and go to a place again. A raw client that starts a motion and hangs up
leaves the mount stopped. After the program's own quit the port log shows no lost step,
and POSITION.DAT at rest after the abort holds exactly the steps the port log shows.
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import indi_stream  # noqa: E402
import spine  # noqa: E402  (its argument handling reads the same command line)
from spine import Failure, Mount, Session, check, data_lines, decode_steps, leading_number, port_log  # noqa: E402
from spine import wait_until, window  # noqa: E402

SKIP = 77  # ctest's code for a test that cannot run here
DEVICE = "LX200 Basic"
DRIVERS = ("indi_lx200basic", "indi_lx200generic", "indi_lx200classic")
# The devices of the other two drivers, and what each calls them.
OTHER_DEVICES = ("Standard LX200", "LX200 Classic")
INDI_PORT = "7624"
LISTEN = "127.0.0.1:4030"
MENU_LINE = "1  Serve a planetarium (LX200 protocol, TCP)."


def indi_set(*assignments, device=DEVICE):
    for a in assignments:
        r = subprocess.run(["indi_setprop", "-p", INDI_PORT, f"{device}.{a}"], capture_output=True, text=True,
                           timeout=spine.WAIT_S)
        check(r.returncode == 0, f"indi_setprop {a}: {r.stderr.strip()}")


def indi_get(prop, device=DEVICE):
    r = subprocess.run(["indi_getprop", "-p", INDI_PORT, "-t", "2", f"{device}.{prop}"], capture_output=True,
                       text=True, timeout=spine.WAIT_S)
    values = {}
    for line in r.stdout.splitlines():
        name, _, value = line.partition("=")
        values[name.split(".")[-1]] = value
    return values


def coords(device=DEVICE):
    v = indi_get("EQUATORIAL_EOD_COORD.*", device)
    return float(v.get("RA", "nan")), float(v.get("DEC", "nan"))


def state(device=DEVICE):
    return indi_get("EQUATORIAL_EOD_COORD._STATE", device).get("_STATE", "")


def ra_diff_s(a, b):
    d = (a - b) % 24
    return min(d, 24 - d) * 3600


def goto(ra, dec, mode="TRACK", device=DEVICE):
    # INDI refuses an RA outside 0..24 h without sending anything: offsets from the
    # mount's start RA wrap round.
    indi_set(f"ON_COORD_SET.{mode}=On", device=device)
    indi_set(f"EQUATORIAL_EOD_COORD.RA;DEC={ra % 24:.6f};{dec:.6f}", device=device)


def mount_row(sc):
    return window(sc, 10)


def note_row(sc):
    return window(sc, 11)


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
            server = subprocess.Popen(["indiserver", "-p", INDI_PORT, *DRIVERS], stdout=log,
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
        # The stop stays on the screen however many polls follow it.
        check(window(s.screen(), 7).startswith("Last command : :Q#"), f"last command {window(s.screen(), 7)!r}")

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
        s.wait_for("the client gone", lambda sc: window(sc, 6) == "Clients      : none")

        for device in OTHER_DEVICES:
            case_driver(s, work, device)
        case_hang_up(s, work)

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


def case_driver(s, work, device):
    """One of the generic family: connect, read, goto, motion, abort, a refused sync, park."""
    client = indi_stream.IndiClient(INDI_PORT)
    try:
        seconds, complaints = indi_stream.connect(client, device, "127.0.0.1", LISTEN.split(":")[1],
                                                  timeout=spine.WAIT_S)
    finally:
        client.close()
    check(seconds is not None, f"{device}: never reported its coordinates")
    check(not complaints, f"{device} complained: {'; '.join(complaints)}")
    s.wait_for(f"{device} on the run screen", lambda sc: window(sc, 6).startswith("Clients      : 1, last "))
    ra0, dec0 = coords(device)
    check(ra0 == ra0 and dec0 == dec0, f"{device}: no coordinates")

    def tracking_at(target):
        def arrived():
            ra, dec = coords(device)
            return ra_diff_s(ra, target[0]) <= 3 and abs(dec - target[1]) * 3600 <= 20
        try:
            wait_until(f"{device}'s goto", arrived, timeout=20)
        except Failure as e:
            raise Failure(f"{e} to {target} (at {coords(device)}); the screen:\n{s.dump()}")
        s.wait_for(f"{device}: tracking", lambda sc: mount_row(sc) == "Mount        : tracking")

    # A goto up the sky (the mount points low in the north of a southern site).
    target = (ra0, dec0 - 12)
    goto(*target, device=device)
    tracking_at(target)
    command = window(s.screen(), 7)
    check(command.startswith("Last command : :") and not command.startswith("Last command : :G"),
          f"{device}: the last command shown is a poll: {command!r}")

    # Manual motion north, then west, each stopped: tracking goes on from where it ends.
    # The rate belongs to the mount: the last driver's guiding left it at the guide rate,
    # so the centring rate (the drivers' 3x, :RC#) is chosen first.
    indi_set("TELESCOPE_SLEW_RATE.3x=On", device=device)
    for prop, member, other in (("TELESCOPE_MOTION_NS", "MOTION_NORTH", "MOTION_SOUTH"),
                                ("TELESCOPE_MOTION_WE", "MOTION_WEST", "MOTION_EAST")):
        indi_set(f"{prop}.{member}=On", device=device)
        s.wait_for(f"{device}: moving {member}", lambda sc: mount_row(sc) == "Mount        : moving")
        time.sleep(0.3)
        indi_set(f"{prop}.{member};{other}=Off;Off", device=device)
        s.wait_for(f"{device}: tracking after {member}", lambda sc: mount_row(sc) == "Mount        : tracking")

    # A timed guide pulse north (the drivers send :RG#, :Mn# and :Qn# a second later): the
    # tracked target moves at the guide rate and the tracking goes on.
    indi_set("TELESCOPE_TIMED_GUIDE_NS.TIMED_GUIDE_N=1000", device=device)
    s.wait_for(f"{device}: the guide pulse's end", lambda sc: window(sc, 7).startswith("Last command : :Qn#"))
    check(mount_row(s.screen()) == "Mount        : tracking", f"{device}: {mount_row(s.screen())!r} after guiding")
    check(not note_row(s.screen()).startswith("Guiding refused"), f"{device}: {note_row(s.screen())!r}")

    # A goto aborted on the way.
    goto(ra0 + 1, dec0 - 25, device=device)
    s.wait_for(f"{device}: the slew", lambda sc: mount_row(sc) == "Mount        : slewing")
    indi_set("TELESCOPE_ABORT_MOTION.ABORT=On", device=device)
    s.wait_for(f"{device}: stopped", lambda sc: mount_row(sc) == "Mount        : stopped", timeout=15)

    # A sync to RA 0 / Dec 0, far from where the mount points: refused, nothing changed.
    time.sleep(0.5)
    writes = len(port_log(work))
    before = panel_altaz(s.screen())
    goto(0, 0, mode="SYNC", device=device)
    s.wait_for(f"{device}: the sync refused", lambda sc: note_row(sc).startswith("Sync refused: "))
    time.sleep(1.5)
    check(panel_altaz(s.screen()) == before, f"{device}: the refused sync changed the position")
    check(len(port_log(work)) == writes, f"{device}: the port was written for a refused sync")

    if device == "Standard LX200":
        # Park (:hP#: to the low limit facing the equator). The driver itself cannot
        # unpark ("UnParking is not supported") and refuses motion from then on: another
        # client's :hR# unparks the mount.
        indi_set("TELESCOPE_PARK.PARK=On", device=device)
        s.wait_for(f"{device}: parked", lambda sc: mount_row(sc) == "Mount        : parked", timeout=20)
        wait_until(f"{device} to see the park",
                   lambda: indi_get("TELESCOPE_PARK.PARK", device).get("PARK") == "On", timeout=15)
        writes = len(port_log(work))
        raw_commands(":Sr00:00:00#:Sd+00*00:00#:MS#:Mn#")
        s.wait_for("a goto refused while parked", lambda sc: note_row(sc) == "Motion refused: the mount is parked")
        time.sleep(0.5)
        check(len(port_log(work)) == writes, "the parked mount moved")
        raw_commands(":hR#")
        s.wait_for("the unpark", lambda sc: mount_row(sc) == "Mount        : idle")
        check(note_row(s.screen()) == "Unparked", f"the note after the unpark: {note_row(s.screen())!r}")
    else:
        # LX200 Classic parks with a goto of its own (here to where it points, its park
        # position made the present one) and unparks with a sync to RA 0 / Dec 0: refused,
        # the position stays.
        def park_state():
            v = indi_get("TELESCOPE_PARK.*", device)
            return v.get("PARK"), v.get("UNPARK"), indi_get("TELESCOPE_PARK._STATE", device).get("_STATE")

        indi_set("TELESCOPE_PARK_OPTION.PARK_CURRENT=On", device=device)
        indi_set("TELESCOPE_PARK.PARK=On", device=device)
        try:
            wait_until(f"{device} parked", lambda: park_state() == ("On", "Off", "Ok"), timeout=20)
        except Failure as e:
            raise Failure(f"{e}: {park_state()}; the screen:\n{s.dump()}")
        time.sleep(0.5)
        before = panel_altaz(s.screen())
        indi_set("TELESCOPE_PARK.UNPARK=On", device=device)
        wait_until(f"{device} unparked", lambda: park_state() == ("Off", "On", "Ok"))
        s.wait_for(f"{device}: its unpark's sync refused", lambda sc: note_row(sc).startswith("Sync refused: "))
        if mount_row(s.screen()) == "Mount        : stopped":
            check(panel_altaz(s.screen()) == before, f"{device}: the unpark changed the position")
        # Unparked, it goes to a place again.
        ra1, dec1 = coords(device)
        target = (ra1, dec1 - 3)
        goto(*target, device=device)
        tracking_at(target)

    indi_set("CONNECTION.DISCONNECT=On", device=device)
    s.wait_for(f"{device} gone", lambda sc: window(sc, 6) == "Clients      : none")


def raw_commands(text):
    """`text` sent by a client of its own, which hangs up after a moment."""
    host, port = LISTEN.split(":")
    with socket.create_connection((host, int(port)), timeout=5) as c:
        c.sendall(text.encode())
        time.sleep(0.3)


def case_hang_up(s, work):
    """A client that starts a motion and hangs up: the motion stops with it."""
    host, port = LISTEN.split(":")
    with socket.create_connection((host, int(port)), timeout=5) as c:
        c.sendall(b":Q#:RS#:Mw#")  # from rest: no tracking to go on with afterwards
        s.wait_for("the raw client's motion", lambda sc: mount_row(sc) == "Mount        : moving")
        time.sleep(0.5)
    s.wait_for("the motion stopped with its client", lambda sc: mount_row(sc) == "Mount        : stopped")
    time.sleep(0.5)
    writes = len(port_log(work))
    time.sleep(1)
    check(len(port_log(work)) == writes, "the mount still moves after its client hung up")


def in_private_network(name="planetarium"):
    """Re-runs the running script (named `name` in its lines) in a network namespace of its
    own; None when already in one."""
    if os.environ.get("ALTAZ_E2E_NETNS") == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return None
    unshare = ["unshare", "-n"] if os.geteuid() == 0 else ["unshare", "-rn"]
    probe = subprocess.run([*unshare, "true"], capture_output=True)
    if probe.returncode != 0:
        print(f"{name}: skipped, no private network namespace here: {probe.stderr.decode().strip()}")
        return SKIP
    env = dict(os.environ, ALTAZ_E2E_NETNS="1")
    return subprocess.run([*unshare, sys.executable, os.path.abspath(sys.argv[0]), *sys.argv[1:]], env=env).returncode


def main():
    for tool in ("tmux", "indiserver", "indi_setprop", "indi_getprop", *DRIVERS, "ip", "unshare"):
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
