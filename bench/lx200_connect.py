#!/usr/bin/env python3
"""How long each INDI LX200 driver takes to connect to the planetarium run.

Usage: lx200_connect.py PATH-TO-ALTAZ DATA-DIR [-v] [DRIVER...]

Runs `altaz --simulate` in an 80x25 tmux pane (the helpers of tests/e2e/spine.py) in a
copy of the data directory, starts Network & Orbits 1, and one indiserver with every
driver named (by default indi_lx200generic, indi_lx200classic, indi_lx200basic,
indi_lx200autostar, indi_lx200gps). Each driver in turn is switched to TCP, connected,
timed from the connect request to the first coordinates it reports (it reads them
once it has asked everything it asks at the start), and disconnected again. Prints one
line per driver: the seconds, and the driver's complaints (its "Failed ..." and error
messages); -v prints every property change on the way. A query the
endpoint leaves unanswered costs a driver its read timeout, so the figures show which
ones are missing. indiserver listens on every interface: the whole run is in a private
network namespace (unshare -n) with a fresh HOME.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
VERBOSE = "-v" in sys.argv
ARGV = sys.argv[1:]
args = [a for a in ARGV if a != "-v"]
sys.argv = sys.argv[:3]  # spine reads the program and data directory from the command line
import indi_stream  # noqa: E402
import spine  # noqa: E402
from spine import Session, window  # noqa: E402

DRIVERS = args[2:] or ["indi_lx200generic", "indi_lx200classic", "indi_lx200basic", "indi_lx200autostar",
                       "indi_lx200gps"]
INDI_PORT = "7624"
LISTEN = "127.0.0.1:4030"


def run(base):
    work = spine.fresh_copy(base, "connect")
    mount = spine.Mount(work)
    s = Session(work, "connect", args=("--lx200-listen", LISTEN))
    server = None
    try:
        s.start()
        spine.enter_main_menu(s, mount)
        s.keys("n")
        s.wait_for("the Network & Orbits menu", lambda sc: window(sc, 6).startswith("1  Serve a planetarium"))
        s.keys("1")
        s.wait_for("the run listening", lambda sc: window(sc, 4).startswith("Listening on"))
        log_path = os.path.join(base, "indiserver.log")
        with open(log_path, "w") as log:
            server = subprocess.Popen(["indiserver", "-v", "-p", INDI_PORT, *DRIVERS], stdout=log,
                                      stderr=subprocess.STDOUT)
        time.sleep(1)
        client = indi_stream.IndiClient(INDI_PORT)
        found = indi_stream.devices(client)
        print(f"{len(found)} devices of {len(DRIVERS)} drivers", flush=True)
        for device in found:
            seconds, complaints = indi_stream.connect(client, device, "127.0.0.1", 4030, verbose=VERBOSE)
            indi_stream.disconnect(client, device)
            shown = "never" if seconds is None else f"{seconds:6.2f} s"
            print(f"{device:16s} {shown}  {'; '.join(sorted(set(complaints)))}", flush=True)
        s.keys("q")
    finally:
        if server is not None:
            server.kill()
            server.wait()
        s.close()


def main():
    if os.environ.get("ALTAZ_BENCH_NETNS") != "1":
        env = dict(os.environ, ALTAZ_BENCH_NETNS="1")
        unshare = ["unshare", "-n"] if os.geteuid() == 0 else ["unshare", "-rn"]
        return subprocess.run([*unshare, sys.executable, os.path.abspath(__file__), *ARGV], env=env).returncode
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    for tool in ("tmux", "indiserver", "indi_getprop", "indi_setprop", *DRIVERS):
        if shutil.which(tool) is None:
            print(f"lx200_connect: {tool} is not installed")
            return 1
    with tempfile.TemporaryDirectory(prefix="altaz-bench-", ignore_cleanup_errors=True) as base:
        os.environ["HOME"] = os.path.join(base, "home")
        os.mkdir(os.environ["HOME"])
        run(base)
    return 0


if __name__ == "__main__":
    sys.exit(main())
