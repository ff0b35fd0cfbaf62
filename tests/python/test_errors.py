"""Errors raise pondara.Error, a ValueError, with the command line's messages."""
import pathlib
import shutil
import subprocess

import numpy as np
import pytest

import pondara
from conftest import EXAMPLES

# A valid design of the example, as a run line and as keywords.
BASE = {"rundays": 365, "avet": 0.3, "dmin": 15, "Srz": 60, "St": 0, "Nsoil": 3, "Kcz": 1.09,
        "Urate": 0, "CN": 75, "EIA": 50, "Rd": 10}


def run_definition(stem, values):
    """A one-run run-definition file laid out as the example's: line 1 has 11 fields, so
    that the rainfall stem is element 24 of the file read as tab-separated texts."""
    line = "\t".join([stem] + [str(v) for v in values.values()])
    return "1\truns" + "\t" * 9 + "\nRainfall\t" + "\t".join(values) + "\n" + line + "\n"


def command_line_error(pondara_multiple, folder, values):
    """The one line the command line prints for a batch of this one design."""
    (folder / "bad.txt").write_text(run_definition("rain_desmoines_2005", values))
    done = subprocess.run([pondara_multiple, "batch", "--input", "bad", "--output", "bad_out",
                           "--quiet"], cwd=folder, capture_output=True, text=True)
    assert done.returncode == 1
    return done.stderr.strip().removeprefix("pondara_multiple: error: ")


def run_command_error(pondara_multiple, folder, values):
    """The one line the run command prints for a design table of this one design."""
    names = list(values)
    (folder / "one.csv").write_text("name,rain," + ",".join(names) + "\n" + "g,rain_desmoines_2005," +
                                    ",".join(str(values[n]) for n in names) + "\n")
    done = subprocess.run([pondara_multiple, "run", "one.csv", "-o", "one_out.csv"], cwd=folder,
                          capture_output=True, text=True)
    assert done.returncode == 1
    return done.stderr.strip()


@pytest.mark.parametrize("change, message", [
    ({"Rd": 0}, "Rd = 0 must be above 0 (it makes the facility area Arg = 0)"),
    ({"Rd": -1}, "Rd = -1 must be above 0 (it makes the facility area Arg = -10)"),
    ({"Nsoil": 12}, "soil number Nsoilnumber = 12 is not a whole number from 1 to 11"),
    ({"Nsoil": 2.5}, "soil number Nsoilnumber = 2.5 is not a whole number from 1 to 11"),
    ({"CN": 0}, "CN = 0 must be above 0 and at most 100"),
    ({"EIA": 101}, "EIA = 101 must be from 0 to 100"),
    ({"Srz": -1}, "Srz = -1 must be above 0"),
    ({"dmin": -0.5}, "dmin = -0.5 must not be negative"),
    ({"Urate": -1}, "Urate = -1 must not be negative"),
    ({"Kcz": float("nan")}, "Kcz = nan must be above 0"),
    ({"rundays": 0.5}, "rundays = 0.5 is outside the allowed range: a number of days from 0.97917 "
                       "to 4166666 (the storm marking needs at least 23.5 hours)"),
    ({"rundays": 366}, "rundays = 366 needs 8785 hourly records, the record has 8761 "
                       "(rain_desmoines_2005.txt): give rundays at most 365, or leave it out to "
                       "run the whole record"),
])
def test_design_refusals_say_what_the_run_command_says(in_example, pondara_multiple, change,
                                                       message):
    values = {**BASE, **change}
    record = pondara.read_rainfall("rain_desmoines_2005.txt")
    with pytest.raises(pondara.Error) as raised:
        pondara.simulate(pondara.Design(**values), record)
    assert str(raised.value) == message
    if "Kcz" not in change:  # a table cell reads nan as no number at all
        cli = run_command_error(pondara_multiple, in_example, values)
        # The command line adds where: the table's line and column, or the design's name.
        assert cli.endswith(": " + message), cli


@pytest.mark.parametrize("edit, expected", [
    (lambda lines: lines[:100], "Internal size mismatch"),
    (lambda lines: lines[:5] + ["4\t-1\t0"] + lines[6:], "precipitation = -1 is outside"),
    (lambda lines: lines[:5] + ["7\t0\t0"] + lines[6:], "record times must be 0, 1, 2"),
    (lambda lines: lines[:5] + ["4\tx\t0"] + lines[6:], "not a number: 'x'"),
])
def test_rainfall_refusals_say_what_the_command_line_says(in_example, pondara_multiple, edit,
                                                         expected):
    lines = (EXAMPLES / "rain_desmoines_2005.txt").read_text().splitlines()
    (in_example / "rain_bad.txt").write_text("\n".join(edit(lines)) + "\n")
    (in_example / "bad_rain.txt").write_text(run_definition("rain_bad", BASE))
    cli = subprocess.run([pondara_multiple, "batch", "--input", "bad_rain", "--output", "o",
                          "--quiet"], cwd=in_example, capture_output=True, text=True).stderr
    with pytest.raises(pondara.Error) as raised:
        pondara.read_rainfall("rain_bad.txt", rundays=365)
    assert expected in str(raised.value)
    assert cli.strip() == "pondara_multiple: error: run 1: " + str(raised.value)


