"""Records from arrays, designs by either name, and what omitted values become."""
import datetime

import numpy as np
import pytest

import pondara
from conftest import EXAMPLES

BASE = {"avet": 0.3, "dmin": 15, "Srz": 60, "St": 30, "Nsoil": 4, "Kcz": 0.34, "Urate": 0,
        "CN": 75, "EIA": 50, "Rd": 10}


@pytest.mark.parametrize("name, unit, units", [
    ("rain_desmoines_1990.txt", "mm", "si"),
    ("rain_desmoines_1990_in.txt", "in", "us"),
])
def test_record_from_arrays_equals_the_file_read(in_example, name, unit, units):
    table = np.loadtxt(EXAMPLES / name, skiprows=1)
    from_arrays = pondara.Record(table[:, 1], table[:, 2], table[:, 0], unit=unit)
    read = pondara.read_rainfall(name, units=units)
    assert np.array_equal(from_arrays.precipitation, read.precipitation)
    assert np.array_equal(from_arrays.pet, read.pet)
    assert np.array_equal(read.time, np.arange(len(read)))
    design = pondara.Design(**BASE)
    assert (pondara.simulate(design, from_arrays).as_dict()
            == pondara.simulate(design, read).as_dict())


def test_record_keeps_its_metadata_and_is_read_only(in_example):
    start = datetime.datetime(1990, 1, 1, 0, 0)
    r = pondara.Record(np.zeros(49), np.zeros(49), start=start, station="Des Moines",
                       time_basis="LST")
    assert (r.start, r.station, r.time_basis, r.source_units, len(r), r.days) == (
        start, "Des Moines", "LST", "cm", 49, 2.0)
    with pytest.raises(ValueError):
        r.precipitation[0] = 1.0
    read = pondara.read_rainfall("rain_desmoines_1990.txt", rundays=10)
    assert (len(read), read.start, read.source_units) == (241, None, "mm")


def test_whole_record_is_the_default_run_length(in_example):
    record = pondara.read_rainfall("rain_desmoines_1990.txt")
    whole = pondara.simulate(pondara.Design(**BASE), record)
    given = pondara.simulate(pondara.Design(rundays=365, **BASE), record)
    assert whole.as_dict() == given.as_dict()
    assert (whole.rundays, whole.years) == (365, 1)


def test_a_shorter_run_reads_the_records_the_batch_reads(in_example):
    whole = pondara.read_rainfall("rain_desmoines_1990.txt")
    part = pondara.read_rainfall("rain_desmoines_1990.txt", rundays=100)
    design = pondara.Design(rundays=100, **BASE)
    assert pondara.simulate(design, whole).as_dict() == pondara.simulate(design, part).as_dict()


@pytest.mark.parametrize("units, given, Arg", [
    # The batch's facility: Rd % of 1,000 m2 (SI), times its 10.76 ft2 per m2 (US).
    ("si", {}, 100.0),
    ("us", {}, 10 / 100 * 1000 * 10.76),
    # A tributary area given: Rd % of it, in m2 (SI) or in ft2 of an area in acres (US).
    ("si", {"TribA": 2500}, 250.0),
    ("us", {"TribA": 0.5}, 0.05 * 43560),
])
def test_Rd_sizes_the_facility_on_the_tributary_area(units, given, Arg):
    d = pondara.Design(units=units, **BASE, **given)
    assert d.Arg == pytest.approx(Arg, rel=1e-15)
    assert d.Rd == 10


def test_Arg_given_runs_the_same_facility_as_Rd(in_example):
    record = pondara.read_rainfall("rain_desmoines_1990.txt")
    by_share = pondara.Design(**BASE)
    by_area = by_share.replace(Arg=100.0)
    assert by_area.Rd is None and by_area.Arg == 100
    assert (pondara.simulate(by_share, record).as_dict()
            == pondara.simulate(by_area, record).as_dict())


def test_model_names_and_batch_names_are_one_design():
    by_batch = pondara.Design(**BASE)
    values = {("Nsoilnumber" if k == "Nsoil" else k): v for k, v in BASE.items()}
    assert pondara.Design(**values) == by_batch
    assert by_batch.Nsoil == by_batch.Nsoilnumber == 4


def test_omitted_values_are_the_batch_defaults():
    d = pondara.Design(**BASE)
    assert (d.Sd, d.Krz, d.Kst, d.Rsoilnumber, d.Ssoilnumber, d.TribA, d.rundays) == (
        0.35, 10, 15, 2, 1, 1000, None)
    assert pondara.Design(**{k: v for k, v in BASE.items() if k not in ("St", "Urate")}).St == 0


def test_replace_changes_one_value_and_keeps_the_rest():
    d = pondara.Design(**BASE)
    e = d.replace(Rd=12, Nsoil=5)
    assert (e.Rd, e.Nsoilnumber, e.dmin, d.Rd) == (12, 5, 15, 10)
    with pytest.raises(pondara.Error, match="unknown design value 'Rdd'"):
        d.replace(Rdd=3)


