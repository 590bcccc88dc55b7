#!/usr/bin/env python3
"""What altaz --serve costs while no client moves the mount, beside rotctld's.

Usage: serve_idle.py PATH-TO-ALTAZ DATA-DIR [SECONDS]

Runs `altaz --simulate --serve` (stdin /dev/null) in a copy of the data directory on free
loopback ports and leaves it SECONDS (20 by default): first with no client, then with a
rotator client that asks for the position once a second (as gpredict does between
passes), then once more with no client after a short slew. For each it prints the CPU
time of all the program's threads (from /proc/PID/task/*/schedstat) as a percent of one
core, the wake-ups per second (voluntary context switches), and whether any thread holds
real-time scheduling or /dev/cpu_dma_latency (it must not while nothing moves). Where
hamlib's rotctld is installed, the same for `rotctld -m 1` (its dummy rotator). Goals:
under 0.1 % of a core and about no wake-ups idle; no real time held.
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from process_stats import cpu_and_wakes  # noqa: E402

ALTAZ = os.path.abspath(sys.argv[1])
DATA = os.path.abspath(sys.argv[2])
SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else 20.0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def real_time_held(pid):
    held = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/stat") as f:
                policy = int(f.read().rsplit(")", 1)[1].split()[39])
            if policy != 0:
                held.append(f"thread {task} policy {policy}")
        except (FileNotFoundError, IndexError):
            pass
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}") == "/dev/cpu_dma_latency":
                held.append("/dev/cpu_dma_latency open")
        except FileNotFoundError:
            pass
    return held


def measure(name, pid, client=None):
    stop = threading.Event()
    if client:
        thread = threading.Thread(target=client, args=(stop,), daemon=True)
        thread.start()
    time.sleep(0.5)
    cpu0, wakes0 = cpu_and_wakes(pid)
    t0 = time.monotonic()
    time.sleep(SECONDS)
    cpu1, wakes1 = cpu_and_wakes(pid)
    elapsed = time.monotonic() - t0
    held = real_time_held(pid)
    stop.set()
    print(f"{name:<44} {100 * (cpu1 - cpu0) / 1e9 / elapsed:7.3f} % of a core  "
          f"{(wakes1 - wakes0) / elapsed:7.2f} wake-ups/s  real time held: {', '.join(held) or 'none'}")


def poll_client(port):
    def run(stop):
        with socket.create_connection(("127.0.0.1", port)) as s:
            while not stop.is_set():
                s.sendall(b"p\n")
                s.recv(256)
                stop.wait(1.0)
    return run


def rotctl(port, line):
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(line.encode() + b"\nq\n")
        s.settimeout(5)
        try:
            while s.recv(256):
                pass
        except socket.timeout:
            pass


def main():
    with tempfile.TemporaryDirectory(prefix="altaz-serve-idle-") as work:
        for entry in os.listdir(DATA):
            if os.path.isfile(os.path.join(DATA, entry)):
                shutil.copy(os.path.join(DATA, entry), work)
        rot, lx = free_port(), free_port()
        proc = subprocess.Popen([ALTAZ, "--simulate", "--serve", "--rotator-listen", f"127.0.0.1:{rot}",
                                 "--lx200-listen", f"127.0.0.1:{lx}"], cwd=work, stdin=subprocess.DEVNULL,
                                stderr=open(os.path.join(work, "serve.err"), "w"))
        try:
            time.sleep(1)
            measure("altaz --serve, no client", proc.pid)
            measure("altaz --serve, a client asking p each second", proc.pid, poll_client(rot))
            rotctl(rot, "P 2 30")  # from the sample's 0/20: a slew of about a second
            time.sleep(4)  # the slew, and the second's rest before the save
            measure("altaz --serve, no client, after a slew", proc.pid)
        finally:
            proc.terminate()
            proc.wait()
    rotctld = shutil.which("rotctld")
    if rotctld is None:
        print("rotctld is not installed (libhamlib-utils): nothing to compare with")
        return 0
    port = free_port()
    proc = subprocess.Popen([rotctld, "-m", "1", "-T", "127.0.0.1", "-t", str(port)], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(1)
        measure("rotctld -m 1, no client", proc.pid)
        measure("rotctld -m 1, a client asking p each second", proc.pid, poll_client(port))
    finally:
        proc.terminate()
        proc.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
