"""The checks codes ask for: rain-day percentiles (against numpy), the worst year, the
per-year rows, and a design-storm file in every command."""
import csv
import subprocess

import numpy as np
import pytest

import pondara

DESIGN = {"avet": 0.3, "dmin": 15, "Srz": 60, "St": 30, "Nsoil": 4, "Kcz": 0.34, "Urate": 0,
          "CN": 75, "EIA": 50}


def day_depths_mm(path):
    """Daily totals (mm) of a rainfall file in mm: hour k of the file is day k // 24."""
    rows = [line.split("\t") for line in open(path).read().splitlines()[1:] if line.strip()]
    hours = len(rows) - 1  # the closing record falls in the last hour of the run
    days = {}
    for k, row in enumerate(rows):
        day = min(k, hours - 1) // 24
        days[day] = days.get(day, 0.0) + float(row[1]) / 10
    return np.array([v * 10 for v in days.values()])


def test_day_percentiles_are_numpys(in_example):
    depths = []
    for stem in ("rain_desmoines_1990", "rain_desmoines_2005"):
        d = day_depths_mm(f"{stem}.txt")
        depths.extend(d[d >= 2.54 * (1 - 1e-9)])
    records = [pondara.read_rainfall(f"{s}.txt") for s in ("rain_desmoines_1990",
                                                            "rain_desmoines_2005")]
    res = pondara.simulate(pondara.Design(Rd=4, **DESIGN), records)
    for p in (85, 90, 95):
        assert getattr(res, f"p{p}_day_depth") == pytest.approx(np.percentile(depths, p),
                                                                 rel=1e-12)
    rows = res.per_year
    assert [r["rain_days"] for r in rows] == [
        float(np.sum(day_depths_mm(f"{s}.txt") >= 2.54 * (1 - 1e-9)))
        for s in ("rain_desmoines_1990", "rain_desmoines_2005")]


def test_per_year_rows_sum_to_the_totals_and_name_the_worst_year(in_example):
    records = [pondara.read_rainfall(f"{s}.txt") for s in ("rain_desmoines_1990",
                                                            "rain_desmoines_2005")]
    res = pondara.simulate(pondara.Design(Rd=4, **DESIGN), records)
    rows = res.per_year
    assert [r["year"] for r in rows] == [1, 1]
    for name in ("Dprecip", "Drunon", "Drunoff"):
        assert sum(r[name] for r in rows) == pytest.approx(getattr(res, name), rel=1e-12)
    assert sum(r["overflows"] for r in rows) == res.inot
    assert res.max_overflows_in_a_year == max(r["overflows"] for r in rows)
    assert res.max_overflows_in_a_year > res.overflows_per_year
    assert res.drawdown_h is None and res.storm_overflow_depth is None
    assert res.as_dict()["max_overflows_in_a_year"] == res.max_overflows_in_a_year


def test_per_year_frame_is_the_list(in_example):
    pandas = pytest.importorskip("pandas")
    res = pondara.simulate(pondara.Design(Rd=4, **DESIGN),
                           pondara.read_rainfall("rain_desmoines_1990.txt"))
    frame = res.per_year_frame()
    assert isinstance(frame, pandas.DataFrame)
    assert frame.to_dict("records") == res.per_year


def test_a_design_storm_runs_in_every_command(in_example, pondara_multiple):
    def run(*args):
        return subprocess.run([pondara_multiple, *args], cwd=in_example, check=True,
                              capture_output=True, text=True)

    run("rain", "--design-storm", "scs-ii", "--depth", "3", "--source-units", "in",
        "--dry-days-after", "4", "--output", "scs2")
    # Python.
    storm = pondara.read_rainfall("scs2.txt")
    res = pondara.simulate(pondara.Design(Rd=4, **DESIGN), storm)
    assert res.drawdown_h > 0
    assert res.storm_overflow_depth == pytest.approx(res.Drunoff * 10, rel=1e-12)
    assert res.per_year == []
    # run, with the same numbers as Python.
    with open(in_example / "storm.csv", "w") as f:
        f.write("name,rain,avet[cm/day],dmin[cm],Srz[cm],St[cm],Nsoil,Kcz[cm/h],Urate[cm/h],"
                "CN,EIA[%],Rd[%]\n"
                "g,scs2.txt,0.3,15,60,30,4,0.34,0,75,50,4\n")
    run("run", "storm.csv", "-o", "storm_results.csv", "--per-year", "storm_years.csv")
    row = next(csv.DictReader(open(in_example / "storm_results.csv")))
    assert float(row["drawdown_h[h]"]) == res.drawdown_h
    assert float(row["Drunoff[cm]"]) == res.Drunoff
    assert list(csv.DictReader(open(in_example / "storm_years.csv"))) == []
    # size, on the drawdown.
    run("size", "storm.csv", "--target", "drawdown_h<=24", "-o", "storm_sizes.csv",
        "--per-year", "storm_size_years.csv")
    sized = next(csv.DictReader(open(in_example / "storm_sizes.csv")))
    assert float(sized["drawdown_h[h]"]) <= 24
    # batch: the file is an ordinary rainfall file of 8 days.
    with open(in_example / "storm_batch.txt", "w") as f:
        f.write("1\truns" + "\t" * 9 + "\n"
                "Rainfall\trundays\tavet\tdmin\tSrz\tSt\tNsoil\tKcz\tUrate\tCN\tEIA\tRd\n"
                "scs2\t8\t0.3\t15\t60\t30\t4\t0.34\t0\t75\t50\t4\n")
    run("batch", "--input", "storm_batch", "--output", "storm_out", "--quiet")
