"""Hostile inputs as a new user types them: each refused by name, with the exit status of its
kind, and no file of the folder touched (not one byte, nor one file added)."""
import hashlib
import os

import pytest

from conftest import run

USAGE, FAILURE, SUCCESS = 2, 1, 0

SHORT = ("name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,CN,EIA[%],Rd[%],rundays\n"
         "short,rain_desmoines_2005.txt,15,60,0,3,75,50,10,{rundays}\n")
UNCERTAIN = ["--uncertain", "Kcz=lognormal(auto,3)"]


def snapshot(folder):
    """Every file of the folder, by name, with the SHA-256 of its bytes."""
    return {p.name: hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(folder.iterdir()) if p.is_file()}


@pytest.fixture
def hostile(program, example):
    """The example folder with what the cases read: a short design table and its results,
    a three-sample study, and the files a user gets wrong."""
    (example / "short.csv").write_text(SHORT.format(rundays=3))
    (example / "long.csv").write_text(SHORT.format(rundays=400))
    (example / "edited_designs.csv").write_text(SHORT.format(rundays=3).replace(",15,", ",16,"))
    (example / "tiny.csv").write_text(
        SHORT.format(rundays=3).replace("rundays\n", "rundays,TribA[m2]\n").replace(",3\n", ",3,0.4\n"))
    (example / "fraction_costs.csv").write_text(
        "item,value\nmaintenance[$/m2/yr],2\ndiscount_rate[%],0.03\nlife[yr],25\n")
    (example / "hot.csv").write_text(
        SHORT.format(rundays=3).replace("rundays\n", "rundays,warming[K]\n").replace(",3\n", ",3,275\n"))
    (example / "nul.csv").write_bytes(
        (SHORT.format(rundays=3) + "short\0b,rain_desmoines_2005.txt,15,60,0,3,75,50,10,3\n")
        .replace("short,", "short\0a,").encode())
    (example / "hours.csv").write_text("hour,fraction\n0,0\n1000000000,1\n")
    for args in (["run", "short.csv", "--output", "results.csv", "--per-year", "years.csv"],
                 ["uncertainty", "short.csv", *UNCERTAIN, "--samples", "3",
                  "--output", "samples.csv"],
                 ["uncertainty", "short.csv", *UNCERTAIN, "--samples", "3", "--costs",
                  "costs.csv", "--output", "priced.csv"]):
        done = run(program, *args, cwd=example)
        assert done.returncode == SUCCESS, done.stderr
    lines = (example / "samples.csv").read_text().splitlines()
    cells = lines[2].split(",")
    cells[2] = "9.99"  # a drawn Kcz edited by hand
    (example / "edited.csv").write_text("\n".join([lines[0], lines[1], ",".join(cells)]) + "\n")
    (example / "edited.csv.study").write_bytes((example / "samples.csv.study").read_bytes())
    (example / "kept.csv").write_text("\n".join(lines[:2]) + "\n")
    (example / "kept.csv.study").write_bytes((example / "samples.csv.study").read_bytes())
    priced = (example / "priced.csv").read_text().splitlines()
    (example / "priced_kept.csv").write_text("\n".join(priced[:2]) + "\n")
    (example / "priced_kept.csv.study").write_bytes((example / "priced.csv.study").read_bytes())
    (example / "dearer_costs.csv").write_text(
        (example / "costs.csv").read_text().replace("surface[$/m2],60", "surface[$/m2],70"))
    os.symlink("results.csv", example / "link.pdf")
    os.symlink("results.csv", example / "link.html")
    os.symlink("rain_desmoines_2005.txt", example / "rain_link.csv")
    os.symlink("results.csv", example / "picture.png")
    return example


