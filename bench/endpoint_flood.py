#!/usr/bin/env python3
"""What one flooding client costs the others, on both endpoints.

Usage: endpoint_flood.py PATH-TO-ALTAZ DATA-DIR [SECONDS] [--no-flood]

Runs `altaz --simulate --port-log port.log` in a detached 80x25 tmux pane, in a copy of
the data directory, and starts each endpoint's run in turn (Network & Orbits item 1 for
the LX200 protocol, Pointing & Tracking item D for the rotator protocol). For each:

- a quiet client connects first;
- a flooding client (a process of its own) then sends its position query (":GR#", or
  "p") as fast as the program answers, many in flight at once, and reads every answer;
- while it floods (SECONDS, 10 by default), the quiet client asks the same query every
  10 ms and times each answer (median, p99, max, and how many got none within a second),
  and a third client connects and asks once (served or not); the program's CPU over that
  half, all threads, as a percent of one core;
- then the quiet client sends a goto: the time from it to the first step the port log
  shows, and the quiet client's answers for the other half, while the mount slews.

With --no-flood the same runs without the flooding client, for comparison.

Goals: the quiet client's p99 within 2 ms, every client served, the goto's first step
within a step delay, CPU under 30 % of a core.
"""
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import multiprocessing
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from process_stats import cpu_and_wakes  # noqa: E402

args = [a for a in sys.argv[1:] if not a.startswith("--")]
ALTAZ = os.path.abspath(args[0])
DATA = os.path.abspath(args[1])
SECONDS = float(args[2]) if len(args) > 2 else 10.0
FLOOD = "--no-flood" not in sys.argv
SOCKET = f"altaz-flood-{os.getpid()}"
ENV = {k: v for k, v in os.environ.items() if k not in ("TMUX", "TMUX_PANE")}
ENV["LANG"] = "C.UTF-8"
ENV.setdefault("TERM", "xterm")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def tmux(*a):
    return subprocess.run(["tmux", "-L", SOCKET, "-f", "/dev/null", *a], env=ENV, capture_output=True,
                          text=True, timeout=10).stdout


def screen():
    return tmux("capture-pane", "-p", "-t", "bench")


def wait_for(text, timeout=30.0):
    deadline = time.monotonic() + timeout
    while text not in screen():
        if time.monotonic() > deadline:
            raise SystemExit(f"endpoint_flood: no {text!r} on the screen:\n{screen()}")
        time.sleep(0.05)


def port_log(work):
    """The port log's lines: monotonic seconds and the byte."""
    try:
        with open(os.path.join(work, "port.log"), "rb") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


class Client:
    def __init__(self, port, end, lines=1):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=1.0)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.end = end
        self.lines = lines  # an answer is this many ends
        self.buffer = b""

    def whole(self):
        at = -1
        for _ in range(self.lines):
            at = self.buffer.find(self.end, at + 1)
            if at < 0:
                return -1
        return at + len(self.end)

    def ask(self, query, timeout=1.0):
        """Sends `query`, waits for one answer; seconds taken, or None for no answer."""
        self.sock.settimeout(timeout)
        start = time.perf_counter()
        self.sock.sendall(query)
        while self.whole() < 0:
            try:
                data = self.sock.recv(4096)
            except (socket.timeout, OSError):
                return None
            if not data:
                return None
            self.buffer += data
        took = time.perf_counter() - start
        self.buffer = self.buffer[self.whole():]
        return took

    def answer(self, query):
        self.sock.settimeout(2.0)
        self.buffer = b""
        self.sock.sendall(query)
        while self.end not in self.buffer:
            self.buffer += self.sock.recv(4096)
        text, _, self.buffer = self.buffer.partition(self.end)
        return text.decode()

    def close(self):
        self.sock.close()


