#!/usr/bin/env python3
"""How much of a core the program takes while it sits at the main menu.

Usage: idle_menu_cpu.py PATH-TO-ALTAZ DATA-DIR [SECONDS]

Runs `altaz --simulate` under /usr/bin/time -v in a detached 80x25 tmux pane, in a copy
of the data directory, goes to the main menu, leaves it there for SECONDS (10 by
default), quits with Q and prints the CPU time over the wall time of the whole run.
The goal is under 5% of one core.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ALTAZ = os.path.abspath(sys.argv[1])
DATA = os.path.abspath(sys.argv[2])
SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
SOCKET = f"altaz-bench-{os.getpid()}"
ENV = {k: v for k, v in os.environ.items() if k not in ("TMUX", "TMUX_PANE")}
ENV["LANG"] = "C.UTF-8"
ENV.setdefault("TERM", "xterm")


def tmux(*args):
    return subprocess.run(["tmux", "-L", SOCKET, "-f", "/dev/null", *args], env=ENV, capture_output=True,
                          text=True, timeout=10).stdout


def wait_for(text, timeout=10.0):
    deadline = time.monotonic() + timeout
    while text not in tmux("capture-pane", "-p", "-t", "bench"):
        if time.monotonic() > deadline:
            raise SystemExit(f"idle_menu_cpu: no {text!r} on the screen")
        time.sleep(0.05)


def main():
    with tempfile.TemporaryDirectory(prefix="altaz-bench-") as work:
        for entry in os.listdir(DATA):
            if os.path.isfile(os.path.join(DATA, entry)):
                shutil.copy(os.path.join(DATA, entry), work)
        command = f"cd '{work}' && /usr/bin/time -v -o time.txt '{ALTAZ}' --simulate; sleep 60"
        tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "bench", command)
        socket_path = tmux("display-message", "-p", "#{socket_path}").strip()
        try:
            wait_for("Press any key for Main Menu.")
            tmux("send-keys", "-t", "bench", "x")
            wait_for("Main Menu")
            time.sleep(SECONDS)
            tmux("send-keys", "-t", "bench", "Q")
            report = os.path.join(work, "time.txt")
            deadline = time.monotonic() + 10
            while not (os.path.exists(report) and "Exit status" in open(report).read()):
                if time.monotonic() > deadline:
                    raise SystemExit("idle_menu_cpu: the program did not end")
                time.sleep(0.05)
            text = open(report).read()
        finally:
            tmux("kill-server")
            if socket_path and os.path.exists(socket_path):
                os.remove(socket_path)

    def field(name):
        return re.search(rf"{name}: (.*)", text).group(1).strip()

    user, system = float(field(r"User time \(seconds\)")), float(field(r"System time \(seconds\)"))
    wall = field(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\)").split(":")
    elapsed = sum(float(p) * 60 ** i for i, p in enumerate(reversed(wall)))
    print(f"idle main menu, {elapsed:.1f} s: user {user:.2f} s, system {system:.2f} s, "
          f"{100 * (user + system) / elapsed:.1f}% of one core "
          f"(time -v: {field('Percent of CPU this job got')}); "
          f"{field('Voluntary context switches')} voluntary context switches")


if __name__ == "__main__":
    main()