CASES = [
    # (arguments, status, a part of what stderr says)
    # Every output against every input, through links too.
    (["report", "results.csv", "--output", "r.html", "--pdf", "rain_desmoines_2005.txt"], FAILURE,
     "--pdf 'rain_desmoines_2005.txt' would replace the input file 'rain_desmoines_2005.txt'"),
    (["report", "results.csv", "--output", "r.html", "--pdf", "link.pdf"], FAILURE,
     "--pdf 'link.pdf' would replace the input file 'results.csv'"),
    (["report", "results.csv", "--output", "link.html"], FAILURE,
     "--output 'link.html' would replace the input file 'results.csv'"),
    (["size", "costs.csv", "--target", "inot<=2", "--output", "s.csv"], FAILURE,
     "costs.csv, line 1: this is a cost table (item,value), not a design table: give it with "
     "--costs"),
    (["report", "years.csv", "--output", "r.html"], FAILURE,
     "years.csv: a per-year table (run or size --per-year), not a study table: give the table "
     "the study wrote (RESULTS.csv, SIZING.csv), with --per-year years.csv"),
    (["report", "results.csv", "--output", "r.html", "--per-year", "samples.csv"], FAILURE,
     "samples.csv: --per-year takes the per-year table run or size --per-year writes, not the "
     "samples of an uncertainty study"),
    (["report", "results.csv", "--output", "r.pdf"], FAILURE,
     "--output 'r.pdf': the page's name must end in .html (the report is an HTML page; --pdf"),
    (["report", "results.csv", "--output", "r.html", "--xlsx", "r.xls"], FAILURE,
     "--xlsx 'r.xls': the workbook's name must end in .xlsx"),
    (["plot", "study", "results.csv", "--x", "Rd", "--y", "overflows_per_year", "--output",
      "picture.png"], FAILURE, "--output 'picture.png' would replace the input file 'results.csv'"),
    (["run", "short.csv", "--output", "out/short.txt", "--details", "out"], FAILURE,
     "the report 'out/short.txt' and the output 'out/short.txt' are the same file"),
    (["run", "short.csv", "--output", "r.csv", "--per-year", "rain_link.csv"], FAILURE,
     "the per-year table 'rain_link.csv' would replace the input file"),
    (["uncertainty", "short.csv", *UNCERTAIN, "--samples", "2", "--output", "s.csv",
      "--summary", "rain_desmoines_2005.txt"], FAILURE,
     "the summary 'rain_desmoines_2005.txt' would replace the input file"),
    (["size", "short.csv", "--target", "inot<=2", "--costs", "costs.csv", "--output",
      "costs.csv"], FAILURE,
     "the output 'costs.csv' would replace the input file 'costs.csv'"),
    (["uncertainty", "short.csv", *UNCERTAIN, "--samples", "2", "--output", "s.csv",
      "--summary", "s.csv"], FAILURE,
     "the summary 's.csv' and the output 's.csv' are the same file"),
    # Numbers by one rule, the range in the refusal, bounded before anything is allocated.
    (["uncertainty", "short.csv", *UNCERTAIN, "--samples", "1e12", "--output", "s.csv"], USAGE,
     "--samples: a whole number from 1 to 1000000, not '1e12'"),
    (["uncertainty", "short.csv", *UNCERTAIN, "--samples", "5000000000", "--output", "s.csv"],
     USAGE, "--samples: a whole number from 1 to 1000000, not '5000000000'"),
    (["uncertainty", "short.csv", *UNCERTAIN, "--samples", "2", "--seed",
      "18446744073709551616", "--output", "s.csv"], FAILURE,
     "--seed '18446744073709551616': a whole number from 0 to 18446744073709551615"),
    (["size", "short.csv", "--target", "inot<=2", "--jobs", "100000", "--output", "s.csv"], USAGE,
     "--jobs: a whole number from 0 to 4096, not '100000'"),
    (["rain", "--mass-curve", "hours.csv", "--depth", "50", "--source-units", "mm", "--output",
      "storm"], FAILURE, "hours.csv, line 3, field 1: hour 1000000000: a design storm's mass "
     "curve spans at most 8784 hours"),
    (["rain", "--design-storm", "scs-ii", "--depth", "50", "--source-units", "mm",
      "--dry-days-after", "2000000000", "--output", "storm"], USAGE,
     "--dry-days-after: a whole number from 0 to 36600"),
    (["sweep", "short.csv", "--vary", "Rd=1:1e5:1", "--vary", "dmin=1:1e5:1", "--output",
      "s.csv"], FAILURE, "--vary: 1 base design(s) x 100000 x 100000 values make 1e+10 designs, "
     "more than the million a sweep writes"),
    # Resume proves the rows it keeps.
    (["uncertainty", "short.csv", *UNCERTAIN, "--samples", "3", "--output", "edited.csv",
      "--resume"], FAILURE, "edited.csv, line 3, field 3: --resume: sample 2 of design 'short' "
     "holds Kcz = 9.99, but --seed 1 draws "),
    (["uncertainty", "short.csv", *UNCERTAIN, "--samples", "3", "--seed", "7", "--output",
      "kept.csv", "--resume"], FAILURE,
     "kept.csv.study: --resume: kept.csv was computed with --seed 1, this study has --seed 7"),
    (["uncertainty", "short.csv", *UNCERTAIN, "--samples", "4", "--output", "kept.csv",
      "--resume"], FAILURE, "was computed with --samples 3, this study has --samples 4"),
    (["uncertainty", "short.csv", *UNCERTAIN, "--samples", "3", "--costs", "dearer_costs.csv",
      "--output", "priced_kept.csv", "--resume"], FAILURE,
     "--resume: the cost table (--costs) changed since priced_kept.csv was computed"),
    (["uncertainty", "edited_designs.csv", *UNCERTAIN, "--samples", "3", "--output", "kept.csv",
      "--resume"], FAILURE, "--resume: the design table (its rows or units) changed since "
     "kept.csv was computed"),
    # Names, targets that cannot apply, implausible storms and catchments under --strict.
    (["run", "nul.csv", "--output", "r.csv", "--details", "out"], FAILURE,
     "nul.csv, line 2, field 1: column 'name': the design's name holds a NUL byte (byte 0x00)"),
    (["size", "short.csv", "--target", "drawdown_h<=48", "--output", "s.csv"], FAILURE,
     "--target 'drawdown_h<=48': drawdown_h is a design storm's metric, and design 'short' runs "
     "on no design-storm record"),
    (["run", "short.csv", "--target", "storm_overflow_depth<=1", "--output", "r.csv"], FAILURE,
     "storm_overflow_depth is a design storm's metric"),
    (["rain", "--design-storm", "scs-ii", "--depth", "76", "--source-units", "in", "--strict",
      "--output", "storm"], FAILURE, "puts 826 mm (32.5 in) in one hour, more than the world's "
     "record hour (305 mm"),
    (["run", "tiny.csv", "--strict", "--output", "r.csv"], FAILURE,
     "TribA = 0.4 m2: a catchment under 10 m2"),
    (["run", "short.csv", "--costs", "fraction_costs.csv", "--strict", "--output", "r.csv"],
     FAILURE, "fraction_costs.csv: discount_rate[%] = 0.03: a fraction? the rate is a percentage"),
    (["run", "hot.csv", "--strict", "--output", "r.csv"], FAILURE,
     "warming = 275 K: a warming of more than 10 K is beyond every projection"),
    (["rain", "--from", "hourly", "rain_desmoines_2005.txt", "--start", "2005-01-01T00:00",
      "--scale", "110", "--strict", "--output", "r"], FAILURE,
     "--scale 110: a factor above 5 (a percentage typed as the factor?"),
    (["rain", "--from", "hourly", "rain_desmoines_2005.txt", "--start", "2005-01-01T00:00",
      "--warming", "2", "--heavy-percentile", "0.95", "--strict", "--output", "r"], FAILURE,
     "--heavy-percentile 0.95: a fraction?"),
    # Messages: what was typed, and what to do.
    (["run", "short.csv", "--target", "capture_pct>=0.9", "--strict", "--output", "r.csv"],
     FAILURE, "--target 'capture_pct>=0.9': 0.9 %: a fraction? capture_pct is a percentage "
     "(90 for 90 %)"),
    (["size", "short.csv", "--target", "inot<=2", "--ouput", "s.csv"], USAGE,
     "unknown option '--ouput' (did you mean '--output'?); size --help lists the options"),
    (["size", "short.csv", "--target", "inot<=2", "--toleranse", "0.5", "--output", "s.csv"],
     USAGE, "unknown option '--toleranse' (did you mean '--tolerance'?)"),
    (["report", "results.csv", "--output", "r.html", "--pfd", "r.pdf"], USAGE,
     "(did you mean '--pdf'?)"),
    (["size", "short.csv", "--target", "max_overflows_in_a_year=<2", "--output", "s.csv"], FAILURE,
     "'=<' is not an operator (did you mean <=?)"),
    (["run", "long.csv", "--output", "r.csv"], FAILURE,
     "rundays = 400 needs 9601 hourly records, the record has 8761 (rain_desmoines_2005.txt): "
     "give rundays at most 365"),
    (["rain", "--from", "noaa-hpd", "noaa_desmoines_1990.csv", "--start", "1989-06-01",
      "--output", "r"], FAILURE, "--start 1989-06-01 is before the inputs' first record "
     "(1990-01-01 00:00): give --start 1990-01-01 or later"),
]


