"""pondara.size: the smallest facility for which every target holds."""
import pytest

import pondara

# Loam under a storage layer, on a wet year: it overflows 30 times at 1 % and never at 30 %.
DESIGN = {"avet": 0.3, "dmin": 15, "Srz": 60, "St": 30, "Nsoil": 4, "Kcz": 0.34, "Urate": 0,
          "CN": 75, "EIA": 50}


@pytest.fixture()
def record(in_example):
    return pondara.read_rainfall("rain_desmoines_1990.txt")


def holds(results, targets):
    ops = {"<=": lambda a, b: a <= b, ">=": lambda a, b: a >= b}
    for t in targets:
        for op, f in ops.items():
            if op in t:
                name, bound = t.split(op)
                if not f(getattr(results, name), float(bound)):
                    return False
    return True


@pytest.mark.parametrize("targets", [
    ["overflows_per_year<=2"],
    ["overflows_per_year<=1", "max_ponding_h<=72"],
    ["capture_pct>=95"],
])
def test_size_is_the_smallest_that_holds_within_the_tolerance(record, targets):
    design = pondara.Design(Rd=10, **DESIGN)
    s = pondara.size(design, record, targets, range=(2, 40), tolerance=0.1)
    assert s.found and 2 < s.value <= 40
    assert holds(s.results, targets)
    assert holds(pondara.simulate(design.replace(Rd=s.value), record), targets)
    assert not holds(pondara.simulate(design.replace(Rd=s.value - 0.1), record), targets)
    # A simulation has no targets: the metrics they decide are the sizing's alone.
    by_targets = {"service_life", "p_year_over_overflow_target"}
    sized = {k: v for k, v in s.results.as_dict().items() if k not in by_targets}
    simulated = pondara.simulate(s.design, record).as_dict()
    assert sized == {k: v for k, v in simulated.items() if k not in by_targets}
    assert s.simulations <= 15 and not s.warnings


def test_size_agrees_with_a_sweep_of_a_fine_grid(record):
    design = pondara.Design(Rd=10, **DESIGN)
    targets = ["overflows_per_year<=2"]
    grid = [2 + 0.5 * k for k in range(0, 37)]
    passing = [rd for rd in grid
               if holds(pondara.simulate(design.replace(Rd=rd), record), targets)]
    s = pondara.size(design, record, targets, range=(2, 20), tolerance=0.01)
    first = passing[0]
    assert first - 0.5 < s.value <= first


def test_no_size_in_range_says_which_target_fails(record):
    s = pondara.size(pondara.Design(Rd=1, **DESIGN), record, "overflows_per_year<=0",
                     range=(1, 2))
    assert not s.found and s.value is None
    assert s.note.startswith("no Rd in [1, 2] works: at 2, overflows_per_year<=0 fails (")
    assert s.why == s.note
    # The low end, ended at its first overflow, and the top, the answer's metrics.
    assert s.simulations == 2


def test_the_range_bottom_is_the_answer_when_it_holds(record):
    s = pondara.size(pondara.Design(Rd=1, **DESIGN), record, "overflows_per_year<=1000",
                     range=(1, 2))
    assert (s.found, s.value, s.simulations, s.why) == (True, 1, 1, "")
    assert s.note == "every target holds at the low end of the range; a smaller Rd may do too"


def test_designs_are_sized_side_by_side_as_one_by_one(record):
    designs = [pondara.Design(Rd=10, **{**DESIGN, "Nsoil": n}) for n in (6, 8, 10)]
    together = pondara.size(designs, record, "overflows_per_year<=2", range=(1, 30), jobs=2)
    alone = [pondara.size(d, record, "overflows_per_year<=2", range=(1, 30), jobs=1)
             for d in designs]
    assert [s.value for s in together] == [s.value for s in alone]


def test_other_values_can_be_sized(record):
    design = pondara.Design(Rd=8, **DESIGN)
    s = pondara.size(design, record, "overflows_per_year<=2", vary="dmin", range=(5, 60),
                     tolerance=0.5)
    assert s.found and s.design.dmin == s.value and s.design.Rd == 8
    assert holds(s.results, ["overflows_per_year<=2"])


@pytest.mark.parametrize("kwargs, message", [
    ({"targets": "overflow_per_year<=2"}, "unknown metric 'overflow_per_year'"),
    ({"targets": "overflows_per_year=2"}, "'=' is not an operator (did you mean <=?)"),
    ({"targets": "overflows_per_year<=two"}, "'two' is not a number"),
    ({"targets": []}, "size needs at least one target, e.g. targets="),
    ({}, "size needs at least one target, e.g. targets="),
    ({"targets": "capture_pct>=90", "range": (5, 5)}, "5:5: empty range (HI must be above LO)"),
    ({"targets": "capture_pct>=90", "tolerance": 0}, "tolerance 0: must be above 0"),
    ({"targets": "capture_pct>=90", "vary": "Nsoil", "range": (1, 5)}, "a soil number or the run length is not a size"),
    ({"targets": "capture_pct>=90", "vary": "dmin"}, "vary dmin needs range=(LO, HI)"),
    ({"targets": "capture_pct>=90", "vary": "depth", "range": (1, 2)}, "vary depth: unknown input"),
    ({"targets": "capture_pct>=90", "seed": 3}, "seed needs uncertain"),
])
def test_sizing_mistakes(record, kwargs, message):
    with pytest.raises(pondara.Error) as raised:
        pondara.size(pondara.Design(Rd=10, **DESIGN), record, **kwargs)
    assert message in str(raised.value)
