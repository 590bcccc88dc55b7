#!/usr/bin/python3
"""The program's places of the Sun, the Moon and the planets, and its refraction, against an
independent theory: Debian's python3-ephem (libastro: VSOP87 planets, ELP Moon), both
topocentric and apparent of date for the same site, height and moment.

Usage: ephem_crosscheck.py PLACES_TOOL   (tests/crosscheck/places_tool.cpp)
"""
import math
import random
import subprocess
import sys

import ephem

# deg: what the tracking must hold to, for the bodies and for refraction at 12 degrees.
PLACE_TOLERANCE = 0.02
REFRACTION_TOLERANCE = 0.005
DUBLIN_JD = 2415020.0  # ephem's dates count days from this Julian date
BODIES = [ephem.Sun, ephem.Moon, ephem.Mercury, ephem.Venus, ephem.Mars, ephem.Jupiter, ephem.Saturn,
          ephem.Uranus, ephem.Neptune]
NAMES = ["Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune"]


class Tool:
    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline()
        if not answer:
            sys.exit(f"the places tool gave no answer to: {line}")
        return [float(x) for x in answer.split()]


def separation(alt1, az1, alt2, az2):
    """Angle between two alt/az directions, degrees."""
    a1, z1, a2, z2 = map(math.radians, (alt1, az1, alt2, az2))
    c = math.sin(a1) * math.sin(a2) + math.cos(a1) * math.cos(a2) * math.cos(z1 - z2)
    return math.degrees(math.acos(max(-1.0, min(1.0, c))))


def observer(lat, lon, height, jd, pressure=0.0, temperature=10.0):
    o = ephem.Observer()
    o.lat, o.lon, o.elevation = str(lat), str(lon), height
    o.pressure, o.temp = pressure, temperature
    o.date = ephem.Date(jd - DUBLIN_JD)
    return o


def check_places(tool, failures):
    random.seed(34)
    # Sites from the far South to the far North, a mountain among them, over the years
    # around now; each one followed over a minute, as a tracking run asks for the places.
    sites = [(-35.2809, 149.13, 600.0), (51.4778, -0.0015, 46.0), (64.84, -147.72, 150.0), (19.82, -155.47, 4200.0),
             (-23.5, 0.0, 0.0)]
    sites += [(random.uniform(-65, 65), random.uniform(-180, 180), random.uniform(0, 3000)) for _ in range(15)]
    worst = [0.0] * len(BODIES)
    for lat, lon, height in sites:
        start = 2461409.5 + random.uniform(-1100, 1100)  # 2027 +- 3 years
        for second in range(0, 61, 15):
            jd = start + second / 86400.0
            o = observer(lat, lon, height, jd)
            for number, body_type in enumerate(BODIES):
                body = body_type()
                body.compute(o)
                alt, az, _, _ = tool.ask(f"place {number} {jd:.9f} {lat:.6f} {lon:.6f} {height:.1f}")
                d = separation(alt, az, math.degrees(body.alt), math.degrees(body.az))
                worst[number] = max(worst[number], d)
                if d > PLACE_TOLERANCE:
                    failures.append(f"{NAMES[number]} at JD {jd:.6f}, site {lat:.4f} {lon:.4f} {height:.0f} m: "
                                    f"want alt {math.degrees(body.alt):.5f} az {math.degrees(body.az):.5f}, "
                                    f"got alt {alt:.5f} az {az:.5f} ({d * 3600:.1f} arcsec apart)")
    print("largest differences, arcsec: " + ", ".join(f"{n} {w * 3600:.1f}" for n, w in zip(NAMES, worst)))


def check_refraction(tool, failures):
    """A star put 12 degrees up (geometric) on the meridian of a site on the equator; ephem
    refracts it for the pressure and temperature given."""
    o = observer(0.0, 0.0, 0.0, 2461409.5)
    for pressure, temperature in [(1010, 10), (1013.25, 0), (800, -10), (1050, 30), (950, 20)]:
        star = ephem.FixedBody()
        star._ra = o.sidereal_time()
        star._dec = -math.radians(90 - 12)
        star._epoch = o.date
        o.pressure, o.temp = 0, temperature
        star.compute(o)
        geometric = math.degrees(star.alt)
        o.pressure = pressure
        star.compute(o)
        want = math.degrees(star.alt)
        (got,) = tool.ask(f"refract {geometric:.9f} {pressure} {temperature}")
        print(f"refraction at {geometric:.3f} deg, {pressure} hPa, {temperature} C: "
              f"ephem {(want - geometric) * 60:.3f}', ours {(got - geometric) * 60:.3f}'")
        if abs(got - want) > REFRACTION_TOLERANCE:
            failures.append(f"refraction at {geometric:.4f} deg, {pressure} hPa, {temperature} C: "
                            f"want {want:.5f}, got {got:.5f}")


def main():
    tool = Tool(sys.argv[1])
    failures = []
    check_places(tool, failures)
    check_refraction(tool, failures)
    for f in failures:
        print("FAIL: " + f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
