#!/usr/bin/env python3
"""The real printer-port path on a real kernel: altaz (no --simulate) in a VM on Debian's
parport_pc and ppdev, its console on the VM's serial line, every register write of the
emulated port recorded by QEMU's trace and decoded as the simulated mount decodes its
port log. Run by scripts/vm-test, which fetches the kernel and the packages.

Cases (one boot each, run side by side):
  slew    start-up finds LPT1, 0 energises, Pointing & Tracking 3 slews a few hundred
          steps on each axis, Q: the bytes equal the simulated mount's for the same
          slew, no step lost, the steps counted (POSITION.DAT) are the steps made, the
          control register's low four bits are back
  track   a tracking run of a few seconds on the current position: the same counts
  noport  no port in the machine: the program says where it looked
  held    another program holds the port: "could not be claimed", nothing written

and with --gpio on the eight lines of a gpio-sim chip (every line set recorded by the
kernel's gpio_value trace event, each bulk set as eight events in the lines' order):
  gpioslew   the same slew: the same bytes as the simulated mount's, one bulk set each
  gpiotrack  the same tracking run and counts
  gpiolost   the chip removed after some steps of a tracking run: the run ends, the
             position saved with the steps the lines made
  gpiobad    a missing chip, an offset the chip lacks, seven offsets, a line another
             program holds: exit status 2, the chip and line named, nothing drawn or set

and altaz --serve, with no terminal, once on each:
  serve, gpioserve  a rotator client (busybox nc in the guest) asks for the slew's
             position, then SIGTERM: status 0, the steps counted are the steps made, the
             windings off (and the control register back on the printer port)
  gpioservelost  the chip removed during a client's slew: the service ends by itself
             with status 1, saying why and where the mount stopped, the position saved
"""
import argparse
import concurrent.futures
import gzip
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guest import (ENTER, ESCAPE, Failure, HostRun, Initramfs, VmRun, check, panel,  # noqa: E402
                   qemu_command, read_trace, window)

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The drive of the VM's mount: plain outputs, fine steps (0.0005 degree) so that a
# tracking run of seconds makes dozens of them; altitude up and azimuth clockwise +1.
SETUP = ("Greenwich\r\n0\r\n0.000000\r\n51.477800\r\n0\r\n0\r\n0\r\n10.0000\r\n"
         " 5.0000000000E-04\r\n 5.0000000000E-04\r\n10\r\n12\r\n20\r\n25\r\n1\r\n1\r\n"
         "20\r\n20\r\n4\r\n4\r\n 5.0000000000E-01\r\n 4.0000000000E-01\r\n 8.0000000000E-01\r\n5\r\n")
START_ALT, START_AZ, START_PHASES = 30.0, 180.0, (3, 6)
POSITION = f" 3.0000000000E+01\r\n 1.8000000000E+02\r\n{START_PHASES[0]}\r\n{START_PHASES[1]}\r\n"
STEP = 0.0005
SLEW_TO = ("30.15", "179.80")   # 300 altitude steps up, 400 azimuth steps back
TRACK_SECONDS = 4

PLAIN_PHASES = [0x9, 0x8, 0xA, 0x2, 0x6, 0x4, 0x5, 0x1]
IDLE = 0x00
TEST_BYTE = 0xAA
MARKER = [0x5A, 0xA5, 0x3C, 0xC3]  # port_tool mark, just before the program starts
DATA, CONTROL = 0x00, 0x02

POINTING_TITLE = "    Pointing & Tracking Menu"

GPIO_CHIP = "altaz-sim"                        # the gpio-sim bank's label in the guest
GPIO_OFFSETS = [3, 2, 1, 0, 15, 14, 13, 12]    # lines for D0..D7, in no simple order
GPIO_ARGS = f"--gpio+{GPIO_CHIP}:" + ",".join(map(str, GPIO_OFFSETS))

