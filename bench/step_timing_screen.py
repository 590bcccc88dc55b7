#!/usr/bin/env python3
"""Step timing of a real slew with its live screen: the case where the screen, not the
step wait, makes steps late.

Usage: step_timing_screen.py PATH-TO-ALTAZ DATA-DIR [--loaded-only | --idle-only]

Runs `altaz --simulate --port-log LOG --sim-pull-in 600 --sim-pull-out 2500` on a
pseudo-terminal of its own (80x25) in a copy of the data directory whose azimuth slew
delay is 6 units (600 us), and slews the azimuth 135 degrees: 15,000 steps, ramped alone.
The terminal is read (a) at once, as a local terminal does, or (b) 1 KB every 200 ms,
as a stalled ssh session or a slow console does (the program's writes block). Each is run
idle and with 14 busy processes. From the port log's own write times it prints the
lateness of every interval against the one programmed (the lead ramp's delays), p50 /
p99 / max, and the steps the simulated motors lost. A last run presses Q in the middle of
the slew and gives the time from the key to the first ramp-down step. Where cyclictest
(rt-tests) is installed it runs beside, at the same interval, for the machine's own tail.

Goals: p99 <= 5 us and max <= 50 us idle, max <= 100 us loaded (under SCHED_FIFO) and
with the blocking terminal; 0 lost steps in every case; Q answered within 2 ms.
"""
import fcntl
import os
import pty
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

args = [a for a in sys.argv[1:] if not a.startswith("--")]
ALTAZ = os.path.abspath(args[0])
DATA = os.path.abspath(args[1])
UNIT_US = 100
SLEW, FACTOR, RAMP, STEPS = 6, 4, 50, 15000
LOAD = 14


def setup_lines(work):
    path = os.path.join(work, "SETUP.DAT")
    lines = open(path, "rb").read().decode("latin-1").split("\r\n")
    return path, lines


def prepare(work):
    for entry in os.listdir(DATA):
        if os.path.isfile(os.path.join(DATA, entry)):
            shutil.copy(os.path.join(DATA, entry), work)
    path, lines = setup_lines(work)
    # Lines 9..12: step angles, then the slew delays (alt, az); 17, 18 the ramp lengths,
    # 19, 20 the factors (the sample's values are kept but the azimuth slew delay).
    lines[11] = str(SLEW)
    lines[17 - 1] = lines[18 - 1] = str(RAMP)
    lines[19 - 1] = lines[20 - 1] = str(FACTOR)
    open(path, "wb").write("\r\n".join(lines).encode("latin-1"))
    with open(os.path.join(work, "POSITION.DAT"), "wb") as f:
        f.write(b" 2.0000000000E+01\r\n 0.0000000000E+00\r\n1\r\n1\r\n")


def lateness(times):
    """Each interval's lateness, in us, against the one the program planned: the lead
    ramp's delays, and a ramp begun again from its start delay after a step so late that
    the program took the axis as stopped (an interval of the start delay where a shorter
    one was planned). Also the number of such restarts."""
    start = SLEW * FACTOR
    inc = max(1, int((start - SLEW) / RAMP + 0.5))
    d, ramping, count, out, restarts = start, True, STEPS, [], 0
    for i in range(len(times) - 1):
        observed = (times[i + 1] - times[i]) * 1e6
        count -= 1
        if d < start and observed >= start * UNIT_US - 20:
            d, ramping = start, RAMP <= count
            restarts += 1
        out.append(observed - d * UNIT_US)
        if RAMP > count:
            ramping = False
        if ramping and d > SLEW:
            d -= inc
            if d <= SLEW:
                ramping, d = False, SLEW
        if RAMP > count:
            d += inc
    return out, restarts


def read_log(path):
    out = []
    with open(path) as f:
        for line in f:
            t, b = line.split()
            out.append((float(t), int(b, 16)))
    return out


def quantile(v, q):
    if not v:
        return 0.0
    v = sorted(v)
    return v[min(len(v) - 1, int(q * (len(v) - 1) + 0.5))]


