#!/usr/bin/env python3
"""Generates the seven sample catalogues data/*.OBJ.

Where the numbers come from: every position is read from the star and Messier
catalogues of Debian's package astronomical-almanac (version 5.6-7), installed as
/usr/share/aa/star.cat and /usr/share/aa/messier.cat:

  star.cat     the 57 navigational stars and Polaris (FK5, equinox and epoch J2000.0),
               a few further stars and worked examples. Columns: epoch, RA h m s,
               Dec d m s, proper motions (RA s/century, Dec "/century), radial
               velocity, parallax, visual magnitude, abbreviated name.
  messier.cat  M1..M110 (from the Astronomical Almanac or Sky Catalogue 2000), each
               with its own epoch: 2000 for most, 1986.5 for the open clusters and a
               few galaxies. Same columns; RA minutes and Dec minutes carry decimals.
               A minus sign on any Dec field makes the declination southern (M2 is
               written "00 -49").

Only the positions, the magnitudes and the catalogue names come from those files.
Each object keeps the epoch its source gives (2000.0, 1986.5 or 1950.0), so the program
precesses it from there; no proper motion is applied, except to Barnard's Star, whose
1950 position is moved on by 50 years of its catalogued proper motion (it moves 10" a
year; the equinox stays 1950). Seconds of RA and Dec are rounded to whole seconds.

The kind of each Messier object (cluster, nebula, galaxy) follows the file where it
says so (open clusters carry a C designation); the others and the popular names below
are the usual ones. The worked-example lines of star.cat (AA_page_*, the 1950 copy of
theta Per, HD 217987 with its rounded position) and the placeholder M102 are left out.

Regenerate (needs the package: apt-get install -y astronomical-almanac):

    python3 scripts/make_catalogues.py            # writes data/*.OBJ
    python3 scripts/make_catalogues.py --check    # fails if data/*.OBJ differ

Each line: epoch, RA h m s, the two-character sign text (" -" South, " +" North) right
after the RA seconds, Dec d m s without sign, then the description with its separating
blank. Descriptions are at most 28 characters so that a list line stays within the
54-column list window. Lines end in CR LF; there is no empty line at the end.
"""

import argparse
import math
import pathlib
import sys

SOURCE = pathlib.Path("/usr/share/aa")
DATA = pathlib.Path(__file__).resolve().parent.parent / "data"

MAX_OBJECTS = 100
MAX_DESCRIPTION = 28  # the leading blank included

GREEK = {
    "al": "alpha", "be": "beta", "ga": "gamma", "de": "delta", "ep": "epsilon", "ze": "zeta",
    "et": "eta", "th": "theta", "io": "iota", "ka": "kappa", "la": "lambda", "mu": "mu",
    "nu": "nu", "xi": "xi", "om": "omicron", "pi": "pi", "rh": "rho", "si": "sigma",
    "ta": "tau", "up": "upsilon", "ph": "phi", "ch": "chi", "ps": "psi",
}

# star.cat cuts a few names short or abbreviates them; these are their full forms.
STAR_NAMES = {
    "Aldebara": "Aldebaran",
    "Zubenelgen": "Zubenelgenubi",
    "Kaus_Aust.": "Kaus Australis",
    "Al_na'ir": "Alnair",
    "Rigil": "Rigil Kentaurus",
}

# Double and multiple stars among the star.cat entries, by their abbreviated name.
MULTIPLE_STARS = [
    "alCen(Rigil)", "al-1Cru(Acrux)", "beOri(Rigel)", "alSco(Antares)", "alUMi(Polaris)",
    "al-2Lib(Zubenelgen)", "th-1Eri(Acamar)", "epCMa(Adhara)", "alLeo(Regulus)", "thPer",
    "alCMa(Sirius)", "alCMi(Procyon)", "beCen(Hadar)", "gaCru(Gacrux)", "alAur(Capella)",
    "alVir(Spica)", "alCrB(Alphecca)",
]

