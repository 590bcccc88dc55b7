#!/usr/bin/env python3
"""End to end: the real altaz on a stalling simulated mount (pull-in 400, pull-out 1100
half-steps a second: a step late by a few milliseconds stalls it) while its terminal has
stopped reading: every write to the terminal is held up 200 ms (tests/slow_terminal.cpp,
preloaded; the session helpers are those of spine.py beside this file).

Usage: blocking_terminal.py PATH-TO-ALTAZ DATA-DIR

  slew   a 20 degree azimuth slew with the altitude spread over it, the terminal held up
         from its first step to its last: every step comes on time (no interval of the
         slew longer than its ramp's start), nothing is lost, and POSITION.DAT is where
         the motors are
  rotator  the rotator run's slew to a client's position and a tracking step after it, the
         terminal held as for stop: on time, nothing lost
  manual the planetarium run's manual motion (a client's :RS#:Mw#, then its hang-up), the
         terminal held up 200 ms a write from before the client connects: the core steps
         it on time while the main thread's passes wait for the terminal, the hang-up still
         stops it (ramped), and nothing is lost
  tracking the planetarium run tracking a client's goto (steps of a thousandth of a degree,
         so that the sky's turning makes a few a second), the terminal held up 200 ms a
         write: the azimuth steps come one by one as the object moves on, never in a
         burst after a wait for the terminal, a :Q# still ends the run's tracking, nothing
         is lost and POSITION.DAT is where the motors are
  stop   Q typed during such a slew, each write held up 20 ms (curses writes an update a
         line at a time, so an update takes half a second): the main thread hands the Q on
         once the update is out, and the slew ramps down to the track speed, losing
         nothing, its steps on time throughout
  step_angle  the calibration's measuring run (Determine step angle of Azimuth axis drive:
         the ramp-up, the run at the slew speed until Enter, a ramp length to slow down),
         every terminal write held up 50 ms from the Enter that starts it (the run's screen
         then takes a second to draw), while the count is drawn as the steps go: the steps
         come on time (no interval longer than the ramp's slowest), nothing is lost, the
         count shown is the steps the motor made, and POSITION.DAT holds the motors' phases
         (the run changes no counted position)
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import spine  # noqa: E402  (its argument handling reads the same command line)
from spine import Failure, Mount, Session, check, wait_until, window  # noqa: E402

SHIM = os.path.join(os.path.dirname(spine.ALTAZ), "slow_terminal.so")
LIMITS = ("--sim-pull-in", "400", "--sim-pull-out", "1100")
NETWORK_ITEM_1 = "1  Serve a planetarium (LX200 protocol, TCP)."


def port_times(work):
    with open(os.path.join(work, "port.log")) as f:
        return [(float(line.split()[0]), int(line.split()[1], 16)) for line in f if line.strip()]


def held_session(work, name, flag, args, held_ms=None):
    """The program with every terminal write held up (held_ms, or the shim's 200 ms) while
    the file `flag` exists."""
    held = (f"ALTAZ_TEST_SLOW_TERMINAL_MS={held_ms}",) if held_ms is not None else ()
    return Session(work, name, args=args,
                   prefix=("env", f"LD_PRELOAD={SHIM}", f"ALTAZ_TEST_SLOW_TERMINAL={flag}", *held,
                           "ASAN_OPTIONS=verify_asan_link_order=0"))


def lost_steps(work):
    """The program's stderr and the steps the simulated motors lost, as it told them."""
    stderr = open(os.path.join(work, "stderr.txt")).read()
    return stderr, sum(int(n) for n in re.findall(r"(\d+) on bits", stderr))


def open_planetarium_run(s):
    """From the main menu, Network & Orbits 1: the planetarium run, listening."""
    s.keys("n")
    s.wait_for("the Network & Orbits menu", lambda sc: window(sc, 6) == NETWORK_ITEM_1)
    s.keys("1")
    s.wait_for("the run listening", lambda sc: "Listening on" in window(sc, 4))


def leave_planetarium_run(s):
    """Q ends the run, then the program ends from the main menu, with status 0."""
    s.keys("q")
    s.wait_for("the Network & Orbits menu after the run", lambda sc: window(sc, 6) == NETWORK_ITEM_1, timeout=30)
    s.keys("Escape")
    s.wait_for("the main menu", spine.at_main_menu)
    s.keys("q")
    check(s.status() == 0, f"exit status {s.status()}")


def point_at_30_20(s, hold):
    """Pointing & Tracking 3 to altitude 30, azimuth 20; the terminal held from the last Enter."""
    s.keys("3")
    s.wait_for("the altitude question", lambda sc: window(sc, 8) == "Input required Altitude position, decimals OK")
    s.keys("30", "Enter")
    s.wait_for("the azimuth question", lambda sc: window(sc, 11) == "(Enter to stay at present position) :")
    hold()
    s.keys("20", "Enter")


def slew_with_the_terminal_held(work, name, q_after=None, held_ms=200, start=point_at_30_20, args=(),
                                end_run=None):
    """A slew from altitude 20, azimuth 0 to 30, 20, begun from the Pointing & Tracking
    menu by `start`, with every terminal write held up from then on; Q after so many
    steps, if given; `end_run` leaves a run the slew was part of. Returns the port log's
    (time, byte) of the slew and the motors' half-steps."""
    mount = Mount(work)
    flag = os.path.join(work, "slow.flag")
    s = held_session(work, name, flag, LIMITS + tuple(args), held_ms)
    try:
        s.start()
        spine.enter_main_menu(s, mount)
        s.keys("p")
        s.wait_for("the Pointing & Tracking menu", lambda sc: window(sc, 2) == "    Pointing & Tracking Menu")
        before = len(port_times(work))
        start(s, lambda: open(flag, "w").close())
        if q_after is not None:
            wait_until("the slew to be at speed", lambda: len(port_times(work)) > before + q_after)
            s.keys("q")
        # The slew is over when the port has been still for half a second.
        port_settled("the slew to end", work, beyond=before)
        os.remove(flag)
        if end_run:
            end_run(s)
        s.wait_for("the Pointing & Tracking menu after the slew",
                   lambda sc: window(sc, 2) == "    Pointing & Tracking Menu", timeout=30)
        s.keys("Escape")
        screen = s.wait_for("the main menu", spine.at_main_menu)
        del screen
        s.keys("q")
        check(s.status() == 0, f"exit status {s.status()}")
        stderr, lost = lost_steps(work)
        slew = [e for e in port_times(work)[before:] if e[1] != mount.idle]
        # A step the machine itself made late (this machine's scheduling tail under real
        # time is milliseconds) may cost that one step: the program then ramps up again
        # from the ramp's start. More is the terminal's doing.
        restarts = ramp_restarts(slew)
        check(lost <= restarts, f"the simulated motors lost {lost} steps, the ramp began again {restarts} times: "
              f"{stderr!r}")
        log = [b for _, b in port_times(work)]
        steps, faults = spine.decode_steps(mount, log)
        check(not faults, "lost steps: " + "; ".join(faults))
        mount.moved(steps)
        spine.check_position_saved(work, mount)
        return slew, steps
    finally:
        s.close()


def ramp_restarts(slew):
    """The times the azimuth's ramp began again in the run at speed: an interval of its
    start delay (48 units) between two azimuth steps past the ramp-up (36 steps) and
    before the ramp-down (the last 50)."""
    return restarts_in([t for (t, b), (_, before) in zip(slew[1:], slew) if (b & 0x0F) != (before & 0x0F)])


def restarts_in(az):
    """The same from the azimuth's step times of a run with such ramps."""
    intervals = [b - a for a, b in zip(az, az[1:])][36:-50]
    return sum(1 for i in intervals if 0.0047 <= i < 0.0056)


def longest_interval_ms(slew):
    return max((b[0] - a[0]) * 1000 for a, b in zip(slew, slew[1:]))


def case_slew(work):
    slew, steps = slew_with_the_terminal_held(work, "slew")
    check(steps == [800, 2222], f"the motors made {steps} half-steps, not 800 and 2222")
    # The longest interval a slew plans is a start or track delay: 4.8 or 5 ms here.
    longest = longest_interval_ms(slew)
    check(longest < 10, f"a step of the slew waited {longest:.1f} ms: the steps waited for the terminal")


def case_stop(work):
    slew, steps = slew_with_the_terminal_held(work, "stop", q_after=600, held_ms=20)
    check(600 < steps[1] < 1600, f"the azimuth made {steps[1]} half-steps: the Q did not stop the slew in time")
    longest = longest_interval_ms(slew)
    check(longest < 10, f"a step of the slew waited {longest:.1f} ms")
    # The ramp-down: the last intervals slow to the track delay (45 units) or near it.
    last = (slew[-1][0] - slew[-2][0]) * 1000
    check(last > 4.0, f"the last step came {last:.2f} ms after the one before: no ramp-down")


def case_rotator(work):
    # The rotator run's slew to a client's position, and a tracking step to the next.
    port = free_port()
    rotctl = ["rotctl", "-m", "2", "-r", f"127.0.0.1:{port}"]

    def start(s, hold):
        s.keys("d")
        s.wait_for("the run listening", lambda sc: "Listening on" in window(sc, 5))
        hold()
        subprocess.run(rotctl + ["P", "20", "30"], capture_output=True, timeout=30)

    second = []

    def end_run(s):
        # A tracking step just beside it (a write for each step of the axis with more),
        # then Q ends the run; a Q before the steps are made stops them there.
        second.append(time.monotonic())
        before = len(port_times(s.work))
        mount = Mount(s.work)
        most = max(round(0.05 / mount.alt_step), round(0.1 / mount.az_step))
        subprocess.run(rotctl + ["P", "20.1", "30.05"], capture_output=True, timeout=30)
        wait_until("the tracking steps", lambda: len(port_times(s.work)) >= before + most, timeout=30)
        s.keys("q")

    slew, steps = slew_with_the_terminal_held(work, "rotator", held_ms=20, start=start, end_run=end_run,
                                              args=("--rotator-listen", f"127.0.0.1:{port}"))
    check(steps == [804, 2233], f"the motors made {steps} half-steps, not 804 and 2233")
    # The first write is the run's energising of the windings, before the client's position.
    longest = longest_interval_ms([e for e in slew if e[0] < second[0]][1:])
    check(longest < 10, f"a step of the rotator's slew waited {longest:.1f} ms")


def case_manual(work):
    port = free_port()
    mount = Mount(work)
    flag = os.path.join(work, "slow.flag")
    s = held_session(work, "manual", flag, LIMITS + ("--lx200-listen", f"127.0.0.1:{port}"))
    try:
        s.start()
        spine.enter_main_menu(s, mount)
        open_planetarium_run(s)
        before = len(port_times(work))
        open(flag, "w").close()
        with socket.create_connection(("127.0.0.1", port), timeout=10) as client:
            client.sendall(b":RS#:Mw#")
            wait_until("the motion to be under way", lambda: len(port_times(work)) > before + 800, timeout=30)
        # The hang-up stops it; it is over when the port has been still for half a second.
        port_settled("the motion to end", work)
        os.remove(flag)
        s.wait_for("the mount at rest", lambda sc: "Mount        : stopped" in window(sc, 10), timeout=30)
        leave_planetarium_run(s)
        stderr, lost = lost_steps(work)
        check(lost == 0, f"the simulated motors lost {lost} steps: {stderr!r}")
        motion = [e for e in port_times(work)[before:] if e[1] != mount.idle]
        steps, faults = spine.decode_steps(mount, [b for _, b in port_times(work)])
        check(not faults, "lost steps: " + "; ".join(faults))
        check(steps[0] == 0 and abs(steps[1]) > 800, f"the motors made {steps} half-steps")
        longest = longest_interval_ms(motion)
        check(longest < 10, f"a step of the manual motion waited {longest:.1f} ms: the steps waited for the terminal")
        # The hang-up's stop is ramped: the last step comes near the track delay.
        last_ms = (motion[-1][0] - motion[-2][0]) * 1000
        check(last_ms > 4.0, f"the last step came {last_ms:.2f} ms after the one before: no ramp-down")
        mount.moved(steps)
        spine.check_position_saved(work, mount)
    finally:
        s.close()


def axis_step_times(mount, log, axis):
    """The times of the port writes that stepped `axis` (0 altitude, 1 azimuth)."""
    shift = 0 if (axis == 1) != mount.swap else 4
    return [t for (t, b), (_, before) in zip(log[1:], log) if (b >> shift) & 0xF != (before >> shift) & 0xF]


def case_tracking(work):
    setup = os.path.join(work, "SETUP.DAT")
    with open(setup, newline="") as f:
        lines = f.read().split("\r\n")
    lines[8] = lines[9] = " 1.0000000000E-03"
    with open(setup, "w", newline="") as f:
        f.write("\r\n".join(lines))
    port = free_port()
    mount = Mount(work)
    flag = os.path.join(work, "slow.flag")
    s = held_session(work, "tracking", flag, LIMITS + ("--lx200-listen", f"127.0.0.1:{port}"))
    try:
        s.start()
        spine.enter_main_menu(s, mount)
        open_planetarium_run(s)
        with socket.create_connection(("127.0.0.1", port), timeout=10) as client:
            answers = b""
            client.sendall(b":GR#:GD#")
            while answers.count(b"#") < 2:
                answers += client.recv(100)
            ra, dec = answers.decode().split("#")[:2]
            # Tracking where the mount points, with the terminal held up from here on.
            open(flag, "w").close()
            client.sendall(f":Sr{ra}#:Sd{dec}#:MS#".encode())
            time.sleep(1.5)  # the short slew, and the first tracking pass's catch-up
            before = len(port_times(work))
            time.sleep(4)
            followed = axis_step_times(mount, port_times(work)[before - 1:], 1)
            client.sendall(b":Q#")
            os.remove(flag)
            s.wait_for("the tracking stopped", lambda sc: "Mount        : stopped" in window(sc, 10), timeout=30)
        check(len(followed) >= 8, f"{len(followed)} azimuth steps in 4 s of tracking: the mount did not follow")
        gaps = [b - a for a, b in zip(followed, followed[1:])]
        check(min(gaps) > 0.05, f"azimuth steps {min(gaps) * 1000:.1f} ms apart: a burst after a wait")
        check(max(gaps) < 1.0, f"azimuth steps {max(gaps):.2f} s apart: the steps waited for the terminal")
        leave_planetarium_run(s)
        stderr, lost = lost_steps(work)
        check(lost == 0, f"the simulated motors lost {lost} steps: {stderr!r}")
        steps, faults = spine.decode_steps(mount, [b for _, b in port_times(work)])
        check(not faults, "lost steps: " + "; ".join(faults))
        mount.moved(steps)
        spine.check_position_saved(work, mount)
    finally:
        s.close()


def has_line(text):
    """Some row of the full-screen calibration pages is `text`."""
    return lambda screen: any(row.rstrip() == text for row in screen)


def case_step_angle(work):
    mount = Mount(work)
    flag = os.path.join(work, "slow.flag")
    s = held_session(work, "step_angle", flag, LIMITS, 50)
    try:
        s.start()
        spine.enter_main_menu(s, mount)
        s.keys("M")
        s.wait_for("the Mount Calibration menu", lambda sc: window(sc, 2) == "   Mount Calibration Menu")
        s.keys("B")
        s.wait_for("the angle question",
                   has_line("Enter the angle (in degrees) to move through ( 0 to Abort ) :"))
        s.keys("10", "Enter")
        s.wait_for("the controls", has_line(" Enter   Start measuring the step angle - Press again to stop"))
        before = len(port_times(work))
        open(flag, "w").close()
        s.keys("Enter")
        wait_until("the run at speed", lambda: len(port_times(work)) > before + 1200, timeout=30)
        s.keys("Enter")
        port_settled("the run to end", work)
        os.remove(flag)
        screen = s.wait_for("the count", has_line("Press E when done."), timeout=30)
        shown = [int(row.split(":")[1]) for row in screen if row.startswith("No of steps : ")]
        s.keys("E")
        s.wait_for("the step angle", has_line("Press any key for menu."))
        s.keys("x")
        s.wait_for("the Mount Calibration menu after the run",
                   lambda sc: window(sc, 2) == "   Mount Calibration Menu", timeout=30)
        s.keys("Escape")
        s.wait_for("the save question", lambda sc: window(sc, 2) == "Do you want to save these settings as")
        s.keys("N")
        s.wait_for("the main menu", spine.at_main_menu)
        s.keys("q")
        check(s.status() == 0, f"exit status {s.status()}")
        runs = azimuth_runs(mount, port_times(work))
        check(len(runs) == 1, f"the azimuth made {len(runs)} runs of steps, not one")
        steps = runs[0]
        check(shown == [len(steps)], f"the count shown is {shown}, the motor made {len(steps)} steps")
        # The slowest steps are the ramp-down's last, 6.2 ms here.
        longest = max((b - a) * 1000 for a, b in zip(steps, steps[1:]))
        check(longest < 10, f"a step of the run waited {longest:.1f} ms: the steps waited for the terminal")
        stderr, lost = lost_steps(work)
        # As in a slew, a step the machine made late may cost that one step; the ramp then
        # begins again.
        restarts = restarts_in(steps)
        check(lost <= restarts, f"the simulated motors lost {lost} steps, the ramp began again {restarts} times: "
              f"{stderr!r}")
        made, faults = spine.decode_steps(mount, [b for _, b in port_times(work)])
        check(not faults, "lost steps: " + "; ".join(faults))
        check(made[0] == 0 and abs(made[1]) == len(steps), f"the motors made {made} half-steps")
        mount.moved(made, degrees=False)  # the run changes no degrees, only the phase
        spine.check_position_saved(work, mount)
    finally:
        s.close()


def azimuth_runs(mount, log):
    """The azimuth's step times in the port log, one list per run of steps in one
    direction; as in spine.decode_steps, from the first idle byte on (the port search's
    test byte is none), its rotor holding the saved phase until a write energises it."""
    table = spine.INVERTING_PHASES if mount.invert else spine.PLAIN_PHASES
    shift = 4 if mount.swap else 0
    rotor = mount.start_phases[1] - 1
    runs, sense = [], 0
    written = [b for _, b in log]
    for t, b in log[written.index(mount.idle) if mount.idle in written else len(log):]:
        nibble = (b >> shift) & 0xF
        if nibble not in table or table.index(nibble) == rotor:
            continue
        d = 1 if (table.index(nibble) - rotor) % 8 == 1 else -1
        rotor = table.index(nibble)
        if d != sense:
            runs.append([])
            sense = d
        runs[-1].append(t)
    return runs


def port_settled(what, work, beyond=0):
    """Waits until the port has had more than `beyond` writes and none for half a second."""
    last = [-1, 0]

    def still():
        n = len(port_times(work))
        last[1] = last[1] + 1 if n == last[0] else 0
        last[0] = n
        return n > beyond and last[1] >= 10
    wait_until(what, still, timeout=30)


def free_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def main():
    if shutil.which("tmux") is None:
        print("blocking_terminal: tmux is not installed (scripts/deps installs it)")
        return 1
    if not os.path.exists(SHIM):
        print(f"blocking_terminal: {SHIM} is not built")
        return 1
    failed = 0
    with tempfile.TemporaryDirectory(prefix="altaz-e2e-", ignore_cleanup_errors=True) as base:
        cases = [("slew", case_slew), ("stop", case_stop), ("manual", case_manual), ("tracking", case_tracking),
                 ("step_angle", case_step_angle)]
        if shutil.which("rotctl"):
            cases.append(("rotator", case_rotator))
        else:
            print("blocking_terminal.rotator: skipped (hamlib's rotctl is not installed)")
        for name, case in cases:
            try:
                case(spine.fresh_copy(base, name))
                print(f"blocking_terminal.{name}: ok")
            except Failure as e:
                failed += 1
                print(f"blocking_terminal.{name}: FAILED: {e}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