INIT = r"""#!/bin/sh
/bin/busybox --install -s /bin
export PATH=/bin:/usr/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
for m in $(cat /lib/modules/order); do insmod /lib/modules/$m.ko 2>/dev/null; done
name=$(sed -n 's/.*altaz\.case=\([a-z]*\).*/\1/p' /proc/cmdline)
args=$(sed -n 's/.*altaz\.args=\([^ ]*\).*/\1/p' /proc/cmdline | tr + ' ')
stty -F /dev/ttyS0 rows 25 cols 80
cd /data
export TERM=xterm TERMINFO=/usr/share/terminfo LANG=C.UTF-8 HOME=/data
if [ -e /dev/parport0 ]; then port_tool mark /dev/parport0; fi
if [ "$name" = held ]; then port_tool hold /dev/parport0 & sleep 0.5; fi
case $name in gpio*|bench)
  mount -t configfs configfs /sys/kernel/config
  sim=/sys/kernel/config/gpio-sim/altaz
  mkdir $sim $sim/bank0 && echo 16 > $sim/bank0/num_lines && echo altaz-sim > $sim/bank0/label &&
    echo 1 > $sim/live || echo "@@NOSIM"
  if [ "$name" != bench ]; then
    mount -t tracefs tracefs /sys/kernel/tracing
    echo 4096 > /sys/kernel/tracing/buffer_size_kb
    echo 1 > /sys/kernel/tracing/events/gpio/gpio_value/enable
  fi
  for c in /sys/class/gpio/gpiochip*; do echo "@@CHIP $(cat $c/label) $(cat $c/base)"; done ;;
esac
if [ "$name" = gpiolost ] || [ "$name" = gpioservelost ]; then
  # The chip goes once the run has made some twenty steps (eight events a step).
  (n=0; while [ $(grep -c " set " /sys/kernel/tracing/trace) -lt 200 ] && [ $n -lt 150 ]; do
     sleep 0.2; n=$((n + 1)); done
   echo 0 > $sim/live; echo "@@LOST") &
fi
if [ "$name" = bench ]; then
  for a in ppdev "gpio altaz-sim:3,2,1,0,15,14,13,12"; do echo "@@BENCH $(port_write $a 2>&1)"; done
  step_timing 1000 --gpio altaz-sim:3,2,1,0,15,14,13,12 2>&1 | sed 's/^/@@BENCH /' 
elif [ "$name" = serve ] || [ "$name" = gpioserve ] || [ "$name" = gpioservelost ]; then
  ip link set lo up
  echo "@@RUN $name"
  altaz $args </dev/null >/tmp/stdout 2>/tmp/stderr &
  pid=$!
  n=0; until grep -q "Listening for rotator" /tmp/stderr || [ $n -ge 150 ]; do sleep 0.1; n=$((n + 1)); done
  printf 'P %s %s\nq\n' $(sed -n 's/.*altaz\.to=\([^ ]*\).*/\1/p' /proc/cmdline | tr + ' ') | timeout 5 nc 127.0.0.1 4533 >/tmp/answer
  # The slew's end saves the position; then the service is stopped.
  n=0; until grep -q "Saved POSITION.DAT" /tmp/stderr || [ $n -ge 300 ]; do sleep 0.1; n=$((n + 1)); done
  [ "$name" = gpioservelost ] || kill -TERM $pid
  wait $pid
  echo "@@STATUS $?"
  for f in POSITION.DAT /tmp/stderr /tmp/answer /tmp/stdout; do echo "@@BEGIN ${f##*/}"; base64 $f; echo "@@END"; done
elif [ "$name" = gpiobad ]; then
  port_tool hold-line altaz-sim 14 &
  sleep 0.3
  n=0
  for a in nochip:0,1,2,3,4,5,6,7 altaz-sim:0,1,2,3,4,5,6,16 altaz-sim:0,1,2,3,4,5,6 altaz-sim:3,2,1,0,15,14,13,12; do
    n=$((n + 1))
    altaz --gpio $a </dev/ttyS0 >/tmp/out$n 2>/tmp/err$n
    echo "@@BAD $n $?"
    echo "@@BEGIN out$n"; base64 /tmp/out$n; echo "@@END"
    echo "@@BEGIN err$n"; base64 /tmp/err$n; echo "@@END"
  done
else
  echo "@@RUN $name"
  setsid -c altaz $args </dev/ttyS0 >/dev/ttyS0 2>/tmp/stderr
  echo "@@STATUS $?"
  for f in POSITION.DAT /tmp/stderr; do echo "@@BEGIN ${f##*/}"; base64 $f; echo "@@END"; done
fi
case $name in gpio*)
  echo 0 > /sys/kernel/tracing/tracing_on
  echo "@@BEGIN trace.gz"; gzip -c /sys/kernel/tracing/trace | base64; echo "@@END" ;;
esac
echo "@@POWEROFF"
poweroff -f
"""


