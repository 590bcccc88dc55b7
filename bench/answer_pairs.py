#!/usr/bin/env python3
"""How soon the rotator run answers a command sent right after another, beside rotctld.

Usage: answer_pairs.py PATH-TO-ALTAZ DATA-DIR [PAIRS]

Runs `altaz --simulate` in an 80x25 tmux pane in a copy of the data directory, opens the
rotator run (Pointing & Tracking, D) on a free loopback port, and sends PAIRS (200 by
default) pairs of position queries, 20 ms apart, the second sent the moment the first is
answered, timing each answer from its send; then the same against hamlib's
`rotctld -m 1` (its dummy rotator), where installed. Prints p50 / p99 / max of the first
and the second answer of the pairs. Goal: the second answer within 1.5 times rotctld's
p50 and p99.
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
sys.argv = [sys.argv[0], os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])] + sys.argv[3:]
import spine  # noqa: E402
from spine import Mount, Session, window  # noqa: E402

PAIRS = int(sys.argv[3]) if len(sys.argv) > 3 else 200


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def quantile(v, q):
    v = sorted(v)
    return v[min(len(v) - 1, int(q * (len(v) - 1) + 0.5))]


def answer(c, line):
    """The time from sending the line to its whole answer (two lines for p), us."""
    start = time.perf_counter()
    c.sendall(line)
    got = b""
    while got.count(b"\n") < 2:
        chunk = c.recv(4096)
        if not chunk:
            raise RuntimeError("the connection closed")
        got += chunk
    return (time.perf_counter() - start) * 1e6


def pairs(port):
    with socket.create_connection(("127.0.0.1", port), timeout=5) as c:
        c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        first, second = [], []
        for _ in range(PAIRS):
            first.append(answer(c, b"p\n"))
            second.append(answer(c, b"p\n"))  # sent the moment the first is answered
            time.sleep(0.02)
    return first, second


def show(name, first, second):
    print(f"  {name:<18} first p50 {quantile(first, 0.5):7.0f}  p99 {quantile(first, 0.99):7.0f}  "
          f"max {max(first):7.0f} us;  second p50 {quantile(second, 0.5):7.0f}  p99 {quantile(second, 0.99):7.0f}  "
          f"max {max(second):7.0f} us")


def main():
    print(f"answer_pairs: {spine.ALTAZ}, {PAIRS} pairs of 'p' 20 ms apart")
    with tempfile.TemporaryDirectory(prefix="altaz-pairs-") as base:
        work = spine.fresh_copy(base, "pairs")
        port = free_port()
        s = Session(work, "pairs", args=("--rotator-listen", f"127.0.0.1:{port}"))
        try:
            s.start()
            spine.enter_main_menu(s, Mount(work))
            s.keys("p")
            s.wait_for("the Pointing & Tracking menu", lambda sc: window(sc, 2) == "    Pointing & Tracking Menu")
            s.keys("d")
            s.wait_for("the run listening", lambda sc: "Listening on" in window(sc, 5))
            show("altaz rotator run", *pairs(port))
        finally:
            s.close()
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