# Kinds of the Messier objects whose line gives none (no C designation).
GLOBULAR = {2, 3, 4, 5, 9, 10, 12, 13, 14, 15, 19, 22, 28, 30, 53, 54, 55, 56, 62, 68, 69, 70,
            71, 72, 75, 79, 80, 92, 107}
NEBULA_KIND = {1: "SN remnant", 8: "diffuse", 17: "diffuse", 20: "diffuse", 42: "diffuse",
               43: "diffuse", 78: "reflection", 27: "planetary", 57: "planetary",
               76: "planetary", 97: "planetary"}
OPEN_WITHOUT_DESIGNATION = {18}
MISC = {24: "Sgr star cloud", 40: "double Winnecke 4", 73: "asterism of 4"}

POPULAR = {
    1: "Crab", 6: "Butterfly", 7: "Ptolemy's", 8: "Lagoon", 11: "Wild Duck", 13: "Hercules",
    16: "Eagle", 17: "Omega", 20: "Trifid", 22: "Sagittarius", 27: "Dumbbell", 31: "Andromeda",
    33: "Triangulum", 42: "Orion Nebula", 43: "De Mairan's", 44: "Beehive", 45: "Pleiades",
    51: "Whirlpool", 57: "Ring", 64: "Black Eye", 81: "Bode's", 82: "Cigar", 83: "S. Pinwheel",
    97: "Owl", 101: "Pinwheel", 104: "Sombrero",
}


def parse_dec(fields):
    """Dec fields as text -> (south, degrees as a positive real)."""
    south = any(f.startswith("-") for f in fields)
    d, m, s = (abs(float(f)) for f in fields)
    return south, d + m / 60 + s / 3600


def whole_seconds(value):
    return int(math.floor(value + 0.5))


def object_line(epoch, ra_hours, south, dec_degrees, description):
    ra = whole_seconds(ra_hours * 3600) % 86400
    dec = whole_seconds(dec_degrees * 3600)
    if dec > 90 * 3600:
        raise ValueError(f"{description}: declination beyond 90 degrees")
    if len(description) > MAX_DESCRIPTION:
        raise ValueError(f"description too long: {description!r}")
    sign = "-" if south else "+"
    return (f"{epoch:.1f} {ra // 3600:2d} {ra // 60 % 60:2d} {ra % 60:2d} {sign}"
            f" {dec // 3600:2d} {dec // 60 % 60:2d} {dec % 60:2d}{description}")


def read_catalogue(path):
    """One dict per object: epoch, ra (hours), south, dec (degrees, unsigned), mag, name, fields."""
    rows = []
    for line in path.read_text().splitlines():
        f = line.split()
        if len(f) < 13 or f[0].startswith("-"):
            continue
        ra = float(f[1]) + float(f[2]) / 60 + float(f[3]) / 3600
        south, dec = parse_dec(f[4:7])
        rows.append(dict(epoch=float(f[0]), ra=ra, south=south, dec=dec, mag=float(f[11]),
                         name=f[12], fields=f))
    return rows


def star_label(abbreviated):
    """'al-2Lib(Zubenelgen)' -> ('Zubenelgenubi', 'alpha-2 Lib')."""
    proper = ""
    if "(" in abbreviated:
        abbreviated, proper = abbreviated[:-1].split("(")
        proper = STAR_NAMES.get(proper, proper.replace("_", " "))
    letter, rest = abbreviated[:2], abbreviated[2:]
    index = ""
    if rest.startswith("-"):
        index, rest = rest[:2], rest[2:]
    bayer = f"{GREEK[letter]}{index} {rest}"
    return proper, bayer


def star_description(abbreviated):
    proper, bayer = star_label(abbreviated)
    if not proper:
        return f" {bayer[0].upper()}{bayer[1:]}"
    return f" {proper:<15}{bayer}" if len(proper) < 15 else f" {proper} {bayer}"


def messier_number(name):
    return int(name.split("_")[0][1:])


