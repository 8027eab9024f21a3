#!/usr/bin/env python3
"""Writes src/console/unicode.cc: the ranges of the code points a message
escapes even where the terminal shows UTF-8, from the Unicode data of
this Python (unicodedata), which says its version in the file; and the
same ranges into completions/topolook, between its lines "# unicode:"
and "# end of unicode", for the names the completion inserts.

usage: makeunicode.py [OUT]

OUT is src/console/unicode.cc beside this script by default. The ranges
are those of the general categories Cc (controls), Cf (format characters:
bidirectional overrides and isolates, zero-width characters), Zl and Zp
(line and paragraph separators), Co (private use), Cs (surrogates) and Cn
(unassigned), merged where they meet. Beside them, the ranges of the
combining marks (Mn, Mc and Me), which a name shows as they are only
where a character shown as it is comes before them.
"""
import os
import sys
import unicodedata

ESCAPED = {"Cc", "Cf", "Zl", "Zp", "Co", "Cs", "Cn"}
MARKS = {"Mn", "Mc", "Me"}


def rangesof(categories):
    ranges = []
    for cp in range(0x110000):
        if unicodedata.category(chr(cp)) not in categories:
            continue
        if ranges and ranges[-1][1] == cp - 1:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp])
    return ranges


def lookup(f, table, name):
    f.write("bool %s(unsigned cp)\n{\n" % name)
    f.write("    size_t lo = 0, hi = sizeof %s / sizeof %s[0];\n" % (table, table))
    f.write("    while (lo < hi) {   // the first range that does not end below cp\n")
    f.write("        const size_t mid = lo + (hi - lo) / 2;\n")
    f.write("        if (%s[mid].hi < cp)\n            lo = mid + 1;\n        else\n            hi = mid;\n    }\n" % table)


def main():
    if any(a in ("-h", "--help") for a in sys.argv[1:]):
        print(__doc__.strip())
        return
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src", "console", "unicode.cc")
    ranges = rangesof(ESCAPED)
    marks = rangesof(MARKS)
    with open(out, "w") as f:
        f.write("// Made by tools/makeunicode.py from the Unicode %s data: do not edit.\n" % unicodedata.unidata_version)
        f.write("// The code points a message escapes where the terminal shows UTF-8: the\n")
        f.write("// general categories Cc, Cf, Zl, Zp, Co, Cs and Cn, as ranges in order.\n")
        f.write('#include "console/console.h"\n\n')
        f.write("namespace {\n\nstruct range {\n    unsigned lo, hi;\n};\n\nconst range escaped[] = {\n")
        for lo, hi in ranges:
            f.write("    {0x%X, 0x%X},\n" % (lo, hi))
        f.write("};\n\n// The combining marks: Mn, Mc and Me.\nconst range marks[] = {\n")
        for lo, hi in marks:
            f.write("    {0x%X, 0x%X},\n" % (lo, hi))
        f.write("};\n\n} // namespace\n\n")
        lookup(f, "escaped", "unishown")
        f.write("    return lo == sizeof escaped / sizeof escaped[0] || cp < escaped[lo].lo;\n}\n\n")
        lookup(f, "marks", "unimark")
        f.write("    return lo < sizeof marks / sizeof marks[0] && cp >= marks[lo].lo;\n}\n")
    if len(sys.argv) <= 1:
        completion(ranges, here)


def completion(ranges, here):
    path = os.path.join(here, "..", "completions", "topolook")
    with open(path) as f:
        text = f.read()
    start = text.index("# unicode:")
    end = text.index("# end of unicode")
    lines = ["# unicode: made by tools/makeunicode.py from the Unicode %s data: the code\n" % unicodedata.unidata_version,
             "# points above 0x7F a name shows escaped, as ranges lo-hi in hexadecimal.\n",
             "_topolook_escaped=("]
    line = ""
    for lo, hi in ranges:
        if hi < 0x80:
            continue
        item = "%X-%X" % (max(lo, 0x80), hi)
        if len(line) + len(item) > 70:
            lines.append(line.rstrip() + "\n    ")
            line = ""
        line += item + " "
    lines.append(line.rstrip() + ")\n")
    text = text[:start] + "".join(lines) + text[end:]
    with open(path, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