@pytest.mark.parametrize("call, message", [
    (lambda: pondara.Design(**{**BASE, "Nsol": 3}), "unknown design value 'Nsol' (did you mean 'Nsoil'?)"),
    (lambda: pondara.Design(**{**BASE, "Nsoilnumber": 3}), "Nsoilnumber is given twice, as Nsoil and as Nsoilnumber"),
    (lambda: pondara.Design(**{**BASE, "Arg": 100}), "either as Arg or as Rd"),
    (lambda: pondara.Design(**{k: v for k, v in BASE.items() if k != "Kcz"}), "missing design value Kcz"),
    (lambda: pondara.Design(**{k: v for k, v in BASE.items() if k != "Rd"}), "missing design value Rd"),
    (lambda: pondara.Design(units="metric", **BASE), "units must be 'si' or 'us', not 'metric'"),
    (lambda: pondara.Design(**{**BASE, "CN": "75"}), "design value CN must be a number"),
    (lambda: pondara.read_rainfall("no_such_file.txt"), "no_such_file.txt: File not found."),
    (lambda: pondara.read_rainfall("rain_desmoines_2005.txt", units="SI units"), "units must be"),
    (lambda: pondara.read_soils("no_soils.txt"), "no_soils.txt: File not found."),
    (lambda: pondara.Record(np.zeros(3), np.zeros(4)), "arrays of one length"),
    (lambda: pondara.Record(np.array([0, -1.0]), np.zeros(2)), "precipitation[1] = -1 is outside the allowed range: a number from 0 to 100 (cm in an hour)"),
    (lambda: pondara.Record(np.zeros(2), np.array([0, 1001.0]), unit="mm"), "pet[1] = 1001 is outside"),
    (lambda: pondara.Record(np.zeros(2), np.zeros(2), time=np.array([0, 2.0])), "time[1] is 2, expected 1"),
    (lambda: pondara.Record(np.zeros(2), np.zeros(2), unit="inch"), "unit must be 'cm', 'mm' or 'in'"),
])
def test_mistakes_raise_pondara_error(in_example, call, message):
    with pytest.raises(pondara.Error) as raised:
        call()
    assert message in str(raised.value)
    assert isinstance(raised.value, ValueError)


def test_a_record_too_short_for_rundays_says_so(in_example):
    record = pondara.read_rainfall("rain_desmoines_2005.txt")
    with pytest.raises(pondara.Error, match=r"^rundays = 400 needs 9601 hourly records, the record "
                       r"has 8761 \(rain_desmoines_2005.txt\): give rundays at most 365"):
        pondara.simulate(pondara.Design(**{**BASE, "rundays": 400}), record)
    short = pondara.Record(record.precipitation[:48], record.pet[:48])
    with pytest.raises(pondara.Error, match="rundays = 365 needs 8761 hourly records, the record "
                       "has 48: give rundays at most 1.958"):
        pondara.simulate(pondara.Design(**BASE), short)


def test_a_failing_design_of_a_list_is_named_by_its_place(in_example):
    record = pondara.read_rainfall("rain_desmoines_2005.txt")
    designs = [pondara.Design(**BASE), pondara.Design(**{**BASE, "rundays": 400})]
    with pytest.raises(pondara.Error, match=r"^run 2: rundays = 400 needs 9601 hourly records"):
        pondara.run(designs, record, jobs=2)
    with pytest.raises(pondara.Error, match="do not pair: 2 designs, 3 records"):
        pondara.run(designs, [record] * 3)
    with pytest.raises(pondara.Error, match="jobs = 0 must be 1 or more"):
        pondara.run(designs, record, jobs=0)


def test_missing_soils_table_in_the_current_folder(tmp_path, monkeypatch):
    record = pondara.read_rainfall(EXAMPLES / "rain_desmoines_2005.txt")
    monkeypatch.chdir(tmp_path)
    with pytest.raises(pondara.Error, match=r"^soilsQAV.txt: File not found. \(the soils "
                       r"table is read from the current folder, as the batch reads it; pass "
                       r"soils= its path or pondara.read_soils\(path\)\)$"):
        pondara.simulate(pondara.Design(**BASE), record)
    soils = pondara.read_soils(EXAMPLES / "soilsQAV.txt")
    assert pondara.simulate(pondara.Design(**BASE), record, soils=soils).Dprecip > 0
