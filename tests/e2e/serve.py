#!/usr/bin/env python3
"""End to end: altaz --serve, the mount as a headless service on the simulated mount.

Usage: serve.py PATH-TO-ALTAZ DATA-DIR

Like planetarium.py, it runs in a private network namespace (indiserver listens on every
interface). The program runs with stdin /dev/null, stderr to a file and a NOTIFY_SOCKET of
the test's own (a datagram socket, as systemd's). It says READY=1 once both endpoints
listen and feeds the watchdog WATCHDOG_USEC asks for; indi_lx200basic's goto is slewed and
tracked; the real rotctl's P takes the mount over from the LX200 tracking, its p answered
while the mount slews; SIGTERM gives STOPPING=1, status 0, the windings off and
POSITION.DAT equal to the steps the port log shows. A second start under JOURNAL_STREAM,
with a move marker left beside POSITION.DAT and the rotator's address already taken,
tells the doubtful position and the address with the journal's priority prefixes and ends
with status 1 before READY=1.
"""
import math
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import planetarium  # noqa: E402  (its INDI helpers and namespace; reads the same command line)
import spine  # noqa: E402
from spine import Failure, Mount, check, data_lines, decode_steps, leading_number, port_log, wait_until  # noqa: E402

LX200 = "127.0.0.1:4030"
ROTATOR = "127.0.0.1:4533"
WATCHDOG_USEC = 300_000


class Notifications:
    """The service manager's end of NOTIFY_SOCKET: every datagram's assignments, in order.

    A thread reads them as they come, as systemd does: a sender whose datagrams are not
    read blocks once the socket's queue is full."""

    def __init__(self, path):
        self.path = path
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(path)
        self.sock.settimeout(0.1)
        self.seen = []
        self.lock = threading.Lock()
        self.open = True
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        while self.open:
            try:
                data = self.sock.recv(4096)
            except (socket.timeout, OSError):
                continue
            with self.lock:
                self.seen.extend(data.decode().split("\n"))

    def take(self):
        with self.lock:
            return list(self.seen)

    def has(self, assignment):
        return assignment in self.take()

    def close(self):
        self.open = False
        self.reader.join()
        self.sock.close()


class Service:
    def __init__(self, work, args, env=None):
        self.work = work
        self.err_path = os.path.join(work, "serve.err")
        self.err = open(self.err_path, "w")
        self.proc = subprocess.Popen([spine.ALTAZ, "--simulate", "--port-log", "port.log", *args], cwd=work,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.err,
                                     env=env or os.environ)

    def lines(self):
        with open(self.err_path) as f:
            return f.read().splitlines()

    def told(self, pattern):
        return any(re.search(pattern, line) for line in self.lines())

    def wait_told(self, what, pattern, timeout=spine.WAIT_S):
        try:
            wait_until(what, lambda: self.told(pattern), timeout=timeout)
        except Failure:
            raise Failure(f"{what}: nothing on stderr matched {pattern!r}; stderr:\n" + "\n".join(self.lines()))

    def end(self, timeout=spine.WAIT_S):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Failure("the service did not end; stderr:\n" + "\n".join(self.lines()))

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.err.close()


def rotctl(*command):
    r = subprocess.run(["rotctl", "-m", "2", "-r", ROTATOR, *command], capture_output=True, text=True,
                       timeout=spine.WAIT_S)
    check(r.returncode == 0, f"rotctl {' '.join(command)}: {r.stderr.strip()}")
    return r.stdout.split()


