#!/usr/bin/env python3
"""Moves the satellite passes of the prediction files in a directory to the coming minutes.

Usage: shift_predictions.py DIR

SAT*.* files (free-format "h m s" at the start of each line after the title), TrakStar
VOB*.* files ("hh:mm:ss" in columns 14-21) and QUICKSAT *.QSE files ("hh:mm:ss" in
columns 1-8 of the lines after the six headings) are shifted so that the first
prediction of each file comes at the start of the minute after next on the site's clock;
the rest keep their distance from it. Times are written as times of day, so a pass
pushed past midnight wraps through it. Everything else in the files is left as it is.
"""
import os
import re
import sys
import time

SAT_LINE = re.compile(r"^(\s*)(\d+)(\s+)(\d+)(\s+)(\d+)(\s.*)$", re.S)
CLOCK = re.compile(r"^(\d\d):(\d\d):(\d\d)$")


class Shift:
    """The same shift for every time of one file, taken from its first time."""

    def __init__(self, start):
        self.start = start
        self.by = None

    def __call__(self, seconds):
        if self.by is None:
            self.by = self.start - seconds
        return (seconds + self.by) % 86400


def shift_sat(lines, shift):
    out = lines[:1]
    for line in lines[1:]:
        m = SAT_LINE.match(line)
        if not m:
            out.append(line)
            continue
        t = shift(int(m.group(2)) * 3600 + int(m.group(4)) * 60 + int(m.group(6)))
        fields = [str(t // 3600).rjust(len(m.group(2))), str(t % 3600 // 60).rjust(len(m.group(4))),
                  str(t % 60).rjust(len(m.group(6)))]
        out.append(m.group(1) + fields[0] + m.group(3) + fields[1] + m.group(5) + fields[2] + m.group(7))
    return out


def shift_columns(lines, shift, first_line, column):
    out = []
    for n, line in enumerate(lines):
        piece = line[column - 1:column + 7]
        m = CLOCK.match(piece)
        if n < first_line or not m:
            out.append(line)
            continue
        t = shift(int(m.group(1)) * 3600 + int(m.group(2)) * 60 + int(m.group(3)))
        out.append(line[:column - 1] + "%02d:%02d:%02d" % (t // 3600, t % 3600 // 60, t % 60) + line[column + 7:])
    return out


def site_clock(directory):
    """The program's clock now: universal time plus the zone on SETUP.DAT's second line."""
    path = next(os.path.join(directory, n) for n in os.listdir(directory) if n.upper() == "SETUP.DAT")
    with open(path, "rb") as f:
        zone = int(f.read().decode("latin-1").splitlines()[1].split()[0])
    return time.gmtime(time.time() + zone * 3600)


def main():
    directory = sys.argv[1]
    now = site_clock(directory)
    start = now.tm_hour * 3600 + now.tm_min * 60 + 120
    for name in sorted(os.listdir(directory)):
        upper = name.upper()
        path = os.path.join(directory, name)
        if upper.startswith("SAT"):
            shifter = lambda lines: shift_sat(lines, Shift(start))  # noqa: E731
        elif upper.startswith("VOB"):
            shifter = lambda lines: shift_columns(lines, Shift(start), 0, 14)  # noqa: E731
        elif upper.endswith(".QSE"):
            shifter = lambda lines: shift_columns(lines, Shift(start), 6, 1)  # noqa: E731
        else:
            continue
        with open(path, "rb") as f:
            lines = f.read().decode("latin-1").split("\r\n")
        with open(path, "wb") as f:
            f.write("\r\n".join(shifter(lines)).encode("latin-1"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
