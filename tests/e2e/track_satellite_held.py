#!/usr/bin/env python3
"""End to end: the satellite pass of track_satellite.py, the program's terminal held up
200 ms a write from the start of tracking (see there).

Usage: track_satellite_held.py PATH-TO-ALTAZ DATA-DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import track_satellite  # noqa: E402

if __name__ == "__main__":
    sys.exit(track_satellite.main(held=True))
