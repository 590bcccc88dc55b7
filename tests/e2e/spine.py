#!/usr/bin/env python3
"""End to end: the real altaz on the simulated mount in an 80x25 tmux pane.

Usage: spine.py PATH-TO-ALTAZ DATA-DIR

Each case runs the program in a fresh copy of the data directory (or, where that has no
SETUP.DAT yet, in a minimal set of data files written here), types at it through tmux,
reads the screen with capture-pane and checks the files it leaves: POSITION.DAT byte for
byte and the port log decoded into half-steps. Cases:

  menu     start-up screen, main menu, one Up step, the 0 key both ways, Q
  rest     steps, a rest of over a second, kill -9, restart: the stepped position is back
  sigterm  SIGTERM at the main menu: the quit sequence runs and the terminal is restored
  hangup   the terminal goes away: the position is still saved
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ALTAZ = os.path.abspath(sys.argv[1])
DATA = sys.argv[2]

WAIT_S = 10.0  # the longest any one thing may take to show

# Written where the data directory has no files yet. The drive values are plain
# outputs, 0.01 degree steps, altitude up and azimuth clockwise as +1.
MIN_SETUP = ("Greenwich\r\n0\r\n0.000000\r\n51.477800\r\n0\r\n0\r\n0\r\n10.0000\r\n"
             " 1.0000000000E-02\r\n 1.0000000000E-02\r\n10\r\n12\r\n30\r\n40\r\n1\r\n1\r\n"
             "20\r\n20\r\n4\r\n4\r\n 5.0000000000E-01\r\n 4.0000000000E-01\r\n 8.0000000000E-01\r\n5\r\n")
MIN_POSITION = " 3.0000000000E+01\r\n 1.8000000000E+02\r\n1\r\n1\r\n"
MIN_PLACES = "Greenwich\r\n0\r\n0.000000\r\n51.477800\r\n"
CATALOGUES = ["MULTIPLE.OBJ", "OCLUSTER.OBJ", "GCLUSTER.OBJ", "BRIGHT.OBJ", "NEBULAE.OBJ",
              "GALAXIES.OBJ", "MISC.OBJ"]

PLAIN_PHASES = [0x9, 0x8, 0xA, 0x2, 0x6, 0x4, 0x5, 0x1]
INVERTING_PHASES = [0x7, 0x3, 0xB, 0x9, 0xD, 0xC, 0xE, 0x6]

MAIN_MENU = {  # screen row: text of columns 3..53
    2: "    Main Menu",
    3: "    ~~~~~~~~~",
    4: "M  Mount Calibration Menu",
    5: "",
    6: "S  Settings menu",
    7: "",
    8: "P  Pointing & Tracking menu",
    9: "",
    10: "N  Network & Orbits menu",
    11: "",
    12: "",
    14: "",
    15: "",
    16: "Q  Quit to DOS",
    22: "  Choose menu item  or  Arrow Keys to move mount",
}
WINDINGS_ROW = 13
ENERGIZE = "0  Energize motor windings."
DEENERGIZE = "0  De-energize motor windings."


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---------------------------------------------------------------------------- files

def find_file(directory, name):
    """The file of that name in any case, as the program finds it."""
    for entry in os.listdir(directory):
        if entry.upper() == name.upper():
            return os.path.join(directory, entry)
    return None


def read_bytes(directory, name):
    path = find_file(directory, name)
    if path is None:
        return None
    with open(path, "rb") as f:
        return f.read()


def leading_number(line):
    m = re.match(r"\s*([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)", line)
    check(m, f"no number at the start of {line!r}")
    return float(m.group(1))


def data_lines(directory, name):
    text = read_bytes(directory, name).decode("latin-1").split("\x1a")[0]
    return text.replace("\r\n", "\n").split("\n")


def site_time(work, epoch=None):
    """The program's clock at `epoch` (now by default): universal time plus the zone of
    the site in the folder's SETUP.DAT, whatever the machine's zone is."""
    zone = int(leading_number(data_lines(work, "SETUP.DAT")[1]))
    return time.gmtime((time.time() if epoch is None else epoch) + zone * 3600)


def scientific(x):
    """The default scientific form: 17 characters, a blank for a positive sign."""
    s = "%.10E" % x
    return s if s.startswith("-") else " " + s


def decimal_degrees(x):
    return "%8.2f\u00b0" % x


def display_azimuth(az):
    while az > 360:
        az -= 360
    while az < 0:
        az += 360
    return 0.0 if az == 360 else az


def wrap_phase(p):
    return 1 if p > 8 else 8 if p < 1 else p


class Mount:
    """The drive setup and position the program starts from, and what keys do to them."""

    def __init__(self, directory):
        setup = data_lines(directory, "SETUP.DAT")
        position = data_lines(directory, "POSITION.DAT")
        self.invert = int(leading_number(setup[4])) == 1
        self.swap = int(leading_number(setup[6])) != 0
        self.alt_step = leading_number(setup[8])
        self.az_step = leading_number(setup[9])
        self.alt_up = int(leading_number(setup[14]))
        self.az_cw = int(leading_number(setup[15]))
        self.alt = leading_number(position[0])
        self.az = leading_number(position[1])
        self.alt_phase = int(leading_number(position[2]))
        self.az_phase = int(leading_number(position[3]))
        self.start_phases = (self.alt_phase, self.az_phase)
        self.idle = 0xFF if self.invert else 0x00

    def press(self, arrow):
        if arrow == "Up":
            self.alt_phase = wrap_phase(self.alt_phase - self.alt_up)
            self.alt -= self.alt_step
        elif arrow == "Down":
            self.alt_phase = wrap_phase(self.alt_phase + self.alt_up)
            self.alt += self.alt_step
        elif arrow == "Left":
            self.az_phase = wrap_phase(self.az_phase + self.az_cw)
            self.az += self.az_step
        elif arrow == "Right":
            self.az_phase = wrap_phase(self.az_phase - self.az_cw)
            self.az -= self.az_step

    def moved(self, steps, degrees=True):
        """After the motors' half-steps (altitude, azimuth) as decode_steps counts them: the
        phases, and the angles too unless the move changes no degrees (a calibration run)."""
        if degrees:
            self.alt += steps[0] * self.alt_up * self.alt_step
            self.az += steps[1] * self.az_cw * self.az_step
        self.alt_phase = (self.alt_phase - 1 + steps[0]) % 8 + 1
        self.az_phase = (self.az_phase - 1 + steps[1]) % 8 + 1

    def position_file(self):
        return (f"{scientific(self.alt)}\r\n{scientific(self.az)}\r\n"
                f"{self.alt_phase}\r\n{self.az_phase}\r\n").encode()

    def altitude_line(self):
        return "Altitude = " + decimal_degrees(self.alt)

    def azimuth_line(self):
        return "Azimuth  = " + decimal_degrees(display_azimuth(self.az))


def port_log(directory):
    with open(os.path.join(directory, "port.log")) as f:
        rows = [line.split() for line in f if line.strip()]
    for row in rows:
        check(len(row) == 2 and re.fullmatch(r"\d+\.\d{6}", row[0]) and re.fullmatch(r"[0-9A-F]{2}", row[1]),
              f"port log line {' '.join(row)!r} is not 'seconds byte'")
    return [int(row[1], 16) for row in rows]


def decode_steps(mount, log):
    """Half-steps of (altitude, azimuth) and the faults, as the motors would make them.

    The search's test byte is not decoded; from the first idle byte on, every energised
    nibble is judged against the phase the rotor holds (at first the saved phases)."""
    table = INVERTING_PHASES if mount.invert else PLAIN_PHASES
    off = 0xF if mount.invert else 0x0
    rotor = list(mount.start_phases)
    steps = [0, 0]
    faults = []
    started = False
    for i, byte in enumerate(log):
        if not started:
            started = byte == mount.idle
            continue
        high, low = byte >> 4, byte & 0xF
        nibbles = (low, high) if mount.swap else (high, low)  # (altitude, azimuth)
        for axis, nibble in enumerate(nibbles):
            if nibble == off:
                continue
            check(nibble in table, f"port byte {byte:02X} (write {i}) is no phase pattern")
            phase = table.index(nibble) + 1
            diff = (phase - rotor[axis]) % 8
            if diff == 1:
                steps[axis] += 1
            elif diff == 7:
                steps[axis] -= 1
            elif diff != 0:
                faults.append(f"write {i}: {byte:02X} jumps axis {axis} from phase {rotor[axis]} to {phase}")
            rotor[axis] = phase
    check(started, "the port never got the idle byte")
    return steps, faults


# ---------------------------------------------------------------------------- tmux

SGR_COLOURS = {n: n - 30 for n in range(30, 38)}


def cell_styles(line):
    """(char, fg, bg, bold) for each character of a capture-pane -e line; colours 0..15
    in the terminal's order (0 black, 1 red, 2 green, 3 yellow, ...), None for default."""
    out = []
    fg = bg = None
    bold = False
    for m in re.finditer(r"\x1b\[([0-9;]*)m|([^\x1b])", line):
        if m.group(2) is not None:
            out.append((m.group(2), fg, bg, bold))
            continue
        params = [int(p) if p else 0 for p in m.group(1).split(";")] if m.group(1) else [0]
        i = 0
        while i < len(params):
            p = params[i]
            if p == 0:
                fg = bg = None
                bold = False
            elif p == 1:
                bold = True
            elif p == 22:
                bold = False
            elif 30 <= p <= 37:
                fg = p - 30
            elif 90 <= p <= 97:
                fg = p - 90 + 8
            elif p == 39:
                fg = None
            elif 40 <= p <= 47:
                bg = p - 40
            elif 100 <= p <= 107:
                bg = p - 100 + 8
            elif p == 49:
                bg = None
            elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                if p == 38:
                    fg = params[i + 2]
                else:
                    bg = params[i + 2]
                i += 2
            i += 1
    return out