class Run:
    def __init__(self, altaz, slow_reader, press_q_after=None):
        self.work = tempfile.mkdtemp(prefix="altaz-step-screen-")
        prepare(self.work)
        self.log = os.path.join(self.work, "port.log")
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM="xterm", LANG="C.UTF-8")
        env.pop("TMUX", None)
        self.err = open(os.path.join(self.work, "stderr.txt"), "w")
        self.proc = subprocess.Popen([altaz, "--simulate", "--port-log", self.log, "--sim-pull-in", "600",
                                      "--sim-pull-out", "2500"], cwd=self.work, stdin=slave, stdout=slave,
                                     stderr=self.err, env=env, start_new_session=True)
        os.close(slave)
        self.master = master
        self.slow = slow_reader
        self.done = False
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()
        self.q_at = None
        self.press_q_after = press_q_after

    def read(self):
        while not self.done:
            try:
                if self.slow:
                    time.sleep(0.2)
                    os.read(self.master, 1024)
                else:
                    os.read(self.master, 65536)
            except OSError:
                return

    def keys(self, text, pause=0.4):
        os.write(self.master, text.encode())
        time.sleep(pause)

    def writes(self):
        try:
            with open(self.log) as f:
                return sum(1 for _ in f)
        except OSError:
            return 0

    def slew(self):
        time.sleep(1.0)
        self.keys("x")
        self.keys("p")
        self.keys("3")
        self.keys("20\r")
        before = self.writes()
        self.keys("135\r", 0)
        last, still = -1, 0
        while still < 10:
            time.sleep(0.1)
            n = self.writes()
            if self.press_q_after is not None and self.q_at is None and n - before >= self.press_q_after:
                self.q_at = time.monotonic()
                os.write(self.master, b"q")
            still = still + 1 if n == last else 0
            last = n
        self.first = before
        self.keys("\x1b", 1.0)
        self.keys("q", 0)
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(timeout=10)
        self.done = True
        os.close(self.master)
        self.err.close()
        stderr = open(os.path.join(self.work, "stderr.txt")).read()
        entries = read_log(self.log)[self.first:]
        shutil.rmtree(self.work, ignore_errors=True)
        return entries, stderr


def lost_steps(stderr):
    import re
    m = re.search(r"lost steps: (\d+) on bits 4-7.*?, (\d+) on bits 0-3", stderr, re.S)
    return (int(m.group(1)), int(m.group(2))) if m else (0, 0)


def measure(altaz, slow, loaded):
    load = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(LOAD if loaded else 0)]
    try:
        entries, stderr = Run(altaz, slow).slew()
    finally:
        for p in load:
            p.kill()
            p.wait()
    # The slew's steps: the writes after the key that started it, but the windings' off
    # byte of the quit.
    steps = [e for e in entries if e[1] != 0][:STEPS]
    late, restarts = lateness([t for t, _ in steps])
    return len(steps), late, restarts, lost_steps(stderr)


def measure_q(altaz):
    run = Run(altaz, False, press_q_after=5000)
    entries, stderr = run.slew()
    steps = [e for e in entries if e[1] != 0]
    # The first step after the key whose interval is longer than the run's: the ramp-down.
    for i in range(len(steps) - 1):
        t = steps[i][0]
        if t > run.q_at and (steps[i + 1][0] - t) * 1e6 >= (SLEW + 1) * UNIT_US - 20:
            return (t - run.q_at) * 1e3, len(steps), lost_steps(stderr)
    return None, len(steps), lost_steps(stderr)


def cyclictest(loaded):
    if shutil.which("cyclictest") is None:
        return None
    load = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(LOAD if loaded else 0)]
    try:
        out = subprocess.run(["cyclictest", "-q", "-m", "-p", "10", "-i", str(SLEW * UNIT_US), "-l", str(STEPS),
                              "-h", "5000"], capture_output=True, text=True).stdout
    finally:
        for p in load:
            p.kill()
            p.wait()
    us = []
    for line in out.splitlines():
        if line.startswith("#"):
            if line.startswith("# Histogram Overflows:"):
                us += [5000.0] * int(line.split()[-1])
            continue
        parts = line.split()
        if len(parts) >= 2 and parts[0].isdigit():
            us += [float(parts[0])] * int(parts[1])
    return us


def main():
    print(f"step_timing_screen: {ALTAZ}, a {STEPS}-step azimuth slew at {SLEW * UNIT_US} us, stalling motor "
          f"pull-in 600 / pull-out 2500; load {LOAD} busy processes")
    cases = [(False, False), (True, False), (False, True), (True, True)]
    if "--idle-only" in sys.argv:
        cases = cases[:2]
    if "--loaded-only" in sys.argv:
        cases = cases[2:]
    for slow, loaded in cases:
        n, late, restarts, lost = measure(ALTAZ, slow, loaded)
        print(f"  {'loaded' if loaded else 'idle  '} terminal {'read 1 KB / 200 ms' if slow else 'read at once     '}: "
              f"{n} steps; lateness p50 {quantile(late, 0.5):5.1f}  p99 {quantile(late, 0.99):6.1f}  "
              f"max {max(late) if late else 0:7.1f} us; over 50 us {sum(1 for x in late if x > 50)}, "
              f"ramps restarted {restarts}; lost steps {lost[0] + lost[1]}")
        sys.stdout.flush()
    ms, n, lost = measure_q(ALTAZ)
    print(f"  Q in the run at speed: first ramp-down step {ms:.3f} ms after the key; {n} writes; lost {lost[0]}/{lost[1]}"
          if ms is not None else f"  Q in the run at speed: no ramp-down seen ({n} writes)")
    for loaded in (False, True):
        us = cyclictest(loaded)
        if us:
            print(f"  cyclictest -p10 -i {SLEW * UNIT_US} {'loaded' if loaded else 'idle  '}: p50 {quantile(us, 0.5):.0f}  "
                  f"p99 {quantile(us, 0.99):.0f}  max {max(us):.0f} us")


if __name__ == "__main__":
    main()
