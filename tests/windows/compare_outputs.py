#!/usr/bin/env python3
"""Compares the files a command wrote on Linux and under Windows.

    compare_outputs.py LINUX_DIR WINDOWS_DIR FILE... [--lf FILE...]

Two things are expected to differ and are taken out first: the Windows C runtime writes
text files with CRLF line ends (every line must have one; the files named after --lf, the
study tables and rainfall files the program writes byte for byte, must have none on either
side), and the per-run report's Date and CPU-time lines depend on the moment and the
machine. What is left must be byte for byte the same. Where it is not, each differing field
(between blanks, TABs, commas or semicolons) is classified: the same number printed with the
same decimals but a last digit one apart (a C runtime rounding the decimal conversion
differently), a number printed in full (the shortest text that reads back as its double, as
the study tables write them) whose double is at most a few units in the last place away (a C
math library rounding pow's last bit otherwise, docs/windows.md), the same NaN spelt
differently (glibc prints "nan", msvcrt "-nan(ind)" or "1.#QNAN"), or the same path with the
platform's directory separator (a report names its own file: ".\\out_1.txt" on Windows).
Anything else fails. Every difference is listed.
"""
import math
import re
import struct
import sys

MASKED = (re.compile(rb"^Date:"), re.compile(rb"^CPU elapsed time"))
NAN = re.compile(rb"^[-+]?(nan|nan\(ind\)|nan\(snan\)|1\.#q?nan0*|1\.#ind0*)$", re.I)
NUMBER = re.compile(rb"^[-+]?\d+(\.(\d*))?([eE][-+]?\d+)?$")


# Units in the last place that a study table's full-precision number may be off by.
LAST_BITS = 4


def lines_of(path, crlf):
    data = open(path, "rb").read()
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    if not crlf and any(line.endswith(b"\r") for line in lines):
        raise SystemExit(f"{path}: a CRLF line end in a file the program writes byte for byte")
    if crlf:
        bare = [i + 1 for i, line in enumerate(lines) if not line.endswith(b"\r")]
        if bare:
            raise SystemExit(f"{path}: line {bare[0]} has no CRLF line end (text mode lost?)")
        lines = [line[:-1] for line in lines]
    return [b"<masked>" if any(m.match(line) for m in MASKED) else line for line in lines]


def decimals(m):
    return len(m.group(2) or b"")


def exponent(m):
    return (m.group(3) or b"").lower()


def mantissa(m):
    return float(m.string[: m.start(3)] if m.group(3) else m.string)


def last_digit_apart(a, b):
    """The same conversion of nearly the same value: one unit apart in the last place."""
    ma, mb = NUMBER.match(a), NUMBER.match(b)
    if not ma or not mb or decimals(ma) != decimals(mb) or exponent(ma) != exponent(mb):
        return False
    unit = 10.0 ** -decimals(ma)
    return math.isclose(abs(mantissa(ma) - mantissa(mb)), unit, rel_tol=1e-6)


def ordered(x):
    """The double's place among all doubles, for counting units in the last place."""
    n = struct.unpack("<q", struct.pack("<d", x))[0]
    return n if n >= 0 else -(n & 0x7FFFFFFFFFFFFFFF)


def last_bits_apart(a, b):
    """Two doubles printed in full a few units in the last place apart."""
    ma, mb = NUMBER.match(a), NUMBER.match(b)
    if not ma or not mb:
        return None
    digits = [len(re.sub(rb"[^0-9]", b"", m.string[: m.start(3)] if m.group(3) else m.string)
                  .lstrip(b"0")) for m in (ma, mb)]
    if max(digits) < 15:  # a number printed to fewer places cannot show its last bit
        return None
    x, y = float(a), float(b)
    if not (math.isfinite(x) and math.isfinite(y)) or (x < 0) != (y < 0):
        return None
    ulps = abs(ordered(x) - ordered(y))
    return ulps if 0 < ulps <= LAST_BITS else None


def classify(a, b):
    if a.replace(b"\\", b"/") == b.replace(b"\\", b"/"):
        return "directory separator"
    if NAN.match(a) and NAN.match(b):
        return "NaN spelling"
    if last_digit_apart(a, b):
        return "last digit"
    ulps = last_bits_apart(a, b)
    if ulps:
        return f"last bit{'s' if ulps > 1 else ''} of the double ({ulps} ulp)"
    return None


def main():
    linux_dir, windows_dir, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    failed = False
    crlf = True
    for name in files:
        if name == "--lf":
            crlf = False
            continue
        ours = lines_of(f"{linux_dir}/{name}", crlf=False)
        theirs = lines_of(f"{windows_dir}/{name}", crlf=crlf)
        if ours == theirs:
            taken_out = "CRLF and the Date/CPU-time lines" if crlf else "the Date/CPU-time lines"
            print(f"  {name}: identical (after {taken_out})")
            continue
        if len(ours) != len(theirs):
            print(f"  {name}: {len(ours)} lines on Linux, {len(theirs)} under Windows")
            failed = True
            continue
        notes = []
        for number, (x, y) in enumerate(zip(ours, theirs), 1):
            if x == y:
                continue
            fx, fy = re.split(rb"([\t ,;]+)", x), re.split(rb"([\t ,;]+)", y)
            if len(fx) != len(fy):
                notes.append((number, None, x, y))
                continue
            for a, b in zip(fx, fy):
                if a != b:
                    notes.append((number, classify(a, b), a, b))
        bad = [n for n in notes if n[1] is None]
        print(f"  {name}: {len(notes)} field(s) differ, {len(bad)} beyond the printed precision")
        for number, kind, a, b in notes[:20]:
            print(f"    line {number}: {a.decode(errors='replace')!r} vs "
                  f"{b.decode(errors='replace')!r} ({kind or 'DIFFERENT'})")
        failed = failed or bool(bad)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