class Session:
    """One tmux server with one 80x25 pane running the program in `work`."""

    def __init__(self, work, name, term=None, args=(), prefix=()):
        self.work = work
        self.args = "".join(f" '{a}'" for a in args)
        self.prefix = "".join(f"'{word}' " for word in prefix)  # a command that runs the program
        self.socket = f"altaz-e2e-{os.getpid()}-{name}"
        self.term = term
        self.env = {k: v for k, v in os.environ.items() if k not in ("TMUX", "TMUX_PANE")}
        self.env["LANG"] = "C.UTF-8"
        self.env.setdefault("TERM", "xterm")
        self.started = False
        self.socket_path = None

    def tmux(self, *args, check_status=True):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args], env=self.env,
                                capture_output=True, text=True, timeout=WAIT_S)
        if check_status and result.returncode != 0:
            raise Failure(f"tmux {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def start(self):
        for name in ("status.txt", "altaz.pid", "stty.txt", "stderr.txt"):
            path = os.path.join(self.work, name)
            if os.path.exists(path):
                os.remove(path)
        wrapper = os.path.join(self.work, "run.sh")
        term = f"TERM={self.term}; export TERM\n" if self.term else ""
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\n"
                    f"cd '{self.work}' || exit 1\n"
                    f"{term}"
                    "sh -c 'echo $$ > altaz.pid; exec \"$@\"' altaz "
                    f"{self.prefix}'{ALTAZ}' --simulate --port-log port.log{self.args} 2> stderr.txt\n"
                    "echo $? > status.tmp && mv status.tmp status.txt\n"
                    "stty -a > stty.txt 2>&1\n"
                    "exec sleep 600\n")
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "altaz", f"sh '{wrapper}'")
        self.started = True
        self.socket_path = self.tmux("display-message", "-p", "#{socket_path}").strip()
        size = self.tmux("display-message", "-p", "-t", "altaz", "#{window_width}x#{window_height}").strip()
        check(size == "80x25", f"the pane is {size}, not 80x25")

    def close(self):
        if self.started:
            self.tmux("kill-server", check_status=False)
            self.started = False
            # tmux leaves the socket file of a killed server behind.
            if self.socket_path and os.path.exists(self.socket_path):
                os.remove(self.socket_path)

    def screen(self):
        rows = self.tmux("capture-pane", "-p", "-t", "altaz").split("\n")
        rows = (rows + [""] * 25)[:25]
        return [r.ljust(80) for r in rows]

    def styled_row(self, row):
        rows = self.tmux("capture-pane", "-p", "-e", "-t", "altaz").split("\n")
        return cell_styles(rows[row - 1]) if row - 1 < len(rows) else []

    def dump(self):
        try:
            return "\n".join(r.rstrip() for r in self.screen())
        except Exception as e:  # the pane may be gone
            return f"(no screen: {e})"

    def wait_for(self, what, predicate, timeout=WAIT_S):
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if predicate(screen):
                return screen
            if time.monotonic() > deadline:
                raise Failure(f"waited {timeout:.0f} s for {what}; the screen:\n{self.dump()}")
            time.sleep(0.05)

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "altaz", *keys)

    def pid(self):
        path = os.path.join(self.work, "altaz.pid")
        wait_until("the program's pid", lambda: os.path.exists(path) and open(path).read().strip())
        return int(open(path).read())

    def status(self):
        path = os.path.join(self.work, "status.txt")
        wait_until("the program to end", lambda: os.path.exists(path))
        return int(open(path).read())

    def alternate_screen(self):
        return self.tmux("display-message", "-p", "-t", "altaz", "#{alternate_on}").strip() == "1"


