"""Climate and lifetime from Python: rain_scale, warming and clogging as design keywords,
swept and uncertain as the commands take them."""
import math

import pytest

import pondara

DESIGN = {"dmin": 15, "Srz": 60, "St": 30, "Nsoil": 4, "Kcz": "auto", "CN": 75, "EIA": 50,
          "Rd": 6}


@pytest.fixture()
def record(in_example):
    return pondara.read_rainfall("rain_desmoines_1990.txt")


def test_todays_climate_is_the_plain_design_and_a_warmer_one_is_wetter(record):
    plain = pondara.simulate(pondara.Design(**DESIGN), record)
    today = pondara.simulate(pondara.Design(**DESIGN, rain_scale=1, warming=0, clogging=0), record)
    assert today.as_dict() == plain.as_dict()
    warmer = pondara.simulate(pondara.Design(**DESIGN, warming=2), record)
    wetter = pondara.simulate(pondara.Design(**DESIGN, rain_scale=1.1), record)
    assert plain.Dprecip < warmer.Dprecip < wetter.Dprecip
    assert wetter.Dprecip == pytest.approx(plain.Dprecip * 1.1, rel=1e-12)
    with pytest.raises(pondara.Error, match="clogging"):
        pondara.Design(**DESIGN, clogging=120)


def test_warming_sweeps_and_draws_as_any_input(record):
    base = pondara.Design(name="g", **DESIGN)
    grid = pondara.sweep(base, vary={"warming": "0:2:1"}, records=record)
    assert [d.warming for d in grid] == [0, 1, 2]
    runs = pondara.run(grid)
    assert runs[0].as_dict() == pondara.simulate(base, record).as_dict()
    assert runs[0].Dprecip < runs[1].Dprecip < runs[2].Dprecip
    samples, _ = pondara.uncertainty(base, record, uncertain=["warming=uniform(0,3)"], samples=4,
                                     seed=2)
    assert samples["warming[K]"].between(0, 3).all()


def test_clogging_shortens_the_service_life_of_a_sizing(record):
    # Three years of service on the same year: a root zone losing 40 % a year fails sooner.
    design = pondara.Design(**DESIGN)
    targets = ["max_overflows_in_a_year<=3"]
    clean = pondara.size(design, [record] * 3, targets, range=(2, 40))
    clogging = pondara.size(design.replace(clogging=40), [record] * 3,
                            targets + ["service_life>=3"], range=(2, 40))
    assert clean.found and clogging.found
    assert clogging.value > clean.value
    assert clean.results.service_life is None  # no year fails
    assert clogging.results.service_life is None or clogging.results.service_life >= 3
    assert not math.isnan(clogging.results.p_year_over_overflow_target)
    assert [y["service_year"] for y in clogging.results.per_year] == [1, 2, 3]


def test_run_and_simulate_take_the_targets_of_the_service_life(record):
    design = pondara.Design(**DESIGN, clogging=40)
    targets = ["capture_pct>=80"]
    sized = pondara.size(design, [record] * 3, targets, range=(2, 40))
    ran = pondara.run([sized.design], [[record] * 3], targets=targets)[0]
    simulated = pondara.simulate(sized.design, [record] * 3, targets=targets)
    assert ran.service_life == simulated.service_life == sized.results.service_life
    assert ran.p_year_over_overflow_target is None  # no overflow target
    assert pondara.simulate(sized.design, [record] * 3).service_life is None
    with pytest.raises(pondara.Error, match="unknown metric"):
        pondara.simulate(design, record, targets=["service_lyfe>=3"])