# ---------------------------------------------------------------------------- files

def data_folder(path):
    os.makedirs(path, exist_ok=True)
    for name in ("MULTIPLE.OBJ", "OCLUSTER.OBJ", "GCLUSTER.OBJ", "BRIGHT.OBJ", "NEBULAE.OBJ", "GALAXIES.OBJ",
                 "MISC.OBJ", "PLACES.DAT"):
        shutil.copy(os.path.join(REPO, "data", name), path)
    with open(os.path.join(path, "SETUP.DAT"), "w", newline="") as f:
        f.write(SETUP)
    with open(os.path.join(path, "POSITION.DAT"), "w", newline="") as f:
        f.write(POSITION)
    return path


def build_initramfs(out, altaz, port_tool, busybox, modules, data, bench=None):
    fs = Initramfs()
    fs.file("init", INIT.encode(), 0o755)
    fs.copy(busybox, "bin/busybox", 0o755)
    fs.symlink("bin/sh", "busybox")
    for d in ("proc", "sys", "dev", "tmp"):
        fs.directory(d)
    order = []
    for path in modules:
        name = os.path.basename(path)[:-3]
        fs.copy(path, f"lib/modules/{name}.ko")
        order.append(name)
    fs.file("lib/modules/order", ("\n".join(order) + "\n").encode())
    benches = (bench, os.path.join(os.path.dirname(bench), "step_timing")) if bench else ()
    for program in (altaz, port_tool) + benches:
        fs.copy(program, "usr/bin/" + os.path.basename(program), 0o755)
        fs.libraries_of(program)
    fs.copy("/lib/terminfo/x/xterm", "usr/share/terminfo/x/xterm")
    for entry in os.listdir("/usr/lib/locale/C.utf8"):
        src = os.path.join("/usr/lib/locale/C.utf8", entry)
        if os.path.isfile(src):
            fs.copy(src, "usr/lib/locale/C.utf8/" + entry)
    for entry in os.listdir(data):
        fs.copy(os.path.join(data, entry), "data/" + entry, 0o644)
    return fs.write(out)


# ---------------------------------------------------------------------------- decoding

def program_writes(writes):
    """The register writes after the guest's start-of-run marker."""
    data_at = [i for i, (addr, _) in enumerate(writes) if addr == DATA]
    values = [writes[i][1] for i in data_at]
    for k in range(len(values) - len(MARKER), -1, -1):
        if values[k:k + len(MARKER)] == MARKER:
            return writes[data_at[k + len(MARKER) - 1] + 1:]
    raise Failure("the trace holds no start-of-run marker: the guest's port_tool never reached the port")


def decode(data_bytes):
    """Half-steps (altitude, azimuth), the faults and the phases the rotors end in, by the
    simulated mount's rules: the search's test byte is not decoded; from the first idle
    byte on, every energised nibble must be a phase and a neighbour of the phase the
    rotor holds (at first the saved phases)."""
    rotor = list(START_PHASES)
    steps = [0, 0]
    faults = []
    started = False
    for i, byte in enumerate(data_bytes):
        if not started:
            started = byte == IDLE
            continue
        for axis, nibble in enumerate((byte >> 4, byte & 0xF)):  # altitude on the high half
            if nibble == 0:
                continue
            if nibble not in PLAIN_PHASES:
                faults.append(f"write {i}: {byte:02X} is no phase pattern")
                continue
            phase = PLAIN_PHASES.index(nibble) + 1
            diff = (phase - rotor[axis]) % 8
            if diff == 1:
                steps[axis] += 1
            elif diff == 7:
                steps[axis] -= 1
            elif diff:
                faults.append(f"write {i}: {byte:02X} jumps axis {axis} from phase {rotor[axis]} to {phase}")
            rotor[axis] = phase
    check(started, "the port never got the idle byte")
    return steps, faults, rotor


def leading_number(line):
    return float(line.split()[0])


