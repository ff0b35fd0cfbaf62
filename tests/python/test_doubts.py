"""Nonsense is refused by name and values far outside practice are warned about, as the
command line does: a pondara.Error (a ValueError) naming the argument, and a
pondara.PlausibilityWarning, or with strict=True a pondara.Error."""
import warnings

import numpy as np
import pytest

import pondara

DESIGN = {"dmin": 15, "Srz": 60, "St": 0, "Nsoil": 3, "Kcz": 1.09, "Urate": 0, "CN": 75,
          "EIA": 50, "Rd": 10}


def doubts(call):
    """The PlausibilityWarnings a call gives, as texts."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        call()
    return [str(w.message) for w in caught if issubclass(w.category, pondara.PlausibilityWarning)]


@pytest.fixture()
def inches_without_unit(in_example):
    """The example's 1990 in inches, its header naming no unit."""
    lines = (in_example / "rain_desmoines_1990_in.txt").read_text().splitlines()
    (in_example / "rain_in.txt").write_text("\n".join(["time_h\tprecip\tpet"] + lines[1:]) + "\n")
    return "rain_in.txt"


def test_a_record_in_inches_read_as_mm_is_named_with_its_likely_unit(inches_without_unit):
    record = pondara.read_rainfall(inches_without_unit, units="si")
    told = doubts(lambda: pondara.simulate(pondara.Design(**DESIGN), record))
    assert told[0].startswith("rain_in.txt, line 1: the header names no depth unit")
    assert told[1].startswith("rain_in.txt: read as mm, the record gets ")
    assert "are its depths in inches?" in told[1]
    with pytest.raises(pondara.Error) as refused:
        pondara.run([pondara.Design(**DESIGN)], record, strict=True)
    assert str(refused.value).endswith("(strict: a doubt is an error)")


def test_a_record_read_in_its_own_unit_gives_no_doubt(in_example):
    record = pondara.read_rainfall("rain_desmoines_1990_in.txt", units="us")
    assert doubts(lambda: pondara.simulate(pondara.Design(units="us", **{
        **DESIGN, "dmin": 6, "Srz": 24, "Kcz": 0.43}), record)) == []


@pytest.mark.parametrize("change, doubt", [
    ({"Srz": 600}, "design 'g': Srz = 600 cm: a root zone deeper than 3 m"),
    ({"EIA": 0.9}, "design 'g': EIA = 0.9 %: an EIA of at most 1 % looks like a fraction"),
    ({"Srz": 300}, None),
    ({"EIA": 1.5}, None),
    ({"TribA": 0.4}, "design 'g': TribA = 0.4 m2: a catchment under 10 m2 is smaller than any "
                     "roof or lot a rain garden drains (an area in acres? 0.4 acre = 1619 m2)"),
    ({"TribA": 10}, None),
    ({"warming": 275}, "design 'g': warming = 275 K: a warming of more than 10 K is beyond"),
    ({"rain_scale": 110}, "design 'g': rain_scale = 110: a factor on every depth above 5"),
    ({"rain_scale": 1.1}, None),
])
def test_design_values_far_outside_practice(in_example, change, doubt):
    record = pondara.read_rainfall("rain_desmoines_1990.txt")
    design = pondara.Design(name="g", **{**DESIGN, **change})
    told = doubts(lambda: pondara.size(design, record, "overflows_per_year<=5", range=(2, 20)))
    if doubt is None:
        assert told == []
        return
    assert len(told) == 1 and told[0].startswith(doubt), told
    with pytest.raises(pondara.Error) as refused:
        pondara.simulate(design, record, strict=True)
    assert str(refused.value).startswith(doubt)


def test_a_percentage_target_given_as_a_fraction_is_told(in_example):
    record = pondara.read_rainfall("rain_desmoines_1990.txt")
    design = pondara.Design(name="g", **DESIGN)
    told = doubts(lambda: pondara.simulate(design, record, targets=["capture_pct>=0.9"]))
    assert told == ["--target 'capture_pct>=0.9': 0.9 %: a fraction? capture_pct is a "
                    "percentage (90 for 90 %)"]
    assert doubts(lambda: pondara.simulate(design, record, targets=["capture_pct>=90"])) == []
    with pytest.raises(pondara.Error, match="a fraction"):
        pondara.size(design, record, "capture_pct>=0.9", strict=True)


def test_a_discount_rate_given_as_a_fraction_is_told(in_example):
    record = pondara.read_rainfall("rain_desmoines_1990.txt")
    design = pondara.Design(name="g", **DESIGN)
    costs = {"maintenance[$/m2/yr]": 2, "life[yr]": 25}
    told = doubts(lambda: pondara.run([design], record, costs={**costs, "discount_rate[%]": 0.03}))
    assert told == ["costs=: discount_rate[%] = 0.03: a fraction? the rate is a percentage "
                    "(3 for 3 %)"]
    assert doubts(lambda: pondara.run([design], record, costs={**costs, "discount_rate[%]": 3})) == []


def test_a_start_that_is_no_date_is_named(in_example):
    for start in ("1990-01-01", 1990, [1990, 1, 1]):
        with pytest.raises(pondara.Error) as refused:
            pondara.Record(np.zeros(49), np.zeros(49), start=start)
        assert str(refused.value).startswith("start must be a datetime.datetime or datetime.date")


@pytest.mark.parametrize("vary, message", [
    ({"Nsoil": [3], "Nsoilnumber": [4]}, "vary Nsoilnumber: varies what Nsoil varies already"),
    ({"Rd": [5], "Arg": [100]}, "vary Arg: varies what Rd varies already"),
])
def test_an_input_varied_twice_is_refused(vary, message):
    with pytest.raises(pondara.Error) as refused:
        pondara.sweep(pondara.Design(**DESIGN), vary=vary)
    assert str(refused.value).startswith(message)


@pytest.mark.parametrize("call, message", [
    (lambda r: pondara.read_rainfall(5), "path must be a file name (str or os.PathLike), not int"),
    (lambda r: pondara.read_designs(5.0), "path must be a file name (str or os.PathLike), not float"),
    (lambda r: pondara.simulate(pondara.Design(**DESIGN), r, soils=5),
     "soils must be a file name (str or os.PathLike), not int"),
    (lambda r: pondara.run(5, r), "designs must be a pondara.Design or a list of them, not int"),
    (lambda r: pondara.size(pondara.Design(**DESIGN), r, 5),
     "targets must be a text such as 'overflows_per_year<=2' or a list of them, not int"),
    (lambda r: pondara.frame(5), "results must be Results or Sizing objects, or a list of them"),
])
def test_an_argument_of_the_wrong_kind_is_named(in_example, call, message):
    record = pondara.read_rainfall("rain_desmoines_2005.txt")
    with pytest.raises(pondara.Error) as refused:
        call(record)
    assert str(refused.value).startswith(message)
