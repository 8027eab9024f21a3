#!/usr/bin/env python3
"""Writes sample/TOPO.DIC: a made-up dictionary of a few hundred place names.

The names and codes are invented. The file shows every feature of the
format: notes, all nine classes, every relationship marker, subclass marks,
apostrophes, several codes of one class in one entry, entries without codes.
It is sorted in unsigned byte order and written with LF line ends.
Run it from the repository's top folder; the output is always the same.
"""
import random

rng = random.Random(2003)

HEADS = ["al", "bel", "bor", "cam", "dun", "el", "fen", "gar", "hol", "ist",
         "kel", "lin", "mor", "nor", "os", "pen", "quar", "ros", "sal", "tor",
         "ul", "ven", "wes", "yar", "zel"]
TAILS = ["ford", "ham", "ton", "wick", "by", "mere", "dale", "stead", "holm",
         "bourne", "combe", "ness", "field", "ridge", "wood", "brook", "ley"]
MIDS = ["", "", "", "a", "e", "i", "o", "en", "er"]

# A few codes per class, so that many entries share each code.
CLASS = {
    "1": ["1ab", "1ac", "1bd"],
    "2": ["2cd", "2ce", "2dx"],
    "3": ["3ef", "3eg"],
    "4": ["4al", "4hi", "4pk"],
    "5": ["5sl", "5ce", "5gm"],
    "6": ["6rv", "6lk", "6sp"],
    "7": ["7vl", "7ps"],
    "8": ["8fr", "8mk"],
    "9": ["9is", "9ar"],
}
MARKERS = [":", "&", "!", "?", "+", "<", ">", "=", "|", "#", "@", "^", '"']
SUBCLASS = ["north", "south", "east", "west", "upper", "lower", "old", "new"]
NOTES = ["note", "see", "old", "cf", "var"]


def classcode():
    code = rng.choice(CLASS[rng.choice(sorted(CLASS))])
    r = rng.random()
    if r < 0.12:
        return code + "'"
    if r < 0.24:
        return code + "-" + rng.choice(SUBCLASS)
    return code


def relcode():
    return rng.choice(MARKERS) + rng.choice("abcdefghx") + rng.choice(["", "y", "z"])


def fields():
    out = []
    if rng.random() < 0.25:
        out.append(rng.choice(NOTES))
    for _ in range(rng.randint(1, 4)):
        out.append(classcode())
    if rng.random() < 0.2:
        # Several codes of one class in one entry.
        c = rng.choice(sorted(CLASS))
        out += rng.sample(CLASS[c], 2)
    for _ in range(rng.randint(0, 2)):
        out.append(relcode())
    return out


entries = {}
while len(entries) < 320:
    name = rng.choice(HEADS) + rng.choice(MIDS) + rng.choice(TAILS)
    if name in entries:
        continue
    r = rng.random()
    if r < 0.03:
        entries[name] = ""                      # no codes at all
    elif r < 0.05:
        entries[name] = rng.choice(NOTES)       # only a note
    else:
        f = fields()
        tail = "/" if rng.random() < 0.05 else ""
        entries[name] = "/".join(f) + tail

# Entries with a known shape, used in the README's sample session.
entries["rivertown"] = "note/1ab/2cd-lake/:x"
entries["lake"] = "2cd-north/1ab"
entries["stonebridge"] = "1ab'/6rv/&x"
entries["harbourside"] = "note/9is/9ar/8fr'/@b/\"c"
for marker in MARKERS:
    entries["mark" + "abcdefghijklm"[MARKERS.index(marker)]] = "3ef/" + marker + "q"

lines = sorted((name + "*" + f).encode("ascii") for name, f in entries.items())
with open("sample/TOPO.DIC", "wb") as out:
    for line in lines:
        out.write(line + b"\n")
