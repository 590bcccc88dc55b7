#!/usr/bin/env python3
"""How soon the rotator and planetarium runs answer a command sent right after another, beside rotctld.

Usage: answer_pairs.py PATH-TO-ALTAZ DATA-DIR [PAIRS] [CASE...] [--gap MS]

Runs `altaz --simulate` in an 80x25 tmux pane in a copy of the data directory and sends
PAIRS (200 by default) pairs of queries, MS (20) milliseconds apart, the second sent the
moment the first is answered, timing each answer from its send. A planetarium polls a few
times a second: --gap 200 shows what it sees. The cases (all by default):

  rotator           the rotator run (Pointing & Tracking, D) at rest: pairs of `p`
  rotator-slewing   the same while the mount slews: a `P` to a far target whenever the
                    mount comes near the one before, so that it slews all the while
  rotator-tracking  the same while the mount tracks: a `P` a tenth of a degree on every
                    half second, as a satellite client sends, each a tracking step
  planetarium       the planetarium run (Network & Orbits, 1) at rest: pairs of :GR#
                    then :GD#, as a planetarium polls the position
  planetarium-tracking  the same while the run tracks the place the mount points at
                    (a goto there)

then pairs of `p` against hamlib's `rotctld -m 1` (its dummy rotator), where installed.
Prints p50 / p99 / max of the first and the second answer of the pairs, and for the runs
at rest, what they cost before the first client comes (all the program's threads, 10 s).
Goals: the second answer within 1.5 times rotctld's p50 and p99; at rest under 0.3 % of
a core and about one wake-up a second.
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.argv = [sys.argv[0], os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])] + sys.argv[3:]
import spine  # noqa: E402
from process_stats import cpu_and_wakes  # noqa: E402
from spine import Mount, Session, window  # noqa: E402

GAP_S = 0.02
if "--gap" in sys.argv:
    at = sys.argv.index("--gap")
    GAP_S = float(sys.argv[at + 1]) / 1000
    del sys.argv[at:at + 2]
PAIRS = int(sys.argv[3]) if len(sys.argv) > 3 else 200
IDLE_S = 10.0
CASES = sys.argv[4:] or ["rotator", "rotator-slewing", "rotator-tracking", "planetarium", "planetarium-tracking"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def quantile(v, q):
    v = sorted(v)
    return v[min(len(v) - 1, int(q * (len(v) - 1) + 0.5))]


def answer(c, line, ends=b"\n", count=2):
    """The time from sending the line to its whole answer (count ends: two lines for p), us,
    and the answer."""
    start = time.perf_counter()
    c.sendall(line)
    got = b""
    while got.count(ends) < count:
        chunk = c.recv(4096)
        if not chunk:
            raise RuntimeError("the connection closed")
        got += chunk
    return (time.perf_counter() - start) * 1e6, got


def pairs(port, first_line=b"p\n", second_line=b"p\n", ends=b"\n", count=2, between=None):
    """Times PAIRS pairs; `between(c, last_answer)` runs after each pair, off the clock."""
    with socket.create_connection(("127.0.0.1", port), timeout=5) as c:
        c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        first, second = [], []
        for _ in range(PAIRS):
            t, _ = answer(c, first_line, ends, count)
            first.append(t)
            t, got = answer(c, second_line, ends, count)  # sent the moment the first is answered
            second.append(t)
            if between:
                between(c, got)
            time.sleep(GAP_S)
    return first, second


class Slewing:
    """Keeps the rotator run slewing: a far target whenever the mount comes near the last."""
    TARGETS = ((60.0, 50.0), (300.0, 15.0))

    def __init__(self):
        self.next = 0
        self.slews = 0

    def __call__(self, c, got):
        az, el = (float(v) for v in got.split())
        if self.slews:
            taz, tel = self.TARGETS[1 - self.next]  # the one it slews to
            if abs((az - taz + 180) % 360 - 180) > 5 or abs(el - tel) > 5:
                return
        taz, tel = self.TARGETS[self.next]
        self.next = 1 - self.next
        self.slews += 1
        answer(c, f"P {taz:.2f} {tel:.2f}\n".encode(), count=1)


class Tracking:
    """A target a tenth of a degree on every half second, from where the mount is."""

    def __init__(self):
        self.last = 0.0
        self.steps = 0
        self.at = None

    def __call__(self, c, got):
        if time.monotonic() - self.last < 0.5:
            return
        self.last = time.monotonic()
        if self.at is None:
            self.at = [float(v) for v in got.split()]
        self.at[0] = (self.at[0] + 0.1) % 360
        self.steps += 1
        answer(c, f"P {self.at[0]:.2f} {self.at[1]:.2f}\n".encode(), count=1)


def idle(name, pid):
    """What the run costs before any client comes: % of a core, wake-ups a second."""
    time.sleep(1)
    cpu0, wakes0 = cpu_and_wakes(pid)
    time.sleep(IDLE_S)
    cpu1, wakes1 = cpu_and_wakes(pid)
    print(f"  {name:<21} idle {100 * (cpu1 - cpu0) / (IDLE_S * 1e9):.3f} % of a core, "
          f"{(wakes1 - wakes0) / IDLE_S:.1f} wake-ups/s", flush=True)


def show(name, first, second):
    print(f"  {name:<21} first p50 {quantile(first, 0.5):7.0f}  p99 {quantile(first, 0.99):7.0f}  "
          f"max {max(first):7.0f} us;  second p50 {quantile(second, 0.5):7.0f}  p99 {quantile(second, 0.99):7.0f}  "
          f"max {max(second):7.0f} us", flush=True)


def close(s):
    """Ends the program, and waits for it to be gone before its folder is."""
    pid = s.pid() if s.started else None
    s.close()
    if pid:
        spine.wait_until("the program to end", lambda: spine.process_gone(pid))


def rotator_run(base, case):
    work = spine.fresh_copy(base, case)
    port = free_port()
    s = Session(work, case, args=("--rotator-listen", f"127.0.0.1:{port}"))
    try:
        s.start()
        spine.enter_main_menu(s, Mount(work))
        s.keys("p")
        s.wait_for("the Pointing & Tracking menu", lambda sc: window(sc, 2) == "    Pointing & Tracking Menu")
        s.keys("d")
        s.wait_for("the run listening", lambda sc: "Listening on" in window(sc, 5))
        if case == "rotator":
            idle("rotator", s.pid())
            show("rotator", *pairs(port))
        elif case == "rotator-slewing":
            slewing = Slewing()
            result = pairs(port, between=slewing)
            show("rotator slewing", *result)
            print(f"  {'':<21} ({slewing.slews} slews)")
        else:
            tracking = Tracking()
            result = pairs(port, between=tracking)
            show("rotator tracking", *result)
            print(f"  {'':<21} ({tracking.steps} tracking steps)")
    finally:
        close(s)


def goto_where_pointed(port):
    """A goto to the place the mount points at: the run tracks it from there."""
    with socket.create_connection(("127.0.0.1", port), timeout=5) as c:
        _, ra = answer(c, b":GR#", b"#", 1)
        _, dec = answer(c, b":GD#", b"#", 1)
        _, said = answer(c, b":Sr" + ra + b":Sd" + dec, b"1", 2)
        _, said = answer(c, b":MS#", b"0", 1)


def planetarium_run(base, case):
    work = spine.fresh_copy(base, case)
    port = free_port()
    s = Session(work, case, args=("--lx200-listen", f"127.0.0.1:{port}"))
    try:
        s.start()
        spine.enter_main_menu(s, Mount(work))
        s.keys("n")
        s.wait_for("the Network & Orbits menu", lambda sc: window(sc, 6).startswith("1  Serve a planetarium"))
        s.keys("1")
        s.wait_for("the run listening", lambda sc: window(sc, 4).startswith("Listening on"))
        if case == "planetarium":
            idle("planetarium", s.pid())
            show("planetarium", *pairs(port, b":GR#", b":GD#", b"#", 1))
        else:
            goto_where_pointed(port)
            s.wait_for("tracking", lambda sc: window(sc, 10) == "Mount        : tracking", timeout=20)
            show("planetarium tracking", *pairs(port, b":GR#", b":GD#", b"#", 1))
    finally:
        close(s)


def main():
    print(f"answer_pairs: {spine.ALTAZ}, {PAIRS} pairs {GAP_S * 1000:.0f} ms apart")
    with tempfile.TemporaryDirectory(prefix="altaz-pairs-") as base:
        for case in CASES:
            if case.startswith("planetarium"):
                planetarium_run(base, case)
            else:
                rotator_run(base, case)
    if shutil.which("rotctld"):
        port = free_port()
        d = subprocess.Popen(["rotctld", "-m", "1", "-T", "127.0.0.1", "-t", str(port)])
        try:
            time.sleep(0.5)
            show("rotctld -m 1", *pairs(port))
        finally:
            d.terminate()
            d.wait()


if __name__ == "__main__":
    main()