def flood(port, query, stop, counts):
    """Keeps its socket full of queries and reads every answer."""
    s = socket.create_connection(("127.0.0.1", port))
    s.setblocking(False)
    burst = query * (4096 // len(query))
    sent = 0
    while not stop.is_set():
        try:
            sent += s.send(burst)
        except BlockingIOError:
            pass
        except OSError:
            counts["closed"] = True
            return
        try:
            while True:
                data = s.recv(65536)
                if not data:
                    counts["closed"] = True
                    return
        except BlockingIOError:
            pass
        except OSError:
            counts["closed"] = True
            return
        time.sleep(0)
    counts["sent"] = sent
    s.close()


def report(what, samples, missed):
    if not samples:
        print(f"    {what}: no answer at all ({missed} asked)", flush=True)
        return
    ms = sorted(s * 1000 for s in samples)
    p99 = ms[min(len(ms) - 1, int(0.99 * len(ms)))]
    print(f"    {what}: median {statistics.median(ms):7.3f} ms, p99 {p99:7.3f} ms, max {ms[-1]:7.3f} ms, "
          f"{missed} of {len(ms) + missed} unanswered within 1 s", flush=True)


def sample(quiet, query, seconds):
    """The quiet client's query every 10 ms for `seconds`: the times, and how many got no answer."""
    samples, missed = [], 0
    t0 = time.monotonic()
    while time.monotonic() - t0 < seconds:
        t = quiet.ask(query)
        if t is None:
            missed += 1
        else:
            samples.append(t)
        time.sleep(0.01)
    return samples, missed


def trial(pid, work, port, name, query, end, lines, goto):
    print(f"  {name}:", flush=True)
    quiet = Client(port, end, lines)
    time.sleep(0.3)
    report("quiet client, no flood", *sample(quiet, query, 1.0))
    goto_text = goto(quiet)
    # A process of its own, so that the flood never holds the quiet client's interpreter.
    stop = multiprocessing.Event()
    counts = multiprocessing.Manager().dict()
    flooder = multiprocessing.Process(target=flood, args=(port, query, stop, counts))
    if FLOOD:
        flooder.start()
    time.sleep(0.5)
    cpu0 = cpu_and_wakes(pid)[0]
    t0 = time.monotonic()
    half = SECONDS / 2
    samples, missed = sample(quiet, query, 1.0)
    late = Client(port, end, lines)
    took = late.ask(query, timeout=2.0)
    newcomer = "served in %.3f ms" % (took * 1000) if took is not None else "not served in 2 s"
    late.close()
    more, more_missed = sample(quiet, query, half - 1.0)
    samples += more
    missed += more_missed
    cpu = 100 * (cpu_and_wakes(pid)[0] - cpu0) / 1e9 / (time.monotonic() - t0)
    writes = len(port_log(work))
    sent = time.monotonic()  # the clock of the port log's times
    quiet.sock.sendall(goto_text)
    goto_start = "no step in 5 s"
    while time.monotonic() - sent < 5:
        log = port_log(work)
        if len(log) > writes:
            first = float(log[writes].split()[0])
            goto_start = "first step %.1f ms after it was sent (the port log's time)" % ((first - sent) * 1000)
            break
        time.sleep(0.001)
    moving, moving_missed = sample(quiet, query, half)
    stop.set()
    if FLOOD:
        flooder.join()
    report("quiet client during the flood", samples, missed)
    print(f"    client connected during the flood: {newcomer}", flush=True)
    print(f"    CPU during the flood (mount at rest): {cpu:.1f} % of a core; flooder "
          f"{'dropped' if counts.get('closed') else 'served'}", flush=True)
    print(f"    goto from the quiet client during the flood: {goto_start}", flush=True)
    report("quiet client during the flood and the goto's slew", moving, moving_missed)
    quiet.close()


def lx200_goto(client):
    """The goto to send: ten degrees of declination from where the mount points."""
    ra = client.answer(b":GR#")
    dec = client.answer(b":GD#")
    m = re.match(r"([+-])(\d+)\*(\d+)(?::(\d+))?", dec)
    d = (int(m.group(2)) + int(m.group(3)) / 60) * (-1 if m.group(1) == "-" else 1)
    d -= 10 if d > -60 else -10
    sign = "-" if d < 0 else "+"
    a = abs(d)
    return f":Sr{ra}#:Sd{sign}{int(a):02d}*{int(a * 60) % 60:02d}:00#:MS#".encode()


def rotator_goto(client):
    return b"P 120 30\n"


def main():
    print(f"endpoint_flood: {SECONDS:.0f} s of flood on each endpoint; load average now "
          f"{' '.join(open('/proc/loadavg').read().split()[:3])} on {os.cpu_count()} cores", flush=True)
    for name, menu, item, ready in (("LX200 endpoint, :GR# flood", "n", "1", "(LX200 protocol)"),
                                    ("rotator endpoint, p flood", "p", "d", "(rotctld protocol)")):
        with tempfile.TemporaryDirectory(prefix="altaz-flood-", ignore_cleanup_errors=True) as work:
            for entry in os.listdir(DATA):
                if os.path.isfile(os.path.join(DATA, entry)):
                    shutil.copy(os.path.join(DATA, entry), work)
            port = free_port()
            option = "--lx200-listen" if menu == "n" else "--rotator-listen"
            command = f"cd '{work}' && exec '{ALTAZ}' --simulate --port-log port.log {option} 127.0.0.1:{port}"
            tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "bench", command)
            socket_path = tmux("display-message", "-p", "#{socket_path}").strip()
            try:
                pid = int(tmux("display-message", "-p", "-t", "bench", "#{pane_pid}").strip())
                wait_for("Press any key for Main Menu.")
                tmux("send-keys", "-t", "bench", "x")
                wait_for("Main Menu")
                tmux("send-keys", "-t", "bench", menu)
                time.sleep(0.3)
                tmux("send-keys", "-t", "bench", item)
                wait_for(ready)
                if menu == "n":
                    trial(pid, work, port, name, b":GR#", b"#", 1, lx200_goto)
                else:
                    trial(pid, work, port, name, b"p\n", b"\n", 2, rotator_goto)
                print("    screen at the end: " + " | ".join(
                    line[2:53].strip() for line in screen().split("\n")[3:12] if line[2:53].strip()), flush=True)
            finally:
                tmux("kill-server")
                if socket_path and os.path.exists(socket_path):
                    os.remove(socket_path)


if __name__ == "__main__":
    main()
