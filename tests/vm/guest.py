"""The throw-away VM of the real-port tests: Debian's own kernel with its printer-port
(and GPIO) drivers, booted under QEMU's software emulator with a small initramfs that
holds altaz, its libraries and a data folder; and a screen driver that types at the
program through the VM's serial line (or a pseudo-terminal on the host) and reads what
it draws with pyte.
"""
import base64
import fcntl
import lzma
import os
import re
import select
import signal
import stat
import struct
import subprocess
import termios
import time

import pyte

ROWS, COLUMNS = 25, 80
BOOT_TIMEOUT_S = 60.0   # from QEMU's start to the guest's power-off, the whole case included
WAIT_S = 20.0           # the longest one screen may take to show under the emulator


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---------------------------------------------------------------------------- kernel

def extract_vmlinux(vmlinuz, out):
    """The uncompressed kernel inside a bzImage (QEMU boots it straight through its PVH
    entry, about twice as fast as through the BIOS)."""
    if os.path.exists(out):
        return out
    data = open(vmlinuz, "rb").read()
    start = data.find(b"\xfd7zXZ\x00")
    check(start >= 0, f"{vmlinuz}: no xz-compressed kernel inside")
    kernel = lzma.LZMADecompressor().decompress(data[start:])
    check(kernel[:4] == b"\x7fELF", f"{vmlinuz}: the unpacked kernel is no ELF file")
    with open(out + ".tmp", "wb") as f:
        f.write(kernel)
    os.replace(out + ".tmp", out)
    return out


# ---------------------------------------------------------------------------- initramfs

class Initramfs:
    """An uncompressed cpio archive (newc) built from a list of entries."""

    def __init__(self):
        self.entries = {}  # path -> (mode, data)

    def directory(self, path):
        parts = path.strip("/").split("/")
        for i in range(1, len(parts) + 1):
            self.entries.setdefault("/".join(parts[:i]), (stat.S_IFDIR | 0o755, b""))

    def file(self, path, data, mode=0o644):
        path = path.strip("/")
        if "/" in path:
            self.directory(os.path.dirname(path))
        self.entries[path] = (stat.S_IFREG | mode, data)

    def copy(self, host_path, guest_path=None, mode=None):
        data = open(host_path, "rb").read()
        self.file(guest_path or host_path, data, mode if mode is not None else os.stat(host_path).st_mode & 0o777)

    def symlink(self, path, target):
        path = path.strip("/")
        self.directory(os.path.dirname(path))
        self.entries[path] = (stat.S_IFLNK | 0o777, target.encode())

    def libraries_of(self, program):
        """The shared libraries ldd names for a program, at the paths it names them by."""
        out = subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout
        for path in re.findall(r"(/\S+)\s+\(0x", out):
            self.copy(os.path.realpath(path), path, 0o755)

    def write(self, out):
        def header(ino, mode, size, name):
            fields = [ino, mode, 0, 0, 1, 0, size, 0, 0, 0, 0, len(name) + 1, 0]
            return b"070701" + b"".join(b"%08X" % f for f in fields) + name + b"\0"

        def pad(n):
            return b"\0" * ((4 - n % 4) % 4)

        blob = bytearray()
        for ino, path in enumerate(sorted(self.entries), start=1):
            mode, data = self.entries[path]
            h = header(ino, mode, len(data), path.encode())
            blob += h + pad(len(h)) + data + pad(len(data))
        h = header(0, 0, 0, b"TRAILER!!!")
        blob += h + pad(len(h))
        with open(out, "wb") as f:
            f.write(blob)
        return out


# ---------------------------------------------------------------------------- screens

class Screen:
    """A terminal of 80x25 read through pyte from the bytes the program draws."""

    def __init__(self):
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = bytearray()

    def feed(self, data):
        self.raw += data
        self.stream.feed(data)

    def rows(self):
        return [row.ljust(COLUMNS) for row in self.screen.display]

    def dump(self):
        return "\n".join(r.rstrip() for r in self.rows())


def window(rows, row, left=3, right=53):
    return rows[row - 1][left - 1:right].rstrip()


def panel(rows, row):
    return window(rows, row, 58, 78)


