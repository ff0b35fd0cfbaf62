"""Pollutant loads from Python: the run command's loads to the digit, targets on them, and
the refusals naming the pollutant."""
import csv
import subprocess

import pytest

import pondara

DESIGN = {"rundays": 30, "dmin": 15, "Srz": 60, "St": 30, "Nsoil": 6, "Kcz": "auto",
          "Urate": 1.5, "CN": 75, "EIA": 60}
POLLUTANTS = ["TSS:emc=60,effluent=12", "TP:emc_impervious=0.25,emc_pervious=0.4,removal=45"]


@pytest.fixture()
def record(in_example):
    return pondara.read_rainfall("rain_desmoines_1990.txt")


def test_loads_are_the_run_commands_and_the_objects_are_its_texts(record, in_example,
                                                                  pondara_multiple):
    (in_example / "q.csv").write_text(
        "name,rain,rundays,dmin[cm],Srz[cm],St[cm],Nsoil,Kcz[cm/h],Urate[cm/h],CN,EIA[%],Rd[%]\n"
        "garden,rain_desmoines_1990.txt,30,15,60,30,6,auto,1.5,75,60,5\n")
    args = [pondara_multiple, "run", "q.csv", "-o", "r.csv"]
    for p in POLLUTANTS:
        args += ["--pollutant", p]
    subprocess.run(args, cwd=in_example, check=True, capture_output=True)
    row = next(csv.DictReader(open(in_example / "r.csv")))

    design = pondara.Design(name="garden", Rd=5, **DESIGN)
    objects = [pondara.Pollutant("TSS", emc=60, effluent=12),
               pondara.Pollutant("TP", emc_impervious=0.25, emc_pervious=0.4, removal=45)]
    by_objects = pondara.simulate(design, record, pollutants=objects).as_dict()
    by_texts = pondara.simulate(design, record, pollutants=POLLUTANTS).as_dict()
    for name in ["TSS_load_in", "TSS_load_out", "TSS_load_reduction", "TP_load_to_soil",
                 "TP_outflow_emc"]:
        column = next(c for c in row if c.split("[")[0] == name)
        assert repr(by_objects[name]) == row[column], name
        assert by_texts[name] == by_objects[name], name
    # The per-year rows carry the loads too, and add up to the totals.
    years = pondara.simulate(design, record, pollutants=objects).per_year
    assert sum(y["TSS_load_in"] for y in years) == pytest.approx(by_objects["TSS_load_in"])


def test_a_target_on_a_load_reduction_sizes_the_garden(record):
    design = pondara.Design(name="garden", Rd=5, **DESIGN)
    tss = pondara.Pollutant("TSS", emc=60, effluent=12)
    s = pondara.size(design, record, targets=["TSS_load_reduction>=60"], pollutants=[tss],
                     tolerance=0.2)
    assert s.found
    assert s.results.as_dict()["TSS_load_reduction"] >= 60
    with pytest.raises(pondara.Error, match="no pollutant 'TP' is given"):
        pondara.size(design, record, targets=["TP_load_reduction>=60"], pollutants=[tss])


@pytest.mark.parametrize("make, message", [
    (lambda: pondara.Pollutant("TSS", emc=60), "pollutant 'TSS': give effluent"),
    (lambda: pondara.Pollutant("TSS", emc=60, effluent=5, removal=80), "not both"),
    (lambda: pondara.Pollutant("TSS", emc=float("nan"), effluent=5), "emc = nan"),
    (lambda: pondara.Pollutant("TSS", emc=60, removal=-5), "removal = -5"),
    (lambda: pondara.Pollutant("Total P", emc=0.3, removal=45), "plain identifier"),
    (lambda: pondara.Pollutant("TP", emc_pervious=0.3, removal=45), "emc .* is missing"),
    (lambda: pondara.Pollutant("TSS", emc=60, efluent=10),
     r"unknown keyword 'efluent' \(did you mean effluent\?\)"),
])
def test_bad_pollutants_are_refused_naming_pollutant_and_key(make, message):
    with pytest.raises(pondara.Error, match=message):
        make()


def test_a_pollutant_twice_or_not_a_pollutant_is_refused(record):
    design = pondara.Design(name="garden", Rd=5, **DESIGN)
    tss = pondara.Pollutant("TSS", emc=60, effluent=12)
    with pytest.raises(pondara.Error, match="pollutant 'TSS' is given twice"):
        pondara.simulate(design, record, pollutants=[tss, "TSS:emc=50,effluent=10"])
    with pytest.raises(pondara.Error, match="pondara.Pollutant objects"):
        pondara.simulate(design, record, pollutants=[60])


def test_an_uncertain_concentration_is_drawn_for_the_pollutant(record):
    pytest.importorskip("pandas")
    design = pondara.Design(name="garden", Rd=5, **DESIGN)
    tss = pondara.Pollutant("TSS", emc=60, effluent=12)
    samples, summary = pondara.uncertainty(design, record, uncertain=["TSS.emc=lognormal(60,2)"],
                                           samples=4, pollutants=[tss],
                                           targets=["TSS_load_reduction>=60"])
    assert samples["TSS.emc[mg/L]"].nunique() == 4
    assert samples["inflow_volume[m3]"].nunique() == 1
    assert list(samples["meets_targets"]) == [int(v >= 60) for v in samples["TSS_load_reduction[%]"]]
    assert "TSS_load_reduction_p50[%]" in summary.columns
    with pytest.raises(pondara.Error, match="no pollutant 'TP' is given"):
        pondara.uncertainty(design, record, uncertain=["TP.emc=lognormal(0.3,2)"], samples=2,
                            pollutants=[tss])
