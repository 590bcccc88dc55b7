#!/usr/bin/env python3
"""What the program costs while it waits for a key, and how soon it answers one.

Usage: idle_menu_cpu.py PATH-TO-ALTAZ DATA-DIR [SECONDS] [--no-latency]

Part one runs `altaz --simulate` in a detached 80x25 tmux pane, in a copy of the data
directory, and leaves it SECONDS (30 by default) at each of three waits: the main menu,
the altitude question of the Pointing & Tracking menu's item 3 (a typed line), and the
wait screen of a slew-and-wait run whose predictions are an hour ahead. For each it
prints the CPU time of all the program's threads (from /proc/PID/task/*/schedstat) as a
percent of one core, the wake-ups per second (voluntary context switches) and, where the
screen shows a live clock, whether its "MT =" line moved on by exactly one second at every
change (sampled five times a second from the pane). Goals: under 0.3 % of a core, about
one wake-up a second, no second skipped.

Part two (left out with --no-latency) runs the program again on a pseudo-terminal of its
own, with nothing in between, and times from a byte written to the terminal to the first
byte of the screen's answer: a digit and a backspace typed into the altitude question
(the echo), and S at the main menu (the Settings menu drawn). Prints median, p99 and
max. Goal: under 1 ms.
"""
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from process_stats import cpu_and_wakes  # noqa: E402

args = [a for a in sys.argv[1:] if not a.startswith("--")]
LATENCY = "--no-latency" not in sys.argv
ALTAZ = os.path.abspath(args[0])
DATA = os.path.abspath(args[1])
SECONDS = float(args[2]) if len(args) > 2 else 30.0
SOCKET = f"altaz-bench-{os.getpid()}"
ENV = {k: v for k, v in os.environ.items() if k not in ("TMUX", "TMUX_PANE")}
ENV["LANG"] = "C.UTF-8"
ENV.setdefault("TERM", "xterm")
CLOCK_LINE = re.compile(r"MT =\s+(\d+)h\s+(\d+)m\s+(\d+)s")


def copy_data(work):
    for entry in os.listdir(DATA):
        if os.path.isfile(os.path.join(DATA, entry)) and not entry.upper().endswith(".SAW"):
            shutil.copy(os.path.join(DATA, entry), work)
    # Two predictions an hour ahead on the program's clock (universal time plus the site's
    # zone from SETUP.DAT, whatever the machine's zone), so the wait screen only waits; kept
    # before midnight, which no pass crosses.
    with open(os.path.join(work, "SETUP.DAT"), "rb") as f:
        zone = int(float(f.read().decode("latin-1").splitlines()[1].split()[0]))
    now = time.gmtime(time.time() + zone * 3600)
    start = min(now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec + 3600, 86400 - 120)
    with open(os.path.join(work, "BENCH.SAW"), "wb") as f:
        for t, az, alt, text in ((start, 40.0, 30.0, " Bench pass one"), (start + 60, 60.0, 35.0, " Bench pass two")):
            f.write(f"{t // 3600} {t % 3600 // 60} {t % 60} {az:.4f} {alt:.4f}{text}\r\n".encode())


def tmux(*a):
    return subprocess.run(["tmux", "-L", SOCKET, "-f", "/dev/null", *a], env=ENV, capture_output=True,
                          text=True, timeout=10).stdout


def screen():
    return tmux("capture-pane", "-p", "-t", "bench")


def wait_for(text, timeout=30.0):
    deadline = time.monotonic() + timeout
    while text not in screen():
        if time.monotonic() > deadline:
            raise SystemExit(f"idle_menu_cpu: no {text!r} on the screen:\n{screen()}")
        time.sleep(0.05)


def seconds_of(match):
    h, m, s = (int(g) for g in match.groups())
    return h * 3600 + m * 60 + s


def measure(pid, what, clock_ticks):
    time.sleep(1.0)  # the screen settles
    cpu0, wakes0 = cpu_and_wakes(pid)
    t0 = time.monotonic()
    seen = []  # the distinct clock values in the order they showed
    while time.monotonic() - t0 < SECONDS:
        if clock_ticks:
            m = CLOCK_LINE.search(screen())
            if m and (not seen or seen[-1] != seconds_of(m)):
                seen.append(seconds_of(m))
        time.sleep(0.2)
    cpu1, wakes1 = cpu_and_wakes(pid)
    elapsed = time.monotonic() - t0
    line = (f"  {what:<28} {elapsed:5.1f} s: CPU {100 * (cpu1 - cpu0) / 1e9 / elapsed:6.3f} % of a core, "
            f"{(wakes1 - wakes0) / elapsed:7.1f} wake-ups/s")
    if clock_ticks:
        steps = [b - a for a, b in zip(seen, seen[1:])]
        skipped = sum(1 for s in steps if s != 1)
        line += f"; clock moved {len(steps)} times, {skipped} not by one second"
    else:
        line += "; (no live clock on this screen)"
    print(line, flush=True)