def case_serve(work, base):
    mount = Mount(work)
    notify = Notifications(os.path.join(base, "notify.sock"))
    env = dict(os.environ, NOTIFY_SOCKET=notify.path, WATCHDOG_USEC=str(WATCHDOG_USEC))
    env.pop("JOURNAL_STREAM", None)
    s = Service(work, ("--serve", "--lx200-listen", LX200, "--rotator-listen", ROTATOR), env)
    server = None
    try:
        wait_until("READY=1", lambda: notify.has("READY=1"))
        check(s.told(r"^altaz: Listening for LX200 clients on 127\.0\.0\.1:4030$") and
              s.told(r"^altaz: Listening for rotator \(rotctld protocol\) clients on 127\.0\.0\.1:4533$"),
              "no listening lines before READY=1:\n" + "\n".join(s.lines()))
        wait_until("the watchdog fed while idle", lambda: notify.take().count("WATCHDOG=1") >= 2, timeout=3)

        with open(os.path.join(work, "indiserver.log"), "w") as log:
            server = subprocess.Popen(["indiserver", "-p", planetarium.INDI_PORT, "indi_lx200basic"], stdout=log,
                                      stderr=subprocess.STDOUT)
        wait_until("the driver's connection property",
                   lambda: "CONNECTION_TCP" in planetarium.indi_get("CONNECTION_MODE.*"))
        planetarium.indi_set("CONNECTION_MODE.CONNECTION_TCP=On", "DEVICE_ADDRESS.ADDRESS;PORT=127.0.0.1;4030",
                             "CONNECTION.CONNECT=On")
        try:
            wait_until("the driver connected",
                       lambda: planetarium.indi_get("CONNECTION.CONNECT").get("CONNECT") == "On")
        except Failure as e:
            with open(os.path.join(work, "indiserver.log")) as f:
                props = subprocess.run(["indi_getprop", "-p", planetarium.INDI_PORT, "-t", "2"], capture_output=True, text=True).stdout
                raise Failure(f"{e}; stderr:\n" + "\n".join(s.lines()) + "\nindiserver:\n" + f.read()[:500] + props)
        s.wait_told("the client's connect", r"^altaz: LX200 client 127\.0\.0\.1:\d+ connected$")
        wait_until("INDI to read a position", lambda: all(math.isfinite(x) for x in planetarium.coords()))
        ra0, dec0 = planetarium.coords()

        # A goto five degrees up the sky: slewed, then tracked.
        target = (ra0, dec0 - 5)
        planetarium.goto(*target)
        s.wait_told("the goto told", r"^altaz: LX200 127\.0\.0\.1:\d+: Goto RA ")

        def arrived():
            ra, dec = planetarium.coords()
            return (planetarium.state() == "Ok" and planetarium.ra_diff_s(ra, target[0]) <= 3 and
                    abs(dec - target[1]) * 3600 <= 20)

        wait_until("the goto to complete", arrived, timeout=30)
        s.wait_told("tracking", r"Slew ended on the target; tracking")
        wait_until("the status", lambda: "STATUS=LX200: tracking" in notify.take())

        # The rotator takes over: a position four degrees off, slewed to; p answers on the way.
        az_now, el_now = (float(x) for x in rotctl("p"))
        want = ((az_now + 4) % 360, el_now - 4)
        rotctl("P", f"{want[0]:.2f}", f"{want[1]:.2f}")
        s.wait_told("the rotator's P told", r"^altaz: Rotator 127\.0\.0\.1:\d+: P ")
        answers = []
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            az, el = (float(x) for x in rotctl("p"))
            answers.append((az, el))
            if abs(az - want[0]) < 0.05 and abs(el - want[1]) < 0.05:
                break
        check(abs(answers[-1][0] - want[0]) < 0.05 and abs(answers[-1][1] - want[1]) < 0.05,
              f"the rotator's position {answers[-1]} is not {want}")
        check(len(set(answers)) >= 2, f"p never answered while the mount moved: {answers}")
        # The planetarium's client sees the mount where the rotator's sent it.
        def moved_off():
            ra, dec = planetarium.coords()
            return planetarium.ra_diff_s(ra, target[0]) / 240 + abs(dec - target[1]) >= 1

        wait_until("INDI to see the rotator's move", moved_off)
        # It holds there: the LX200 tracking is over.
        time.sleep(1.5)
        az, el = (float(x) for x in rotctl("p"))
        check(abs(az - want[0]) < 0.05 and abs(el - want[1]) < 0.05, f"the mount went on from {want} to {az}/{el}")
        s.wait_told("the rest's save", r"^altaz: Saved POSITION\.DAT: ")

        s.proc.terminate()
        status = s.end()
        check(status == 0, f"exit status {status}; stderr:\n" + "\n".join(s.lines()))
        wait_until("STOPPING=1", lambda: notify.has("STOPPING=1"), timeout=2)
        check(s.told(r"^altaz: Stopping: asked to stop \(SIGTERM\)$") and s.told(r"^altaz: Ended$"),
              "no stop lines:\n" + "\n".join(s.lines()))
        log = port_log(work)
        check(log and log[-1] == mount.idle, "the windings were not left off")
        steps, faults = decode_steps(mount, log)
        check(not faults, "lost steps: " + "; ".join(faults))
        saved = data_lines(work, "POSITION.DAT")
        alt = mount.alt + steps[0] * mount.alt_step
        az = mount.az + steps[1] * mount.az_step
        check(abs(leading_number(saved[0]) - alt) < 1e-6 and abs(leading_number(saved[1]) - az) < 1e-6,
              f"POSITION.DAT {saved[:2]} is not the {steps} steps from {mount.alt}/{mount.az}")
        check(not os.path.exists(os.path.join(work, "POSITION.MOV")), "the move marker was left")
    finally:
        if server is not None:
            server.kill()
            server.wait()
        s.close()
        notify.close()


