#!/usr/bin/env python3
"""End to end: the command line of the real altaz, before any screen opens.

Usage: options.py PATH-TO-ALTAZ DATA-DIR

  motor   --sim-pull-in and --sim-pull-out: --help tells both; a rate that is not a
          number above 0, a part that names no motor, an option without its value or
          without --simulate, and a pull-out rate below the pull-in rate, are refused with a
          message on stderr and exit status 2
  listen  --lx200-listen and --rotator-listen take numeric addresses and ports 1-65535
  mechanics  --sim-mechanics: --help tells it; a name it does not know, a value that is
          not a number or out of range, a name given twice, no value or no --simulate is
          refused with a message on stderr and exit status 2
"""
import os
import shutil
import subprocess
import sys

ALTAZ = sys.argv[1]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(*args):
    return subprocess.run([ALTAZ, *args], capture_output=True, text=True, timeout=10,
                          stdin=subprocess.DEVNULL)


def case_motor():
    help_text = run("--help")
    check(help_text.returncode == 0, f"--help ended with {help_text.returncode}")
    for option in ("--sim-pull-in RATES", "--sim-pull-out RATES", "alt=N,az=N"):
        check(option in help_text.stdout, f"--help does not tell {option!r}")
    refused = [
        (["--simulate", "--sim-pull-in", "0"], "'0': a rate is a number of half-steps per second above 0"),
        (["--simulate", "--sim-pull-out", "-400"], "'-400': a rate is a number"),
        (["--simulate", "--sim-pull-in", "fast"], "'fast': a rate is a number"),
        (["--simulate", "--sim-pull-in", "alt=400,az=0"], "'az=0': a rate is a number"),
        (["--simulate", "--sim-pull-out", "ra=400"], "give RATE for both motors, or alt=RATE,az=RATE"),
        (["--simulate", "--sim-pull-in"], "--sim-pull-in needs a value"),
        (["--sim-pull-in", "400"], "--sim-pull-in and --sim-pull-out need --simulate"),
        (["--simulate", "--sim-pull-in", "400", "--sim-pull-out", "az=300"],
         "--sim-pull-out az=300 is below --sim-pull-in az=400"),
        (["--simulate", "--sim-pull-in", "alt=500", "--sim-pull-out", "400"],
         "--sim-pull-out alt=400 is below --sim-pull-in alt=500"),
    ]
    for args, message in refused:
        r = run(*args)
        check(r.returncode == 2, f"{' '.join(args)}: exit status {r.returncode}, not 2")
        check(message in r.stderr, f"{' '.join(args)}: stderr {r.stderr!r} does not say {message!r}")


def case_listen():
    """Both listen options take a numeric address (or localhost) and a port 1-65535,
    checked before anything starts; a port below 1024 without the privilege says so."""
    refused = [
        (["--lx200-listen", "999.1.1.1:80"], "999.1.1.1 is no numeric IPv4 or IPv6 address"),
        (["--rotator-listen", "observatory.example:4533"], "observatory.example is no numeric IPv4 or IPv6"),
        (["--rotator-listen", "127.0.0.1:0"], "port 0: a port is 1 to 65535"),
        (["--lx200-listen", "127.0.0.1:70000"], "not ADDR:PORT"),
        (["--lx200-listen", "::1:4030"], "not ADDR:PORT"),
    ]
    for args, message in refused:
        r = run("--simulate", *args)
        check(r.returncode == 2, f"{' '.join(args)}: exit status {r.returncode}, not 2")
        check(message in r.stderr, f"{' '.join(args)}: stderr {r.stderr!r} does not say {message!r}")
    # Accepted ones go on to the terminal, which a test without one cannot give.
    for address in ("127.0.0.1:4030", "[::1]:4030", "localhost:4030", "0.0.0.0:4533"):
        r = run("--simulate", "--lx200-listen", address)
        check("--lx200-listen" not in r.stderr, f"{address} refused: {r.stderr!r}")
    if os.geteuid() == 0 and shutil.which("setpriv"):
        unprivileged = open("/proc/sys/net/ipv4/ip_unprivileged_port_start").read().strip()
        if int(unprivileged) > 80:
            r = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all",
                                ALTAZ, "--simulate", "--lx200-listen", "127.0.0.1:80"],
                               capture_output=True, text=True, timeout=10, stdin=subprocess.DEVNULL)
            check(r.returncode == 2 and "ports below 1024 need root" in r.stderr,
                  f"port 80 without the privilege: status {r.returncode}, stderr {r.stderr!r}")


def case_mechanics():
    help_text = run("--help")
    for option in ("--sim-mechanics TERMS", "tilt=T,tilt_toward=AZ"):
        check(option in help_text.stdout, f"--help does not tell {option!r}")
    refused = [
        (["--simulate", "--sim-mechanics", "lean=1"], "'lean=1' is not one of tilt=, tilt_toward="),
        (["--simulate", "--sim-mechanics", "tilt=x"], "tilt wants a number, not 'x'"),
        (["--simulate", "--sim-mechanics", "tilt=12"], "tilt must be within 0..10 degrees"),
        (["--simulate", "--sim-mechanics", "cone=1,cone=2"], "cone is given twice"),
        (["--simulate", "--sim-mechanics"], "--sim-mechanics needs a value"),
        (["--sim-mechanics", "tilt=1"], "--sim-mechanics needs --simulate"),
    ]
    for args, message in refused:
        r = run(*args)
        check(r.returncode == 2, f"{' '.join(args)}: exit status {r.returncode}, not 2")
        check(message in r.stderr, f"{' '.join(args)}: stderr {r.stderr!r} does not say {message!r}")


def main():
    failed = 0
    for name, case in (("motor", case_motor), ("listen", case_listen), ("mechanics", case_mechanics)):
        try:
            case()
            print(f"options.{name}: ok")
        except Failure as e:
            failed += 1
            print(f"options.{name}: FAILED: {e}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