def idle_part(work):
    command = f"cd '{work}' && exec '{ALTAZ}' --simulate"
    tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "bench", command)
    socket_path = tmux("display-message", "-p", "#{socket_path}").strip()
    try:
        pid = int(tmux("display-message", "-p", "-t", "bench", "#{pane_pid}").strip())
        wait_for("Press any key for Main Menu.")
        tmux("send-keys", "-t", "bench", "x")
        wait_for("Main Menu")
        measure(pid, "main menu", True)
        tmux("send-keys", "-t", "bench", "p")
        wait_for("Pointing & Tracking Menu")
        tmux("send-keys", "-t", "bench", "3")
        wait_for("Input required Altitude position")
        measure(pid, "altitude question (typed)", False)
        tmux("send-keys", "-t", "bench", "Enter")
        wait_for("Enter to stay at present position")
        tmux("send-keys", "-t", "bench", "Enter")
        wait_for("Choose menu item")
        tmux("send-keys", "-t", "bench", "c")
        wait_for("Select a file by number")
        tmux("send-keys", "-t", "bench", "1", "Enter")
        wait_for("Do you want to track from this file?")
        tmux("send-keys", "-t", "bench", "y")
        wait_for("Next satellite prediction", timeout=120)
        measure(pid, "slew-and-wait wait screen", True)
        tmux("send-keys", "-t", "bench", "q")
        wait_for("Choose menu item")
        tmux("send-keys", "-t", "bench", "Escape")
        wait_for("Main Menu")
        tmux("send-keys", "-t", "bench", "q")
    finally:
        tmux("kill-server")
        if socket_path and os.path.exists(socket_path):
            os.remove(socket_path)


class Pty:
    """The program on a pseudo-terminal of its own: bytes in, bytes out, timed here."""

    def __init__(self, work):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.chdir(work)
            os.execve(ALTAZ, [ALTAZ, "--simulate"], ENV)
        self.text = b""

    def read_for(self, seconds):
        """Takes what comes in the next `seconds`."""
        end = time.monotonic() + seconds
        while (left := end - time.monotonic()) > 0:
            if select.select([self.fd], [], [], left)[0]:
                self.text += os.read(self.fd, 65536)

    def quiet(self, gap=0.3, limit=30.0):
        """Reads until nothing has come for `gap` seconds."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            if not select.select([self.fd], [], [], gap)[0]:
                return
            self.text += os.read(self.fd, 65536)

    def answer_time(self, key, timeout=2.0):
        """Seconds from writing `key` to the first byte that comes back."""
        start = time.perf_counter()
        os.write(self.fd, key)
        if not select.select([self.fd], [], [], timeout)[0]:
            raise SystemExit(f"idle_menu_cpu: no answer to {key!r}")
        took = time.perf_counter() - start
        self.text += os.read(self.fd, 65536)
        return took

    def close(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
            os.waitpid(self.pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass
        os.close(self.fd)


def report(what, samples):
    ms = sorted(s * 1000 for s in samples)
    p99 = ms[min(len(ms) - 1, int(0.99 * len(ms)))]
    print(f"  {what:<34} median {statistics.median(ms):6.3f} ms, p99 {p99:6.3f} ms, max {ms[-1]:6.3f} ms "
          f"({len(ms)} keys)", flush=True)


def latency_part(work):
    p = Pty(work)
    try:
        p.quiet(0.5)
        os.write(p.fd, b"x")
        p.quiet(0.3)
        menu = []
        for i in range(40):
            p.read_for(0.1 + 0.6 * ((i * 7) % 10) / 10)  # away from the clock's own redraw
            menu.append(p.answer_time(b"s"))
            p.quiet(0.2)
            os.write(p.fd, b"\x1b")
            p.quiet(0.2)
        os.write(p.fd, b"p")
        p.quiet(0.3)
        os.write(p.fd, b"3")
        p.quiet(0.3)
        typed = []
        for i in range(100):
            typed.append(p.answer_time(b"1"))
            p.read_for(0.02)
            typed.append(p.answer_time(b"\x7f"))
            p.read_for(0.02)
        report("main menu S -> Settings menu", menu)
        report("typed digit / backspace -> echo", typed)
    finally:
        p.close()


def main():
    print(f"idle_menu_cpu: {SECONDS:.0f} s at each wait; load average now "
          f"{' '.join(open('/proc/loadavg').read().split()[:3])} on {os.cpu_count()} cores", flush=True)
    with tempfile.TemporaryDirectory(prefix="altaz-bench-") as work:
        copy_data(work)
        idle_part(work)
    if LATENCY:
        with tempfile.TemporaryDirectory(prefix="altaz-bench-") as work:
            copy_data(work)
            latency_part(work)


if __name__ == "__main__":
    main()