@pytest.mark.parametrize("args, status, message", CASES, ids=[" ".join(c[0]) for c in CASES])
def test_a_hostile_input_is_refused_by_name_and_harms_no_file(program, hostile, args, status,
                                                              message):
    if args[0] == "plot" and not (program.parent / "pondara_multiple_plot.so").exists():
        pytest.skip("a build without plots")
    before = snapshot(hostile)
    done = run(program, *args, cwd=hostile)
    assert done.returncode == status, done.stderr
    assert message in done.stderr
    assert "written" not in done.stdout.lower(), done.stdout  # "Period written" among them
    assert snapshot(hostile) == before
    assert not (hostile / "out").exists()


def test_doubts_warn_and_write(program, hostile):
    """Without --strict the same doubts are warnings: the file is written, the doubt told."""
    done = run(program, "rain", "--design-storm", "scs-ii", "--depth", "76", "--source-units",
               "in", "--output", "storm", cwd=hostile)
    assert done.returncode == SUCCESS, done.stderr
    assert "warning: the design storm scs-ii 76.00 in puts 826 mm" in done.stderr
    assert (hostile / "storm.txt").exists()
    done = run(program, "rain", "--design-storm", "scs-ii", "--depth", "4", "--source-units",
               "in", "--output", "fine", cwd=hostile)
    assert done.returncode == SUCCESS and "warning" not in done.stderr, done.stderr
    done = run(program, "run", "tiny.csv", "--output", "r.csv", cwd=hostile)
    assert done.returncode == SUCCESS, done.stderr
    assert "(an area in acres? 0.4 acre = 1619 m2)" in done.stderr