def check_counts(name, position_file, data_bytes, at_least):
    """The steps the port received are the ones the program counted, none lost."""
    steps, faults, rotor = decode(data_bytes)
    check(not faults, f"{name}: lost steps: " + "; ".join(faults[:5]))
    lines = position_file.decode("latin-1").split("\r\n")
    alt, az, phases = leading_number(lines[0]), leading_number(lines[1]), (int(lines[2]), int(lines[3]))
    check(list(phases) == rotor, f"{name}: POSITION.DAT holds phases {phases}, the motors stand in {rotor}")
    for axis, (start, end) in enumerate(((START_ALT, alt), (START_AZ, az))):
        moved = steps[axis] * STEP
        check(abs(start + moved - end) <= STEP / 2 + 1e-9,
              f"{name}: axis {axis} made {steps[axis]} steps ({moved:+.4f} degrees from {start}), "
              f"POSITION.DAT says {end}")
    check(max(abs(s) for s in steps) >= at_least, f"{name}: only {steps} steps made")
    return steps


def check_control_restored(name, writes):
    """The quit writes back the control register's low four bits as they were when the
    program read them (after its claim, before its first data write)."""
    first_data = next(i for i, (addr, _) in enumerate(writes) if addr == DATA)
    last_data = max(i for i, (addr, _) in enumerate(writes) if addr == DATA)
    before = [v for addr, v in writes[:first_data] if addr == CONTROL]
    after = [v for addr, v in writes[last_data:] if addr == CONTROL]
    check(before, f"{name}: no control register write at the program's claim")
    check(after, f"{name}: the control register was not written after the last data byte")
    check(after[-1] & 0x0F == before[-1] & 0x0F,
          f"{name}: control register left at {after[-1]:02X}, it was {before[-1]:02X} at the start")


GPIO_EVENT = re.compile(r"gpio_value: (\d+) +(set|get) (\d)")


def gpio_bytes(name, trace_gz, chips):
    """The bytes the lines carried, one per bulk set, and the bytes read back, from the
    kernel's gpio_value events. A set must name all eight lines in their order. The
    request that takes the lines as outputs logs the same eight events first."""
    base = chips.get(GPIO_CHIP)
    check(base is not None, f"{name}: the guest has no chip labelled {GPIO_CHIP}: {chips}")
    bit_of = {base + offset: bit for bit, offset in enumerate(GPIO_OFFSETS)}
    order = [base + offset for offset in GPIO_OFFSETS]
    events = {"set": [], "get": []}
    for line in gzip.decompress(trace_gz).decode(errors="replace").splitlines():
        m = GPIO_EVENT.search(line)
        if m:
            check(int(m.group(1)) in bit_of, f"{name}: an event for a line not asked for: {line.strip()}")
            events[m.group(2)].append((int(m.group(1)), int(m.group(3))))
    out = {}
    for kind, seen in events.items():
        check(len(seen) % 8 == 0, f"{name}: {len(seen)} line {kind}s, not whole bulk operations of eight")
        values = []
        for k in range(0, len(seen), 8):
            group = seen[k:k + 8]
            check([g for g, _ in group] == order, f"{name}: {kind} {k // 8} is no bulk {kind} of the eight lines "
                                                  f"in order: {[g for g, _ in group]}")
            values.append(sum(v << bit_of[g] for g, v in group))
        out[kind] = values
    sets = out["set"]
    if sets:
        # Taking the lines as outputs sets them first: all low, as the program asks.
        check(sets[0] == 0x00, f"{name}: the lines were taken as outputs at {sets[0]:02X}, not all low")
        sets = sets[1:]
    return sets, out["get"]


def chips_of(vm):
    raw = bytes(vm.term.view.raw).decode(errors="replace")
    return {m.group(1): int(m.group(2)) for m in re.finditer(r"@@CHIP (\S+) (\d+)", raw)}


# ---------------------------------------------------------------------------- key sequences

def at_startup_prompt(rows):
    return any("Press any key for Main Menu." in r for r in rows)


def at_main_menu(rows):
    return window(rows, 2) == "    Main Menu"


def search_lines(rows):
    return [window(rows, r).strip() for r in range(1, 25) if window(rows, r).strip().startswith("LPT")]