def test_us_results_are_in_inches(in_example):
    """The same site in both unit systems: depths differ by the inch, counts not at all."""
    si = pondara.simulate(pondara.Design(**BASE),
                          pondara.read_rainfall("rain_desmoines_1990.txt"))
    us_values = {**BASE, "dmin": 15 / 2.54, "Srz": 60 / 2.54, "St": 30 / 2.54,
                 "Kcz": 0.34 / 2.54}
    us = pondara.simulate(pondara.Design(units="us", **us_values),
                          pondara.read_rainfall("rain_desmoines_1990_in.txt", units="us"))
    assert us.Dprecip == pytest.approx(si.Dprecip / 2.54, rel=1e-3)
    assert us.Drunon == pytest.approx(si.Drunon / 2.54, rel=2e-2)


@pytest.mark.parametrize("name, units, message", [
    ("rain_desmoines_1990_in.txt", "si",
     "rain_desmoines_1990_in.txt, line 1, field 2: the precipitation column 'precip_in' is in "
     "inches, but a batch in SI units reads rainfall in mm"),
    ("rain_desmoines_1990.txt", "us",
     "rain_desmoines_1990.txt, line 1, field 2: the precipitation column 'precip_mm' is in mm, "
     "but a batch in US units reads rainfall in inches"),
])
def test_a_header_naming_the_other_unit_is_refused(in_example, name, units, message):
    with pytest.raises(pondara.Error) as refused:
        pondara.read_rainfall(name, units=units)
    assert str(refused.value) == message


@pytest.mark.parametrize("name, units", [
    ("rain_desmoines_1990_in.txt", "us"),
    ("rain_desmoines_1990.txt", "si"),
])
def test_a_header_naming_the_unit_read_passes_quietly(in_example, name, units, recwarn):
    pondara.read_rainfall(name, units=units)
    assert not [w for w in recwarn if issubclass(w.category, UserWarning)]


def test_kcz_auto_is_the_native_soils_conductivity(in_example):
    record = pondara.read_rainfall("rain_desmoines_1990.txt")
    auto = pondara.Design(**{**BASE, "Kcz": "auto"})
    ksat = np.loadtxt("soilsQAV.txt", usecols=4)[BASE["Nsoil"] - 1]
    assert auto.Kcz == "auto" and auto.as_dict()["Kcz"] == "auto"
    assert (pondara.simulate(auto, record).as_dict()
            == pondara.simulate(auto.replace(Kcz=ksat), record).as_dict())
    with pytest.raises(pondara.Error, match="design value CN cannot be 'auto'"):
        pondara.Design(**{**BASE, "CN": "auto"})


def test_dates_of_the_longest_ponding_and_largest_overflow(in_example):
    read = pondara.read_rainfall("rain_desmoines_1990.txt")
    dated = pondara.Record(read.precipitation, read.pet, start=datetime.datetime(1990, 1, 1),
                           time_basis="LST")
    design = pondara.Design(**{**BASE, "Rd": 3})
    undated, res = pondara.simulate(design, read), pondara.simulate(design, dated)
    assert undated.longest_ponding_start is None and undated.largest_overflow_start is None
    assert res.longest_ponding_start.startswith("1990-") and res.longest_ponding_start.endswith(" LST")
    assert res.largest_overflow_start.startswith("1990-")
    assert res.as_dict() == undated.as_dict()


def test_sweep_multiplies_designs_as_the_command_names_them(in_example):
    record = pondara.read_rainfall("rain_desmoines_2005.txt")
    base = pondara.Design(name="g", **BASE)
    grid = pondara.sweep(base, vary={"Rd": [5, 7.5], "dmin": "10:20:5"}, records=record)
    assert [d.name for d in grid] == ["g_Rd5_dmin10", "g_Rd5_dmin15", "g_Rd5_dmin20",
                                      "g_Rd7.5_dmin10", "g_Rd7.5_dmin15", "g_Rd7.5_dmin20"]
    assert (grid[4].Rd, grid[4].dmin, len(grid[4].records)) == (7.5, 15, 1)
    assert (pondara.run(grid)[4].as_dict()
            == pondara.simulate(base.replace(Rd=7.5, dmin=15), record).as_dict())
    with pytest.raises(pondara.Error, match="unknown input"):
        pondara.sweep(base, vary={"depth": [1]})


def test_read_designs_gives_the_tables_designs_with_their_records(in_example):
    (in_example / "two.csv").write_text(
        "name,rain,dmin[mm],Srz[cm],Nsoil,Kcz[cm/h],CN,EIA[%],Rd[%]\n"
        "a,rain_desmoines_1990;rain_desmoines_2005,150,60,4,auto,75,50,10\n"
        "b,rain_columbus_1993,150,60,3,1.09,75,50,12\n")
    a, b = pondara.read_designs("two.csv")
    assert (a.name, a.dmin, a.Kcz, [r.path.split("/")[-1] for r in a.records]) == (
        "a", 150, "auto", ["rain_desmoines_1990.txt", "rain_desmoines_2005.txt"])
    by_name = pondara.Design(dmin=15, Srz=60, Nsoil=3, Kcz=1.09, CN=75, EIA=50, Rd=12)
    columbus = pondara.read_rainfall("rain_columbus_1993.txt")
    assert pondara.run([b])[0].as_dict() == pondara.simulate(by_name, columbus).as_dict()
    with pytest.raises(pondara.Error, match="design 1 has no records"):
        pondara.run([by_name])
