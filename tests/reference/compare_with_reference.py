#!/usr/bin/env python3
"""Runs pondara_multiple and the reference model on the same batches and
compares the two summary files byte for byte.

Usage: compare_with_reference.py PATH_TO_pondara_multiple [PATH_TO_full_precision_results]

With the second program, the results behind each summary column (precipitation,
runon, runoff, ET, recharge, drain, longest ponding, overflow count) are also
compared at 17 significant digits with the reference model's --dump. The
tolerance there is zero: both sides perform the same IEEE double operations in
the same order with the same C math library, so any difference means one of
them reads a formula differently, even where the summary's three decimals hide
it.

Four batches are compared:
  * SI example: examples/designs.txt with its rainfall files;
  * US example: examples/designs_us.txt with its rainfall file in inches;
  * SI stress: tests/reference/reference_si_stress.txt, designs on the example
    rainfall chosen to reach what the example batch never does: the
    Green-Ampt ponding test, the lower-bound corrections of the storage and
    native layers, a run ending inside a storm phase and one ending ponded;
  * US customary: tests/reference/reference_us.txt, whose rainfall files are
    made here from slices of the example records converted from mm to
    inches with six decimals, so both programs read identical inch values.

On a mismatch every differing line is printed from both files, with the
difference of each numeric field, and the exit status is 1.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.dirname(os.path.dirname(HERE))
EXAMPLES = os.path.join(SOURCE_ROOT, "examples")
REFERENCE = os.path.join(HERE, "pondara_reference.py")

# (stem written, example record it is cut from, first hour, records kept)
US_RAINFALL = (
    ("rain_us_desmoines", "rain_desmoines_1990", 2880, 2881),  # May to August
    ("rain_us_columbus", "rain_columbus_1993", 3624, 2881),    # June to September
)


def make_us_rainfall(workdir):
    for stem, source, first_hour, count in US_RAINFALL:
        with open(os.path.join(EXAMPLES, source + ".txt")) as fh:
            lines = fh.read().split("\n")
        records = [ln.split("\t") for ln in lines[1:] if ln.strip()]
        part = records[first_hour:first_hour + count]
        if len(part) != count:
            raise SystemExit("%s holds too few records for the US fixture" % source)
        out = ["time_h\tprecip_in\tpet_in"]
        for k, rec in enumerate(part):
            out.append("%d\t%.6f\t%.6f" % (k, float(rec[1]) / 25.4, float(rec[2]) / 25.4))
        with open(os.path.join(workdir, stem + ".txt"), "w") as fh:
            fh.write("\n".join(out) + "\n")


def run(cmd, cwd):
    started = time.monotonic()
    proc = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True)
    elapsed = time.monotonic() - started
    if proc.returncode != 0:
        sys.stderr.write("command failed (%d): %s\n%s%s" % (proc.returncode, " ".join(cmd),
                                                         proc.stdout, proc.stderr))
        raise SystemExit(1)
    return elapsed


def to_number(text):
    try:
        return float(text)
    except ValueError:
        return None


def compare(label, program_file, reference_file):
    with open(program_file, "rb") as fh:
        program = fh.read()
    with open(reference_file, "rb") as fh:
        reference = fh.read()
    if program == reference:
        lines = program.decode().count("\n")
        print("%s: summaries identical (%d bytes, %d lines)" % (label, len(program), lines))
        return True
    print("%s: summaries DIFFER" % label)
    p_lines = program.decode(errors="replace").split("\n")
    r_lines = reference.decode(errors="replace").split("\n")
    for i in range(max(len(p_lines), len(r_lines))):
        p = p_lines[i] if i < len(p_lines) else "<missing>"
        r = r_lines[i] if i < len(r_lines) else "<missing>"
        if p == r:
            continue
        print("  line %d" % (i + 1))
        print("    program:   %r" % p)
        print("    reference: %r" % r)
        p_fields = p.split("\t")
        r_fields = r.split("\t")
        for j in range(min(len(p_fields), len(r_fields))):
            if p_fields[j] == r_fields[j]:
                continue
            a, b = to_number(p_fields[j]), to_number(r_fields[j])
            if a is not None and b is not None:
                print("    column %d: program %s, reference %s, difference %.6g"
                      % (j + 1, p_fields[j].strip(), r_fields[j].strip(), a - b))
            else:
                print("    column %d: program %r, reference %r" % (j + 1, p_fields[j], r_fields[j]))
        if len(p_fields) != len(r_fields):
            print("    field counts: program %d, reference %d" % (len(p_fields), len(r_fields)))
    return False


# Columns of the reference's --dump (the model's twelve results) behind the
# program's full-precision columns: Dprecip Drunon Drunoff Devap Drecharge
# Dudrain tctpmax inot.
DUMP_COLUMNS = (0, 3, 4, 5, 6, 7, 9, 11)
DUMP_NAMES = ("Precip", "Runon", "Runoff", "Evap", "Recharge", "Drain", "maxpond", "Overflows")


def dump_values(text):
    rows = []
    for line in text.splitlines():
        if line.startswith("run "):
            rows.append([float(x) for x in line.split(":", 1)[1].split()])
    return rows


def compare_full_precision(label, program_text, reference_text):
    program = dump_values(program_text)
    reference = [[r[c] for c in DUMP_COLUMNS] for r in dump_values(reference_text)]
    if len(program) != len(reference) or not program:
        print("%s: full precision: %d runs against %d" % (label, len(program), len(reference)))
        return False
    ok = True
    for run, (p, r) in enumerate(zip(program, reference), start=1):
        for name, a, b in zip(DUMP_NAMES, p, r):
            if a != b:
                ok = False
                print("%s: run %d %s: program %.17g, reference %.17g" % (label, run, name, a, b))
    if ok:
        print("%s: full precision identical (%d runs x %d results)"
              % (label, len(program), len(DUMP_NAMES)))
    return ok


def output_of(cmd, cwd):
    proc = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True)
    if proc.returncode != 0:
        sys.stderr.write("command failed (%d): %s\n%s" % (proc.returncode, " ".join(cmd),
                                                         proc.stderr))
        raise SystemExit(1)
    return proc.stdout


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    full_precision = os.path.abspath(sys.argv[2]) if len(sys.argv) == 3 else None
    ok = True
    with tempfile.TemporaryDirectory(prefix="pondara_ref_") as work:
        for name in os.listdir(EXAMPLES):
            if name == "soilsQAV.txt" or (
                    name.startswith(("designs", "rain_")) and name.endswith(".txt")):
                shutil.copy(os.path.join(EXAMPLES, name), work)
        shutil.copy(os.path.join(HERE, "reference_si_stress.txt"), work)
        shutil.copy(os.path.join(HERE, "reference_us.txt"), work)
        make_us_rainfall(work)

        for label, stem, units in (("SI example", "designs", "si"),
                                   ("US example", "designs_us", "us"),
                                   ("SI stress", "reference_si_stress", "si"),
                                   ("US", "reference_us", "us")):
            t_prog = run([program, "batch", "--input", stem, "--output", "summary_" + stem,
                          "--units", units, "--quiet"], work)
            t_ref = run([sys.executable, REFERENCE, "--workdir", work, "--input", stem,
                         "--output", os.path.join(work, "reference_" + stem + ".txt"),
                         "--units", units], work)
            print("%s batch: program %.2f s, reference %.2f s" % (label, t_prog, t_ref))
            ok = compare(label, os.path.join(work, "summary_" + stem + ".txt"),
                         os.path.join(work, "reference_" + stem + ".txt")) and ok
            if full_precision:
                mine = output_of([full_precision, work, stem, units], work)
                theirs = output_of([sys.executable, REFERENCE, "--workdir", work, "--input", stem,
                                    "--output", os.path.join(work, "dump_" + stem + ".txt"),
                                    "--units", units, "--dump"], work)
                ok = compare_full_precision(label, mine, theirs) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