def slew_keys(term):
    rows = term.wait_for("the start-up prompt", at_startup_prompt)
    found = search_lines(rows)
    term.send("x")
    term.wait_for("the main menu", at_main_menu)
    term.send("0")
    term.wait_for("the windings on", lambda r: any(window(r, row) == "0  De-energize motor windings." for row in range(4, 20)))
    term.send("p")
    term.wait_for("the Pointing & Tracking menu", lambda r: window(r, 2) == POINTING_TITLE)
    term.send("3")
    term.wait_for("the altitude question", lambda r: window(r, 8) == "Input required Altitude position, decimals OK")
    term.send(*SLEW_TO[0], ENTER)
    term.wait_for("the azimuth question", lambda r: window(r, 11) == "(Enter to stay at present position) :")
    term.send(*SLEW_TO[1], ENTER)
    term.wait_for("the end of the slew", lambda r: window(r, 2) == POINTING_TITLE
                  and panel(r, 19) == f"Altitude = {float(SLEW_TO[0]):8.2f}\u00b0"
                  and panel(r, 20) == f"Azimuth  = {float(SLEW_TO[1]):8.2f}\u00b0")
    term.send(ESCAPE)
    term.wait_for("the main menu after the slew", at_main_menu)
    term.send("q")
    return found


def track_keys(term):
    term.wait_for("the start-up prompt", at_startup_prompt)
    term.send("x")
    term.wait_for("the main menu", at_main_menu)
    term.send("p")
    term.wait_for("the Pointing & Tracking menu", lambda r: window(r, 2) == POINTING_TITLE)
    term.send("6")
    term.wait_for("the tracking run", lambda r: window(r, 2) == "Busy tracking on current RA & DEC position.")
    term.settle(TRACK_SECONDS)
    term.send("x")
    term.wait_for("the Pointing & Tracking menu after the run", lambda r: window(r, 2) == POINTING_TITLE)
    term.send(ESCAPE)
    term.wait_for("the main menu after the run", at_main_menu)
    term.send("q")


def quit_keys(term):
    rows = term.wait_for("the start-up prompt", at_startup_prompt)
    term.send("x")
    term.wait_for("the main menu", at_main_menu)
    term.send("q")
    return rows


# ---------------------------------------------------------------------------- cases

