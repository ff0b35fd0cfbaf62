"""costs= and choose='cheapest': the cost table's arithmetic and the choice, from Python."""
import math

import pytest

import pondara

COSTS = {"surface[$/m2]": 60, "excavation[$/m3]": 35, "media[$/m3]": 90,
         "storage[$/m3]": 70, "underdrain[$/m2]": 25, "fixed[$]": 5000,
         "maintenance[$/m2/yr]": 2.5, "discount_rate[%]": 3, "life[yr]": 25}
SITE = {"avet": 0.3, "Nsoil": 4, "Kcz": 0.34, "CN": 75, "EIA": 50, "Srz": 45}


def hand_cost(area, dmin, srz, st, underdrain):
    m = 1 / 100
    capital = (60 * area + 35 * area * (dmin + srz + st) * m + 90 * area * srz * m
               + 70 * area * st * m + (25 * area if underdrain else 0) + 5000)
    annuity = (1 - 1.03 ** -25) / 0.03
    return capital, 2.5 * area, capital + 2.5 * area * annuity


def test_run_prices_each_design_as_by_hand_and_the_frame_carries_the_currency(in_example, tmp_path):
    record = pondara.read_rainfall("rain_desmoines_1990.txt")
    designs = [pondara.Design(Rd=8, dmin=20, St=30, Urate=0, **SITE),
               pondara.Design(Rd=6, dmin=15, St=0, Urate=1.3, **SITE)]
    results = pondara.run(designs, record, costs=COSTS)
    for r, (dmin, st, ud) in zip(results, [(20, 30, False), (15, 0, True)]):
        capital, maintenance, life_cycle = hand_cost(r.area, dmin, 45, st, ud)
        assert r.costs["capital_cost"] == pytest.approx(capital, rel=1e-12)
        assert r.costs["maintenance_cost"] == pytest.approx(maintenance, rel=1e-12)
        assert r.costs["life_cycle_cost"] == pytest.approx(life_cycle, rel=1e-12)
        assert r.costs["currency"] == "$"
    frame = pondara.frame(results)
    assert list(frame.columns[-3:]) == ["capital_cost[$]", "maintenance_cost[$/yr]",
                                        "life_cycle_cost[$]"]
    # A table on disk in euros reads to the same numbers under another label.
    table = tmp_path / "costs.csv"
    table.write_text("item,value\n" + "".join(
        f"{k.replace('$', 'EUR')},{v}\n" for k, v in COSTS.items()))
    euros = pondara.frame(pondara.run(designs, record, costs=table))
    assert list(euros["life_cycle_cost[EUR]"]) == list(frame["life_cycle_cost[$]"])
    assert pondara.run(designs, record)[0].costs is None


def test_choose_cheapest_marks_the_cheapest_design_that_met_the_targets(in_example):
    record = pondara.read_rainfall("rain_desmoines_1990.txt")
    designs = [pondara.Design(Rd=8, dmin=15, St=0, Urate=0, **SITE),
               pondara.Design(Rd=8, dmin=20, St=60, Urate=0, **SITE),
               pondara.Design(Rd=8, dmin=20, St=30, Urate=1.3, **SITE),
               pondara.Design(Rd=8, dmin=0.5, St=0, Urate=0, **SITE)]
    sizings = pondara.size(designs, record, ["max_ponding_h<=24"], range=(2, 30),
                           costs=COSTS, choose="cheapest")
    found = [s for s in sizings if s.found]
    failed = [k for k, s in enumerate(sizings) if not s.found]
    assert found and failed, "the designs should hold a failed sizing"
    # A design that meets no target in the range has no cost and is never chosen.
    assert all(sizings[k].costs is None and sizings[k].chosen is False for k in failed)
    cheapest = min(found, key=lambda s: s.costs["life_cycle_cost"])
    assert [s.chosen for s in sizings] == [s is cheapest for s in sizings]
    frame = pondara.frame(sizings)
    assert list(frame["chosen"]) == [1 if s is cheapest else 0 for s in sizings]
    assert all(math.isnan(frame["life_cycle_cost[$]"][k]) for k in failed)


def test_mistakes_in_the_costs_are_refused_by_name(in_example):
    design = pondara.Design(Rd=8, dmin=20, St=30, **SITE)
    with pytest.raises(pondara.Error, match="did you mean surface"):
        pondara.run([design], "rain_desmoines_1990.txt", costs={"surfce[$/m2]": 60})
    with pytest.raises(pondara.Error, match=r"choose='cheapest' needs costs= \(a cost table's path"):
        pondara.size(design, targets=["overflows_per_year<=2"], choose="cheapest")
    with pytest.raises(pondara.Error, match="^choose='cheepest': the one choice is 'cheapest'$"):
        pondara.size(design, targets=["overflows_per_year<=2"], costs=COSTS, choose="cheepest")
