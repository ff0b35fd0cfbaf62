"""pondara.simulate and pondara.run give the command line's numbers, to the last bit."""
import pathlib

import pytest

import pondara
from conftest import batch_designs, full_precision

UNITS = ["si", "us"]


def run_all(folder, units, hourly=False):
    record_units = units
    results = []
    for stem, design in batch_designs(folder, units):
        record = pondara.read_rainfall(f"{stem}.txt", units=record_units)
        results.append(pondara.simulate(design, record, hourly=hourly))
    return results


@pytest.mark.parametrize("units", UNITS)
def test_results_equal_the_batch_at_full_precision(in_example, units):
    expected = full_precision(in_example, units)
    got = run_all(in_example, units)
    assert len(got) == len(expected) > 0
    for run, (want, res) in enumerate(zip(expected, got), start=1):
        for name, value in want.items():
            assert getattr(res, name) == value, f"run {run} {name}"


def report_value(text, label, column):
    """A number of the per-run report: the line starting with `label`, tab field `column`."""
    for line in text.splitlines():
        if line.startswith(label):
            return line.split("\t")[column].strip()
    raise AssertionError(f"no line {label!r} in the report")


@pytest.mark.parametrize("units", UNITS)
def test_results_outside_the_summary_equal_the_report(in_example, units):
    """Dimp, Dperv, Dstore and tstponded are printed in the --details report only."""
    for run, res in enumerate(run_all(in_example, units), start=1):
        report = (in_example / f"out_{units}_{run}.txt").read_text()
        assert report_value(report, "Imp. Inflow", 2) == f"{res.Dimp:9.2f}".strip()
        assert report_value(report, "Perv.Inflow", 2) == f"{res.Dperv:9.2f}".strip()
        assert report_value(report, "Storage    \t", 2) == f"{res.Dstore:9.2f}".strip()
        assert report_value(report, "total time ponded", 1) == f"{res.tstponded:5.1f}".strip()


WB_FORMAT = "\t ".join(["%6.3f"] * 10) + "\t %.3f"
HOURLY = ["time_h", "runon", "ponding", "infiltration", "runoff", "drain", "recharge", "et",
          "theta_rz", "theta_sz", "theta_cz"]


@pytest.mark.parametrize("units", UNITS)
def test_hourly_arrays_equal_the_water_balance_file(in_example, units):
    for run, res in enumerate(run_all(in_example, units, hourly=True), start=1):
        lines = (in_example / f"out_{units}_{run}_WB.txt").read_text().splitlines()[1:]
        columns = [res.hourly[name] for name in HOURLY]
        assert len(columns[0]) == len(lines) > 8000
        ours = [WB_FORMAT % tuple(c[k] for c in columns) for k in range(len(lines))]
        assert ours == lines, f"run {run}"


def test_hourly_only_when_asked(in_example):
    stem, design = batch_designs(in_example, "si")[0]
    record = pondara.read_rainfall(f"{stem}.txt")
    assert pondara.simulate(design, record).hourly is None


@pytest.mark.parametrize("units", UNITS)
def test_threads_give_the_results_of_one_thread(in_example, units):
    pairs = batch_designs(in_example, units)
    designs = [d for _, d in pairs]
    records = [pondara.read_rainfall(f"{stem}.txt", units=units) for stem, _ in pairs]
    one = [r.as_dict() for r in pondara.run(designs, records, jobs=1)]
    assert one == [r.as_dict() for r in pondara.run(designs, records, jobs=2)]
    assert one * 3 == [r.as_dict() for r in pondara.run(designs * 3, records * 3)]
    assert one == [pondara.simulate(d, r).as_dict() for d, r in zip(designs, records)]


def test_one_record_serves_every_design(in_example):
    pairs = [(s, d) for s, d in batch_designs(in_example, "si") if s == "rain_columbus_1993"]
    record = pondara.read_rainfall("rain_columbus_1993.txt")
    together = pondara.run([d for _, d in pairs], record, jobs=2)
    assert [r.as_dict() for r in together] == [
        pondara.simulate(d, record).as_dict() for _, d in pairs]