def messier_description(row, note=None):
    n = messier_number(row["name"])
    parts = row["name"].split("_")[1:]
    ngc = next((p for p in parts if p.startswith(("NGC", "IC"))), "")
    if ngc:
        prefix = "NGC" if ngc.startswith("NGC") else "IC"
        ngc = f"{prefix} {int(ngc[len(prefix):].split('-')[0])}"
    text = f" M{n:<4}{ngc:<9}" if ngc else f" M{n:<4}"
    return text + (note or POPULAR.get(n) or f"mag {row['mag']:.1f}")


def messier_kind(row):
    n = messier_number(row["name"])
    if n in MISC:
        return "misc"
    if any(p.startswith("C") and p[1:5].isdigit() for p in row["name"].split("_")[1:]):
        return "open"
    if n in OPEN_WITHOUT_DESIGNATION:
        return "open"
    if n in GLOBULAR:
        return "globular"
    if n in NEBULA_KIND:
        return "nebula"
    return "galaxy"


def build():
    stars = read_catalogue(SOURCE / "star.cat")
    messier = [r for r in read_catalogue(SOURCE / "messier.cat") if not r["name"].startswith("There")]
    # The AA_page_* lines are worked examples that repeat alpha Cen.
    by_name = {r["name"]: r for r in stars if r["epoch"] == 2000 and not r["name"].startswith("AA_")}

    def star_line(r, description=None):
        return object_line(r["epoch"], r["ra"], r["south"], r["dec"], description or star_description(r["name"]))

    def messier_line(r, note=None):
        return object_line(r["epoch"], r["ra"], r["south"], r["dec"], messier_description(r, note))

    files = {}
    # The 57 navigational stars and Polaris (the entries with a proper name), brightest first.
    bright = sorted((r for r in by_name.values() if "(" in r["name"]), key=lambda r: r["mag"])
    files["BRIGHT.OBJ"] = [star_line(r) for r in bright]
    files["MULTIPLE.OBJ"] = [star_line(by_name[n]) for n in MULTIPLE_STARS]

    kinds = {"open": [], "globular": [], "nebula": [], "galaxy": [], "misc": []}
    for r in messier:
        kinds[messier_kind(r)].append(r)
    files["OCLUSTER.OBJ"] = [messier_line(r) for r in kinds["open"]]
    files["GCLUSTER.OBJ"] = [messier_line(r) for r in kinds["globular"]]
    # A nebula without a popular name says what kind it is.
    files["NEBULAE.OBJ"] = [messier_line(r, POPULAR.get(messier_number(r["name"]), NEBULA_KIND[messier_number(r["name"])]))
                            for r in kinds["nebula"]]
    files["GALAXIES.OBJ"] = [messier_line(r) for r in kinds["galaxy"]]

    misc = [messier_line(r, MISC[messier_number(r["name"])]) for r in kinds["misc"]]
    misc.append(star_line(by_name["siOct"], " Sigma Octantis S. pole star"))
    # Barnard's Star: 1950 position (FK4) moved on to 2000 by its proper motion.
    barnard = next(r for r in stars if r["name"] == "Barnard")
    years = 50
    pm_ra_s = float(barnard["fields"][7]) * years / 100   # seconds of time
    pm_dec_as = float(barnard["fields"][8]) * years / 100  # arcseconds
    signed_dec = (-1 if barnard["south"] else 1) * barnard["dec"] + pm_dec_as / 3600
    misc.append(object_line(barnard["epoch"], barnard["ra"] + pm_ra_s / 3600, signed_dec < 0, abs(signed_dec),
                            " Barnard's Star (in 2000)"))
    files["MISC.OBJ"] = misc

    for name, lines in files.items():
        if not 0 < len(lines) <= MAX_OBJECTS:
            raise ValueError(f"{name}: {len(lines)} objects")
    return {name: "".join(line + "\r\n" for line in lines) for name, lines in files.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with data/ instead of writing")
    args = parser.parse_args()
    files = build()
    stale = []
    for name, text in files.items():
        path = DATA / name
        if args.check:
            if not path.exists() or path.read_bytes() != text.encode("ascii"):
                stale.append(name)
        else:
            path.write_bytes(text.encode("ascii"))
            print(f"{path}: {text.count(chr(10))} objects")
    if stale:
        print("out of date:", " ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