class Rig:
    def __init__(self, args):
        self.args = args
        self.altaz = os.path.abspath(args.altaz)

    def boot(self, name, with_port=True, program_args="", trace=True, extra=""):
        append = f"altaz.case={name}" + (f" altaz.args={program_args}" if program_args else "") + extra
        return VmRun(qemu_command(self.args.vmlinux, self.args.initrd, append, with_port, trace=trace),
                     os.path.join(self.args.work, name), name)

    @staticmethod
    def drive(vm, keys):
        """The key sequence of a case; a screen that never comes ends the VM at once."""
        try:
            return keys(vm.term)
        except Failure:
            vm.kill()
            raise

    def finished(self, vm):
        status, files = vm.finish()
        writes, reads = read_trace(vm.trace)
        return status, files, program_writes(writes), reads

    def simulated_slew(self):
        work = tempfile.mkdtemp(prefix="altaz-vm-sim-", dir=self.args.work)
        data_folder(work)
        run = HostRun(self.altaz, work, ["--simulate", "--port-log", "port.log"])
        slew_keys(run.term)
        status = run.status()
        check(status == 0, f"simulated slew: exit status {status}: {run.stderr()!r}")
        with open(os.path.join(work, "port.log")) as f:
            return [int(line.split()[1], 16) for line in f if line.strip()]

    def case_slew(self, simulated):
        vm = self.boot("slew")
        found = self.drive(vm, slew_keys)
        status, files, writes, reads = self.finished(vm)
        check(found == ["LPT1 -  Port found", "LPT2 -  No port found", "LPT3 -  No port found"],
              f"slew: the port search said {found}")
        check(status == 0, f"slew: exit status {status}")
        check(files.get("stderr") == b"", f"slew: stderr says {files.get('stderr')!r}")
        check((DATA, TEST_BYTE) in reads, "slew: the search's test byte was never read back from the port")
        data = [v for addr, v in writes if addr == DATA]
        check(data[:2] == [TEST_BYTE, IDLE], f"slew: the run begins {[f'{v:02X}' for v in data[:4]]}")
        check(data[-1] == IDLE, f"slew: the last byte is {data[-1]:02X}, not the idle byte")
        check_control_restored("slew", writes)
        steps = check_counts("slew", files["POSITION.DAT"], data, 300)
        check(abs(steps[0]) >= 200 and abs(steps[1]) >= 200, f"slew: {steps} steps, want a few hundred on each axis")
        sim = simulated.result()
        if data != sim:
            at = next((i for i, (a, b) in enumerate(zip(data, sim)) if a != b), min(len(data), len(sim)))
            raise Failure(f"slew: the port got {len(data)} bytes, the simulated mount {len(sim)}; they part at "
                          f"byte {at}: port {[f'{v:02X}' for v in data[at:at + 6]]}, "
                          f"simulated {[f'{v:02X}' for v in sim[at:at + 6]]}")
        return f"slew: {steps[0]:+d}/{steps[1]:+d} steps, {len(data)} bytes equal to the simulated mount's"

    def case_track(self):
        vm = self.boot("track")
        self.drive(vm, track_keys)
        status, files, writes, _ = self.finished(vm)
        check(status == 0, f"track: exit status {status}")
        check(files.get("stderr") == b"", f"track: stderr says {files.get('stderr')!r}")
        data = [v for addr, v in writes if addr == DATA]
        check(data[-1] == IDLE, f"track: the last byte is {data[-1]:02X}, not the idle byte")
        check_control_restored("track", writes)
        steps = check_counts("track", files["POSITION.DAT"], data, 5)
        return f"track: {steps[0]:+d}/{steps[1]:+d} steps in {TRACK_SECONDS} s, none lost"

    def case_noport(self):
        vm = self.boot("noport", with_port=False)
        rows = self.drive(vm, quit_keys)
        status, files = vm.finish()
        check(any("ERROR:  NO  PRINTER  PORTS  FOUND!" in r for r in rows), "noport: no error on the screen")
        check(status == 0, f"noport: exit status {status}")
        stderr = files.get("stderr", b"").decode()
        want = "altaz: no printer port exists: looked for /dev/parport0, /dev/parport1 and /dev/parport2"
        check(want in stderr, f"noport: stderr says {stderr!r}")
        return "noport: told where it looked"

    def case_held(self):
        vm = self.boot("held")
        rows = self.drive(vm, quit_keys)
        status, files, writes, _ = self.finished(vm)
        check(search_lines(rows)[:1] == ["LPT1 -  No port found"], f"held: the search said {search_lines(rows)}")
        check(status == 0, f"held: exit status {status}")
        stderr = files.get("stderr", b"").decode()
        check("altaz: LPT1 (/dev/parport0) could not be claimed" in stderr, f"held: stderr says {stderr!r}")
        check("another program" in stderr, f"held: stderr does not say another program holds it: {stderr!r}")
        check(not [v for addr, v in writes if addr == DATA], "held: the program wrote to a port it does not hold")
        return "held: " + stderr.strip().splitlines()[-1]


    def gpio_run(self, name, keys):
        vm = self.boot(name, with_port=False, program_args=GPIO_ARGS)
        result = self.drive(vm, keys)
        status, files = vm.finish()
        check("trace.gz" in files, f"{name}: the guest sent no trace")
        sets, gets = gpio_bytes(name, files["trace.gz"], chips_of(vm))
        return vm, result, status, files, sets, gets

    def case_gpioslew(self, simulated):
        vm, found, status, files, data, gets = self.gpio_run("gpioslew", slew_keys)
        check(found == ["LPT1 -  Port found", "LPT2 -  No port found", "LPT3 -  No port found"],
              f"gpioslew: the port search said {found}")
        check(status == 0, f"gpioslew: exit status {status}")
        check(files.get("stderr") == b"", f"gpioslew: stderr says {files.get('stderr')!r}")
        check(TEST_BYTE in gets, f"gpioslew: the test byte was never read back from the lines: {gets}")
        check(data and data[-1] == IDLE, "gpioslew: the lines were not left all low")
        steps = check_counts("gpioslew", files["POSITION.DAT"], data, 300)
        sim = simulated.result()
        check(data == sim, f"gpioslew: the lines got {len(data)} bytes, the simulated mount {len(sim)}; "
                           f"first difference at {next((i for i, (a, b) in enumerate(zip(data, sim)) if a != b), None)}")
        return f"gpioslew: {steps[0]:+d}/{steps[1]:+d} steps, {len(data)} bulk sets equal to the simulated mount's bytes"

    def case_gpiotrack(self):
        vm, _, status, files, data, _ = self.gpio_run("gpiotrack", track_keys)
        check(status == 0, f"gpiotrack: exit status {status}")
        check(files.get("stderr") == b"", f"gpiotrack: stderr says {files.get('stderr')!r}")
        check(data[-1] == IDLE, "gpiotrack: the lines were not left all low")
        steps = check_counts("gpiotrack", files["POSITION.DAT"], data, 5)
        return f"gpiotrack: {steps[0]:+d}/{steps[1]:+d} steps in {TRACK_SECONDS} s, none lost"

    def case_gpiolost(self):
        def keys(term):
            term.wait_for("the start-up prompt", at_startup_prompt)
            term.send("x")
            term.wait_for("the main menu", at_main_menu)
            term.send("p")
            term.wait_for("the Pointing & Tracking menu", lambda r: window(r, 2) == POINTING_TITLE)
            term.send("6")
            term.wait_raw(rb"@@LOST")
        vm, _, status, files, data, _ = self.gpio_run("gpiolost", keys)
        stderr = files.get("stderr", b"").decode()
        check(status == 0, f"gpiolost: exit status {status}: {stderr!r}")
        check("altaz: ended: the GPIO chip" in stderr and "has gone" in stderr, f"gpiolost: stderr says {stderr!r}")
        steps = check_counts("gpiolost", files["POSITION.DAT"], data, 10)
        return f"gpiolost: ended with {steps[0]:+d}/{steps[1]:+d} steps saved: {stderr.strip()}"

    def case_gpiobad(self):
        vm = self.boot("gpiobad", with_port=False)
        _, files = vm.finish()
        raw = bytes(vm.term.view.raw).decode(errors="replace")
        statuses = dict(re.findall(r"@@BAD (\d) (\d+)", raw))
        wants = {"1": "GPIO chip 'nochip' could not be opened: No such file or directory",
                 "2": f"GPIO chip gpiochip0 [{GPIO_CHIP}] has no line 16: its lines are 0..15",
                 "3": "eight distinct line offsets for data bits D0..D7",
                 "4": f"line 14 of GPIO chip gpiochip0 [{GPIO_CHIP}] is held by 'port_tool'"}
        for n, want in wants.items():
            stderr = files.get(f"err{n}", b"").decode()
            check(statuses.get(n) == "2", f"gpiobad {n}: exit status {statuses.get(n)}, stderr {stderr!r}")
            check(want in stderr, f"gpiobad {n}: stderr says {stderr!r}, want {want!r}")
            check(files.get(f"out{n}") == b"", f"gpiobad {n}: the program drew {files.get(f'out{n}')!r}")
        # The only line set is the helper's own request of line 14.
        base = chips_of(vm).get(GPIO_CHIP, 0)
        sets = [m.group(1) for m in GPIO_EVENT.finditer(gzip.decompress(files["trace.gz"]).decode(errors="replace"))]
        check(sets == [str(base + 14)], f"gpiobad: the lines were set: {sets}")
        return "gpiobad: four refusals with status 2, nothing written"


    def serve_case(self, name):
        gpio = name.startswith("gpio")
        vm = self.boot(name, with_port=not gpio, program_args="--serve" + ("+" + GPIO_ARGS if gpio else ""),
                       extra=f" altaz.to={SLEW_TO[1]}+{SLEW_TO[0]}")
        status, files = vm.finish()
        stderr = files.get("stderr", b"").decode(errors="replace")
        check(status == 0, f"{name}: exit status {status}; stderr: {stderr!r}")
        lines = stderr.splitlines()
        for want in ("altaz: Listening for rotator (rotctld protocol) clients on 127.0.0.1:4533",
                     "altaz: Stopping: asked to stop (SIGTERM)", "altaz: Ended"):
            check(want in lines, f"{name}: stderr lacks {want!r}: {stderr!r}")
        check(any(re.fullmatch(rf"altaz: Rotator 127\.0\.0\.1:\d+: P {SLEW_TO[1]} {SLEW_TO[0]}", line) for line in lines),
              f"{name}: the client's position is not told: {stderr!r}")
        check(files.get("answer", b"").startswith(b"RPRT 0"), f"{name}: the client was answered {files.get('answer')!r}")
        check(files.get("stdout") == b"", f"{name}: the service wrote on stdout: {files.get('stdout')!r}")
        if gpio:
            check("trace.gz" in files, f"{name}: the guest sent no trace")
            data, _ = gpio_bytes(name, files["trace.gz"], chips_of(vm))
        else:
            writes, _ = read_trace(vm.trace)
            writes = program_writes(writes)
            check_control_restored(name, writes)
            data = [v for addr, v in writes if addr == DATA]
        check(data and data[-1] == IDLE, f"{name}: the windings were not left off")
        steps = check_counts(name, files["POSITION.DAT"], data, 300)
        return f"{name}: {steps[0]:+d}/{steps[1]:+d} steps for a rotator client, SIGTERM, status 0"

    def case_gpioservelost(self):
        # A slew of 4000 steps on each axis: the chip goes after some twenty-five of them.
        vm = self.boot("gpioservelost", with_port=False, program_args="--serve+" + GPIO_ARGS,
                       extra=" altaz.to=182.00+32.00")
        status, files = vm.finish()
        stderr = files.get("stderr", b"").decode(errors="replace")
        lines = stderr.splitlines()
        check(status == 1, f"gpioservelost: exit status {status}; stderr: {stderr!r}")
        check(any(line.startswith("altaz: Stopping: the GPIO chip") and "has gone" in line for line in lines),
              f"gpioservelost: no line says the chip has gone: {stderr!r}")
        check("altaz: Ended with status 1" in lines, f"gpioservelost: no end line: {stderr!r}")
        stopped = [line for line in lines if line.startswith("altaz: Stopped with the windings off at Alt ")]
        check(stopped, f"gpioservelost: the position is not told: {stderr!r}")
        data, _ = gpio_bytes("gpioservelost", files["trace.gz"], chips_of(vm))
        try:
            steps = check_counts("gpioservelost", files["POSITION.DAT"], data, 10)
        except Failure as e:
            raise Failure(f"{e}; stderr: {stderr!r}")
        check(max(abs(x) for x in steps) < 4000, f"gpioservelost: the slew went on to its end: {steps}")
        return f"gpioservelost: status 1 with {steps[0]:+d}/{steps[1]:+d} steps saved: {stopped[0]}"

    def case_serve(self):
        return self.serve_case("serve")

    def case_gpioserve(self):
        return self.serve_case("gpioserve")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--altaz", required=True)
    parser.add_argument("--port-tool", required=True)
    parser.add_argument("--busybox", required=True)
    parser.add_argument("--vmlinux", required=True)
    parser.add_argument("--modules", required=True, nargs="+", help="the .ko files in load order")
    parser.add_argument("--work", required=True)
    parser.add_argument("--bench", help="only time one port write on each port with this program")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    args.initrd = build_initramfs(os.path.join(args.work, "port.cpio"), args.altaz, args.port_tool, args.busybox,
                                  args.modules, data_folder(os.path.join(args.work, "data")), args.bench)
    rig = Rig(args)
    if args.bench:
        # The trace of every register write would be part of the time: none here.
        vm = rig.boot("bench", trace=False)
        vm.finish()
        for line in re.findall(r"@@BENCH (.*)", bytes(vm.term.view.raw).decode(errors="replace")):
            print("vm-test bench:", line.strip())
        return 0
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=5) as pool:
        simulated = pool.submit(rig.simulated_slew)
        cases = [pool.submit(rig.case_slew, simulated), pool.submit(rig.case_gpioslew, simulated),
                 pool.submit(rig.case_track), pool.submit(rig.case_gpiotrack), pool.submit(rig.case_gpiolost),
                 pool.submit(rig.case_noport), pool.submit(rig.case_held), pool.submit(rig.case_gpiobad),
                 pool.submit(rig.case_serve), pool.submit(rig.case_gpioserve),
                 pool.submit(rig.case_gpioservelost)]
        for case in cases:
            try:
                print("vm-test:", case.result(), flush=True)
            except Failure as e:
                failures.append(str(e))
    for f in failures:
        print("vm-test: FAILED:", f, flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
