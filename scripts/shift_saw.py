#!/usr/bin/env python3
"""Moves the predictions of the *.SAW files in a directory to the coming minutes.

Usage: shift_saw.py DIR

The first prediction of each file is put at the start of the minute after next on the
site's clock (so one to two minutes ahead); the others keep their distance from it. Times
are written as times of day, so a list that runs into the next day wraps through midnight.
"""
import os
import re
import sys
import time

LINE = re.compile(r"^(\s*)(\d+)(\s+)(\d+)(\s+)(\d+)(.*)$", re.S)


def shift_file(path, start):
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    shift = None
    out = []
    for line in lines:
        m = LINE.match(line)
        if not m:
            out.append(line)
            continue
        seconds = int(m.group(2)) * 3600 + int(m.group(4)) * 60 + int(m.group(6))
        if shift is None:
            shift = start - seconds
        t = (seconds + shift) % 86400
        out.append(f"{m.group(1)}{t // 3600}{m.group(3)}{t % 3600 // 60}{m.group(5)}{t % 60}{m.group(7)}")
    with open(path, "wb") as f:
        f.write("\r\n".join(out).encode("latin-1"))


def site_clock(directory):
    """The program's clock now: universal time plus the zone on SETUP.DAT's second line."""
    path = next(os.path.join(directory, n) for n in os.listdir(directory) if n.upper() == "SETUP.DAT")
    with open(path, "rb") as f:
        zone = int(f.read().decode("latin-1").splitlines()[1].split()[0])
    return time.gmtime(time.time() + zone * 3600)


def main():
    directory = sys.argv[1]
    now = site_clock(directory)
    start = (now.tm_hour * 3600 + now.tm_min * 60) + 120
    for name in sorted(os.listdir(directory)):
        if name.upper().endswith(".SAW"):
            shift_file(os.path.join(directory, name), start)
    return 0


if __name__ == "__main__":
    sys.exit(main())