def wait_until(what, predicate, timeout=WAIT_S):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise Failure(f"waited {timeout:.0f} s for {what}")
        time.sleep(0.05)


def window(screen, row, left=3, right=53):
    return screen[row - 1][left - 1:right].rstrip()


def panel(screen, row):
    return window(screen, row, 58, 78)


def at_startup_prompt(screen):
    return any("Press any key for Main Menu." in r for r in screen)


def at_main_menu(screen):
    return window(screen, 2) == MAIN_MENU[2] and window(screen, 22) == MAIN_MENU[22]


def process_gone(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[-1].startswith("Z")
    except FileNotFoundError:
        return True


def enter_main_menu(s, mount):
    screen = s.wait_for("the start-up prompt", at_startup_prompt)
    s.keys("x")
    screen = s.wait_for("the main menu", at_main_menu)
    return screen


def step(s, mount, arrow):
    mount.press(arrow)
    s.keys(arrow)
    s.wait_for(f"the panel after {arrow}: {mount.altitude_line()} / {mount.azimuth_line()}",
               lambda sc: panel(sc, 19) == mount.altitude_line() and panel(sc, 20) == mount.azimuth_line())


def check_terminal_restored(s):
    # The wrapper writes the exit status first and the terminal's settings after it.
    path = os.path.join(s.work, "stty.txt")
    wait_until("the terminal's settings after the exit", lambda: os.path.exists(path) and os.path.getsize(path) > 0)
    stty = open(path).read()
    for flag in ("icanon", "echo", "icrnl", "opost"):
        check(re.search(rf"(?<![-\w]){flag}\b", stty), f"the terminal was left without {flag}:\n{stty}")
    check(not s.alternate_screen(), "the terminal was left on the alternate screen")
    check(not any("Main Menu" in r for r in s.screen()), "the menu is still on the screen:\n" + s.dump())


def check_position_saved(work, mount):
    """POSITION.DAT is where `mount` says the motors are."""
    got = read_bytes(work, "POSITION.DAT")
    check(got == mount.position_file(), f"POSITION.DAT is {got!r}, the motors {mount.position_file()!r}")


def check_files(work, mount, want_steps):
    got = read_bytes(work, "POSITION.DAT")
    want = mount.position_file()
    check(got == want, f"POSITION.DAT is {got!r}, want {want!r}")
    log = port_log(work)
    check(log and log[-1] == mount.idle, f"the last port byte is {log[-1]:02X}, want the idle {mount.idle:02X}")
    steps, faults = decode_steps(mount, log)
    check(not faults, "lost steps: " + "; ".join(faults))
    check(steps == want_steps, f"half-steps made (altitude, azimuth) {steps}, want {want_steps}")


# ---------------------------------------------------------------------------- cases

def case_menu(work):
    mount = Mount(work)
    s = Session(work, "menu")
    try:
        s.start()
        screen = s.wait_for("the start-up prompt", at_startup_prompt)
        check(screen[0].startswith("\u250c" + "\u2500" * 52 + "\u2510"), "no frame on row 1:\n" + s.dump())
        check(screen[23].startswith("\u2514" + "\u2500" * 52 + "\u2518"), "no frame on row 24:\n" + s.dump())
        left = [window(screen, r, 3, 52) for r in range(1, 25)]
        check(mount.altitude_line() in left and mount.azimuth_line() in left,
              f"the start-up screen does not show {mount.altitude_line()} / {mount.azimuth_line()}:\n" + s.dump())

        s.keys("x")
        screen = s.wait_for("the main menu", at_main_menu)
        for row, text in MAIN_MENU.items():
            check(window(screen, row) == text, f"main menu row {row} is {window(screen, row)!r}, want {text!r}")
        check(window(screen, WINDINGS_ROW) == ENERGIZE, f"row {WINDINGS_ROW}: {window(screen, WINDINGS_ROW)!r}")
        check(panel(screen, 19) == mount.altitude_line(), f"panel: {panel(screen, 19)!r}")

        # Colours as the terminal shows them: a red title, the prompt black on red,
        # yellow (bright brown) for Q.
        title = [c for c in s.styled_row(2) if c[0] == "M"][0]
        check(title[1] == 1, f"the title's colour is {title}")
        prompt = [c for c in s.styled_row(22) if c[0] == "C"][0]
        check(prompt[1] == 0 and prompt[2] == 1, f"the prompt's colours are {prompt}")
        quit_key = [c for c in s.styled_row(16) if c[0] == "Q"][0]
        check(quit_key[1] == 11 or (quit_key[1] == 3 and quit_key[3]), f"the Q line's colour is {quit_key}")

        step(s, mount, "Up")
        s.wait_for("the windings on", lambda sc: window(sc, WINDINGS_ROW) == DEENERGIZE)
        s.keys("0")
        s.wait_for("the windings off", lambda sc: window(sc, WINDINGS_ROW) == ENERGIZE)
        s.keys("0")
        s.wait_for("the windings on again", lambda sc: window(sc, WINDINGS_ROW) == DEENERGIZE)
        # Alt+q (Esc and q at once) is one key that does nothing: the menu takes the next.
        s.keys("M-q")
        s.keys("0")
        s.wait_for("the windings off after Alt+q", lambda sc: window(sc, WINDINGS_ROW) == ENERGIZE)
        s.keys("0")
        s.wait_for("the windings on once more", lambda sc: window(sc, WINDINGS_ROW) == DEENERGIZE)
        s.keys("Q")
        check(s.status() == 0, f"exit status {s.status()}")
        check_terminal_restored(s)
        check_files(work, mount, [-mount.alt_up, 0])
    finally:
        s.close()


def case_rest(work):
    mount = Mount(work)
    s = Session(work, "rest", term="tmux-256color")
    try:
        s.start()
        enter_main_menu(s, mount)
        # Sixteen colours: yellow is bright brown itself, not bold brown.
        quit_key = [c for c in s.styled_row(16) if c[0] == "Q"][0]
        check(quit_key[1] == 11, f"with 16 colours the Q line's colour is {quit_key}")
        for arrow in ("Up", "Up", "Up", "Left", "Left"):
            step(s, mount, arrow)
        want = mount.position_file()
        wait_until("POSITION.DAT to be written at rest", lambda: read_bytes(work, "POSITION.DAT") == want)
        os.kill(s.pid(), 9)
        check(s.status() == 128 + 9, "the program did not die by kill -9")
    finally:
        s.close()

    s = Session(work, "restart")
    try:
        s.start()
        screen = s.wait_for("the start-up prompt after the restart", at_startup_prompt)
        left = [window(screen, r, 3, 52) for r in range(1, 25)]
        check(mount.altitude_line() in left and mount.azimuth_line() in left,
              f"the restart does not show {mount.altitude_line()} / {mount.azimuth_line()}:\n" + s.dump())
        check(panel(screen, 19) == mount.altitude_line(), f"panel: {panel(screen, 19)!r}")
        s.keys("Enter")
        s.wait_for("the main menu", at_main_menu)
        s.keys("q")
        check(s.status() == 0, "exit status after the restart")
        got = read_bytes(work, "POSITION.DAT")
        check(got == mount.position_file(), f"POSITION.DAT after the restart is {got!r}")
    finally:
        s.close()


def case_sigterm(work):
    mount = Mount(work)
    s = Session(work, "sigterm")
    try:
        s.start()
        enter_main_menu(s, mount)
        step(s, mount, "Up")
        step(s, mount, "Right")
        os.kill(s.pid(), 15)
        check(s.status() == 0, f"exit status {s.status()} after SIGTERM")
        stderr = open(os.path.join(work, "stderr.txt")).read()
        check("SIGTERM" in stderr, f"stderr says {stderr!r}")
        check_terminal_restored(s)
        check_files(work, mount, [-mount.alt_up, -mount.az_cw])
    finally:
        s.close()


def case_hangup(work):
    mount = Mount(work)
    s = Session(work, "hangup")
    try:
        s.start()
        enter_main_menu(s, mount)
        step(s, mount, "Down")
        pid = s.pid()
        s.close()  # the pane and its terminal go away
        wait_until("the program to end after the hang-up", lambda: process_gone(pid))
        check_files(work, mount, [mount.alt_up, 0])
    finally:
        s.close()


def fresh_copy(base, name):
    work = os.path.join(base, name)
    os.mkdir(work)
    if os.path.isdir(DATA) and find_file(DATA, "SETUP.DAT"):
        for entry in os.listdir(DATA):
            src = os.path.join(DATA, entry)
            if os.path.isfile(src):
                shutil.copy(src, work)
    else:
        files = {"SETUP.DAT": MIN_SETUP, "POSITION.DAT": MIN_POSITION, "PLACES.DAT": MIN_PLACES}
        files.update({c: "" for c in CATALOGUES})
        for n, text in files.items():
            with open(os.path.join(work, n), "w", newline="") as f:
                f.write(text)
    return work


def main():
    if shutil.which("tmux") is None:
        print("spine: tmux is not installed (scripts/deps installs it)")
        return 1
    failed = 0
    with tempfile.TemporaryDirectory(prefix="altaz-e2e-") as base:
        for name, case in (("menu", case_menu), ("rest", case_rest), ("sigterm", case_sigterm),
                           ("hangup", case_hangup)):
            try:
                case(fresh_copy(base, name))
                print(f"spine.{name}: ok")
            except Failure as e:
                failed += 1
                print(f"spine.{name}: FAILED: {e}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