def case_journal_and_busy_address(work, base):
    # A stop in the middle of a move last time, and another program on the rotator's port.
    with open(os.path.join(work, "POSITION.MOV"), "w") as f:
        f.write("The mount began to move from the position in POSITION.DAT.\r\n")
    holder = socket.socket()
    holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    holder.bind(("127.0.0.1", 4533))
    holder.listen()
    notify = Notifications(os.path.join(base, "notify2.sock"))
    err_path = os.path.join(work, "serve.err")
    open(err_path, "w").close()
    st = os.stat(err_path)
    env = dict(os.environ, NOTIFY_SOCKET=notify.path, JOURNAL_STREAM=f"{st.st_dev}:{st.st_ino}")
    s = Service(work, ("--serve", "--rotator-listen", ROTATOR), env)
    try:
        status = s.end()
        lines = s.lines()
        check(status == 1, f"exit status {status}; stderr:\n" + "\n".join(lines))
        check(not notify.has("READY=1"), "READY=1 with the address taken")
        check(all(re.match(r"<[0-7]>", line) for line in lines), "a line without its priority:\n" + "\n".join(lines))
        check("<3>Cannot listen on 127.0.0.1:4533 : Address already in use" in lines,
              "no refusal of the address:\n" + "\n".join(lines))
        check(any(line.startswith("<4>The program stopped while the mount was moving:") for line in lines),
              "no doubtful position:\n" + "\n".join(lines))
        check(port_log(work)[-1] == Mount(work).idle, "the windings were not left off")
    finally:
        s.close()
        holder.close()
        notify.close()


def main():
    for tool in ("indiserver", "indi_setprop", "indi_getprop", "indi_lx200basic", "ip", "unshare", "rotctl"):
        if shutil.which(tool) is None:
            print(f"serve: {tool} is not installed (scripts/deps installs it)")
            return 1
    outer = planetarium.in_private_network("serve")
    if outer is not None:
        return outer
    with tempfile.TemporaryDirectory(prefix="altaz-e2e-", ignore_cleanup_errors=True) as base:
        os.environ["HOME"] = os.path.join(base, "home")
        os.mkdir(os.environ["HOME"])
        try:
            case_serve(spine.fresh_copy(base, "serve"), base)
            case_journal_and_busy_address(spine.fresh_copy(base, "journal"), base)
            print("serve: ok")
            return 0
        except Failure as e:
            print(f"serve: FAILED: {e}")
            return 1


if __name__ == "__main__":
    sys.exit(main())