class Terminal:
    """Keys in, screen out, over a file descriptor pair; `pump` reads what is waiting."""

    def __init__(self, read_fd, write_fd, name):
        self.read_fd, self.write_fd, self.name = read_fd, write_fd, name
        self.view = Screen()
        self.closed = False
        os.set_blocking(read_fd, False)

    def pump(self, timeout):
        if self.closed:
            time.sleep(timeout)
            return
        ready, _, _ = select.select([self.read_fd], [], [], timeout)
        if not ready:
            return
        try:
            data = os.read(self.read_fd, 65536)
        except OSError:  # a pty whose other end has gone
            data = b""
        if not data:
            self.closed = True
            return
        self.view.feed(data)

    def send(self, *keys):
        for key in keys:
            os.write(self.write_fd, key.encode() if isinstance(key, str) else key)
            # One key at a time, as a typist does: a key and the next one in a single read
            # would come to the program as one escape sequence.
            self.settle(0.05)

    def settle(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.pump(max(0.0, end - time.monotonic()))

    def wait_for(self, what, predicate, timeout=WAIT_S):
        deadline = time.monotonic() + timeout
        while True:
            rows = self.view.rows()
            if predicate(rows):
                return rows
            if time.monotonic() > deadline:
                raise Failure(f"{self.name}: waited {timeout:.0f} s for {what}; the screen:\n{self.view.dump()}")
            self.pump(0.05)

    def wait_raw(self, pattern, timeout=WAIT_S):
        """A match of a regular expression (bytes) in everything read so far."""
        deadline = time.monotonic() + timeout
        while True:
            m = re.search(pattern, bytes(self.view.raw))
            if m:
                return m
            if time.monotonic() > deadline or self.closed:
                tail = bytes(self.view.raw[-600:]).decode("latin-1")
                raise Failure(f"{self.name}: waited for {pattern!r}; the last output:\n{tail}")
            self.pump(0.05)


UP, DOWN, LEFT, RIGHT = "\x1bOA", "\x1bOB", "\x1bOD", "\x1bOC"  # xterm's keypad-mode arrows
ENTER, ESCAPE = "\r", "\x1b"


# ---------------------------------------------------------------------------- the program on the host

class HostRun:
    """altaz on a pseudo-terminal of 80x25 on the host (for the simulated mount's run)."""

    def __init__(self, altaz, work, args):
        self.work = work
        pid, fd = os.forkpty()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
                os.chdir(work)
                err = os.open("stderr.txt", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
                os.dup2(err, 2)
                env = {"PATH": "/usr/bin:/bin", "TERM": "xterm", "LANG": "C.UTF-8", "HOME": work}
                os.execve(altaz, [altaz, *args], env)
            finally:
                os._exit(127)
        self.pid = pid
        self.term = Terminal(fd, fd, "host")

    def status(self, timeout=WAIT_S):
        deadline = time.monotonic() + timeout
        while True:
            self.term.pump(0.05)
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                return os.waitstatus_to_exitcode(status)
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                raise Failure(f"host: the program did not end within {timeout:.0f} s; the screen:\n"
                              f"{self.term.view.dump()}")

    def stderr(self):
        return open(os.path.join(self.work, "stderr.txt"), errors="replace").read()


# ---------------------------------------------------------------------------- the program in the VM

class VmRun:
    """One boot of the VM running one case of the guest's init; `finish` waits for the
    power-off and collects the files the guest printed on the serial line."""

    def __init__(self, qemu_args, work, name):
        self.work, self.name = work, name
        os.makedirs(work, exist_ok=True)
        self.trace = os.path.join(work, "trace.log")
        if os.path.exists(self.trace):
            os.remove(self.trace)
        self.started = time.monotonic()
        self.proc = subprocess.Popen(qemu_args + ["-D", self.trace], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=open(os.path.join(work, "qemu.err"), "wb"),
                                     start_new_session=True)
        self.term = Terminal(self.proc.stdout.fileno(), self.proc.stdin.fileno(), name)
        self.term.wait_for = self._bounded(self.term.wait_for)

    def _bounded(self, wait):
        def bounded(what, predicate, timeout=WAIT_S):
            left = BOOT_TIMEOUT_S - (time.monotonic() - self.started)
            return wait(what, predicate, max(1.0, min(timeout, left)))
        return bounded

    def kill(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()

    def finish(self):
        """(exit status, {name: bytes}) of the program run, after the guest powered off;
        the status is None where the guest told none."""
        try:
            left = BOOT_TIMEOUT_S - (time.monotonic() - self.started)
            self.term.wait_raw(rb"@@POWEROFF", timeout=max(1.0, left))
            deadline = time.monotonic() + 10
            while self.proc.poll() is None and time.monotonic() < deadline:
                self.term.pump(0.05)
            check(self.proc.poll() is not None, f"{self.name}: the guest did not power off")
        except Failure as e:
            self.kill()
            raise Failure(f"{self.name}: the VM did not finish within {BOOT_TIMEOUT_S:.0f} s ({e})")
        raw = bytes(self.term.view.raw).replace(b"\r\n", b"\n")
        status = re.search(rb"@@STATUS (\d+)", raw)
        files = {}
        for m in re.finditer(rb"@@BEGIN (\S+)\n(.*?)@@END\n", raw, re.S):
            files[m.group(1).decode()] = base64.b64decode(m.group(2))
        if self.name.startswith("gpio"):
            check(b"@@NOSIM" not in raw, f"{self.name}: the gpio-sim chip could not be made in the guest")
        return (int(status.group(1)) if status else None), files


TRACE_LINE = re.compile(r"parallel_ioport_(write|read)\b.*?addr 0x([0-9a-fA-F]+) val 0x([0-9a-fA-F]+)")


def read_trace(path):
    """The port's register writes and reads, [(addr, value)] each, from a trace file."""
    writes, reads = [], []
    with open(path, errors="replace") as f:
        for line in f:
            m = TRACE_LINE.search(line)
            if m:
                (writes if m.group(1) == "write" else reads).append((int(m.group(2), 16), int(m.group(3), 16)))
    return writes, reads


def qemu_command(vmlinux, initrd, append, with_port, trace=True):
    args = ["qemu-system-x86_64", "-accel", "tcg", "-M", "pc", "-cpu", "max", "-m", "512", "-nodefaults",
            "-display", "none", "-no-reboot", "-monitor", "none", "-serial", "stdio",
            "-kernel", vmlinux, "-initrd", initrd,
            "-append", "console=ttyS0 loglevel=1 " + append]
    if trace:
        args += ["-trace", "parallel_ioport_write", "-trace", "parallel_ioport_read", "-msg", "timestamp=on"]
    if with_port:
        args += ["-chardev", "null,id=lpt0", "-device", "isa-parallel,chardev=lpt0,iobase=0x378,irq=7"]
    return args
