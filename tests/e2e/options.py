#!/usr/bin/env python3
"""End to end: the command line of the real altaz, before any screen opens.

Usage: options.py PATH-TO-ALTAZ DATA-DIR

  motor   --sim-pull-in and --sim-pull-out: --help tells both; a rate that is not a
          number above 0, a part that names no motor, an option without its value or
          without --simulate is refused with a message on stderr and exit status 2
"""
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
    ]
    for args, message in refused:
        r = run(*args)
        check(r.returncode == 2, f"{' '.join(args)}: exit status {r.returncode}, not 2")
        check(message in r.stderr, f"{' '.join(args)}: stderr {r.stderr!r} does not say {message!r}")


def main():
    failed = 0
    for name, case in (("motor", case_motor),):
        try:
            case()
            print(f"options.{name}: ok")
        except Failure as e:
            failed += 1
            print(f"options.{name}: FAILED: {e}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
