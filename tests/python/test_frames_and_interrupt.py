"""Results as pandas tables (the run command's columns and units), hourly series with a
time index, and Ctrl-C stopping run() and size() and their threads."""
import datetime
import os
import shutil
import signal
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import pondara
from conftest import EXAMPLES

pd = pytest.importorskip("pandas")

DESIGN = {"dmin": 15, "Srz": 60, "St": 0, "Nsoil": 3, "Kcz": 1.09, "CN": 75, "EIA": 50, "Rd": 10}


def test_a_frame_is_the_run_commands_results_table(in_example, pondara_multiple):
    shutil.copy(EXAMPLES / "designs.csv", in_example)
    subprocess.run([pondara_multiple, "run", "designs.csv", "--output", "results.csv"],
                   check=True, capture_output=True)
    written = pd.read_csv("results.csv", float_precision="round_trip")
    designs = pondara.read_designs("designs.csv")
    table = pondara.frame(pondara.run(designs))
    assert list(table.columns) == list(written.columns)
    assert len(table) == len(designs)
    pd.testing.assert_frame_equal(table, written, check_dtype=False, check_exact=True)
    one = pondara.run(designs[1])[0].to_frame()
    pd.testing.assert_frame_equal(one, written.iloc[[1]].reset_index(drop=True),
                                  check_dtype=False, check_exact=True)


@pytest.mark.parametrize("units, rain, depth, area", [
    ("si", "rain_desmoines_1990.txt", "cm", "m2"), ("us", "rain_desmoines_1990_in.txt", "in", "ft2")])
def test_columns_carry_the_units_of_the_designs(in_example, units, rain, depth, area):
    record = pondara.read_rainfall(rain, units=units)
    results = pondara.run([pondara.Design(units=units, name=f"g{k}", **{**DESIGN, "Rd": rd})
                           for k, rd in enumerate([5, 10, 20])], record)
    table = pondara.frame(results)
    assert list(table["name"]) == ["g0", "g1", "g2"]
    assert list(table["rain"]) == [rain] * 3
    for r, (_, row) in zip(results, table.iterrows()):
        assert row[f"Drunoff[{depth}]"] == r.Drunoff and row["inot"] == r.inot
        assert row[f"Arg[{area}]"] == r.Arg
        assert row["overflows_per_year[1/yr]"] == r.overflows_per_year
        # The facility's area as run, Rd % of the tributary area, beside the inputs.
        assert row[f"area[{area}]"] == r.Arg == r.area
        for volume in ["inflow", "overflow", "underdrain", "recharge"]:
            assert row[f"{volume}_volume[{area[:-1]}3]"] == getattr(r, f"{volume}_volume")
    mixed = results + pondara.run(pondara.Design(units="si" if units == "us" else "us",
                                                 **DESIGN), record)
    with pytest.raises(pondara.Error, match="SI and US"):
        pondara.frame(mixed)


def test_a_sizing_frame_holds_the_size_found(in_example):
    record = pondara.read_rainfall("rain_desmoines_1990.txt")
    sizings = pondara.size([pondara.Design(name="a", **DESIGN), pondara.Design(name="b", **DESIGN)],
                           record, "overflows_per_year<=1", range=(2, 30))
    table = pondara.frame(sizings)
    assert list(table["Rd[%]"]) == [s.value for s in sizings]
    assert list(table["found"]) == [True, True]
    assert list(table["simulations"]) == [s.simulations for s in sizings]
    assert list(table.columns[-3:]) == ["found", "simulations", "note"]
    with pytest.raises(pondara.Error, match="not both"):
        pondara.frame([sizings[0], sizings[0].results])
    with pytest.raises(pondara.Error, match="not str"):
        pondara.frame(["results"])


def test_hourly_frames_are_indexed_by_date_when_the_record_has_one(in_example):
    hours = 24 * 40
    rain = np.zeros(hours)
    rain[30:36] = 1.5
    pet = np.full(hours, 0.01)
    start = datetime.datetime(1990, 6, 1, 0, 0)
    dated = pondara.Record(rain, pet, unit="cm", start=start)
    plain = pondara.Record(rain, pet, unit="cm")
    design = pondara.Design(**DESIGN)
    with_dates = pondara.simulate(design, dated, hourly=True)
    frame = with_dates.hourly_frame()
    assert isinstance(frame.index, pd.DatetimeIndex)
    arrays = with_dates.hourly
    assert list(frame.index) == [pd.Timestamp(start) + pd.Timedelta(hours=h)
                                 for h in arrays["time_h"]]
    assert np.array_equal(frame["runoff[cm]"].to_numpy(), arrays["runoff"])
    assert np.array_equal(frame["theta_rz"].to_numpy(), arrays["theta_rz"])
    undated = pondara.simulate(design, plain, hourly=True).hourly_frame()
    assert undated.index.name == "time_h" and not isinstance(undated.index, pd.DatetimeIndex)
    pd.testing.assert_frame_equal(undated.reset_index(drop=True), frame.reset_index(drop=True))
    years = pondara.simulate(design, [plain, dated], hourly=True).hourly_frame()
    assert [type(f.index) for f in years] == [type(undated.index), pd.DatetimeIndex]
    with pytest.raises(pondara.Error, match="hourly=True"):
        pondara.simulate(design, plain).hourly_frame()


def test_without_pandas_a_table_is_a_clear_error(in_example, monkeypatch):
    results = pondara.run(pondara.Design(**DESIGN), pondara.read_rainfall("rain_desmoines_2005.txt"))
    monkeypatch.setitem(sys.modules, "pandas", None)  # import pandas now fails
    with pytest.raises(pondara.Error, match="pandas"):
        pondara.frame(results)
    assert results[0].Drunoff > 0  # the rest needs numpy only


INTERRUPTED = textwrap.dedent("""
    import sys, pondara
    def threads():
        return int(next(l for l in open("/proc/self/status") if l.startswith("Threads:")).split()[1])
    record = pondara.read_rainfall("rain_desmoines_1990.txt")
    designs = [pondara.Design(**DESIGN, name=f"d{k}") for k in range(3000)]
    before = threads()
    print("started", flush=True)
    try:
        if sys.argv[1] == "run":
            pondara.run(designs, record, jobs=2)
        else:
            pondara.size(designs, record, "overflows_per_year<=1", jobs=2)
        print("finished")
    except KeyboardInterrupt:
        print("interrupted", threads() - before)
""")


@pytest.mark.parametrize("call", ["run", "size"])
def test_ctrl_c_stops_the_work_and_its_threads(in_example, call):
    script = INTERRUPTED.replace("**DESIGN", "**" + repr(DESIGN))
    child = subprocess.Popen([sys.executable, "-c", script, call], stdout=subprocess.PIPE,
                             text=True, env=dict(os.environ))
    assert child.stdout.readline().strip() == "started"
    # While the engine works: the interpreter answers Ctrl-C with KeyboardInterrupt, and no
    # thread of the engine outlives the call.
    try:
        child.wait(timeout=1)
    except subprocess.TimeoutExpired:
        pass
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=120)
    assert out.split() == ["interrupted", "0"]
    assert child.returncode == 0
