"""pondara.uncertainty and reliability sizing: the engine the uncertainty and size commands
run, with the command's files and draws."""
import re
import subprocess

import pytest

import pondara

DESIGN = {"rundays": 90, "dmin": 15, "Srz": 60, "St": 30, "Nsoil": 4, "Kcz": "auto",
          "Urate": 0, "CN": 75, "EIA": 50}
UNCERTAIN = ["Kcz=lognormal(auto,3)", "rain_scale=uniform(0.8,1.2)"]
TARGETS = ["max_ponding_h<=24"]


@pytest.fixture()
def record(in_example):
    return pondara.read_rainfall("rain_desmoines_1990.txt")


def test_samples_and_summary_are_the_commands_files(record, in_example, pondara_multiple):
    design = pondara.Design(name="garden", Rd=6, **DESIGN)
    samples, summary = pondara.uncertainty(design, record, uncertain=UNCERTAIN, samples=8,
                                           seed=3, targets=TARGETS)
    assert list(samples["sample"]) == list(range(1, 9))
    assert (samples["Kcz[cm/h]"] > 0).all()
    assert samples["rain_scale"].between(0.8, 1.2).all()
    # p_meets_targets is the share of samples whose max_ponding_h meets the target.
    share = (samples["max_ponding_h[h]"] <= 24).mean()
    assert summary["p_meets_targets"][0] == share
    assert list(samples["meets_targets"]) == [int(v <= 24) for v in samples["max_ponding_h[h]"]]
    assert summary["max_ponding_h_p50[h]"][0] == pytest.approx(samples["max_ponding_h[h]"].median())

    # The command draws the same samples from a table of the same design.
    (in_example / "g.csv").write_text(
        "name,rain,rundays,dmin[cm],Srz[cm],St[cm],Nsoil,Kcz[cm/h],Urate[cm/h],CN,EIA[%],Rd[%]\n"
        "garden,rain_desmoines_1990.txt,90,15,60,30,4,auto,0,75,50,6\n")
    args = [pondara_multiple, "uncertainty", "g.csv", "--samples", "8", "--seed", "3",
            "--target", TARGETS[0], "-o", "s.csv", "--summary", "m.csv"]
    for u in UNCERTAIN:
        args += ["--uncertain", u]
    subprocess.run(args, cwd=in_example, check=True, capture_output=True)
    import pandas
    files = pandas.read_csv(in_example / "s.csv", float_precision="round_trip")
    for column in ["Kcz[cm/h]", "rain_scale", "Drunoff[cm]", "max_ponding_h[h]", "meets_targets"]:
        assert list(files[column]) == list(samples[column]), column


def test_the_same_seed_gives_the_same_draws_and_another_seed_others(record):
    design = pondara.Design(name="g", Rd=6, **DESIGN)
    a, _ = pondara.uncertainty(design, record, uncertain=UNCERTAIN, samples=4, seed=1, jobs=1)
    b, _ = pondara.uncertainty(design, record, uncertain=UNCERTAIN, samples=4, seed=1, jobs=3)
    c, _ = pondara.uncertainty(design, record, uncertain=UNCERTAIN, samples=4, seed=2)
    assert a.equals(b)
    assert list(a["Kcz[cm/h]"]) != list(c["Kcz[cm/h]"])


def test_reliability_sizing_meets_its_share_and_just_below_does_not(record):
    design = pondara.Design(name="g", Rd=6, **DESIGN)
    targets = ["max_ponding_h<=48"]
    s = pondara.size(design, record, targets, range=(2, 50), tolerance=0.5,
                     uncertain=UNCERTAIN, samples=6, seed=4, reliability=0.8)
    assert s.found and s.share >= 0.8

    def share(rd):
        samples, summary = pondara.uncertainty(design.replace(Rd=rd), record,
                                               uncertain=UNCERTAIN, samples=6, seed=4,
                                               targets=targets)
        return summary["p_meets_targets"][0]

    # The size's samples are the uncertainty study's (same seed, same design row).
    assert share(s.value) == s.share
    # Each sample's own size, the share at the size found the share of those at most it.
    assert len(s.sample_sizes) == 6
    assert sum(x is not None and x <= s.value for x in s.sample_sizes) / 6 == s.share
    assert share(s.value - 0.5) < 0.8
    # A sizing without uncertain inputs reaches no share.
    plain = pondara.size(design, record, targets, range=(2, 50), tolerance=0.5)
    assert plain.share is None


@pytest.mark.parametrize("call, message", [
    (lambda d, r: pondara.uncertainty(d, r, uncertain="Kcx=normal(1,1)", samples=2),
     "unknown name 'Kcx' (did you mean 'Kcz'?)"),
    (lambda d, r: pondara.uncertainty(d, r, uncertain="Kcz=weibull(1,1)", samples=2),
     "unknown distribution 'weibull'"),
    (lambda d, r: pondara.uncertainty(d, r, uncertain="Kcz=lognormal(auto,0.5)", samples=2),
     "gsd must be above 1"),
    (lambda d, r: pondara.uncertainty(d, r, uncertain=3, samples=2),
     "uncertain must be a text such as 'Kcz=lognormal(auto,3)' or a list of them, not int"),
    (lambda d, r: pondara.size(d, r, TARGETS, uncertain=UNCERTAIN, reliability=0.9),
     "uncertain needs samples=N"),
    (lambda d, r: pondara.size(d, r, TARGETS, uncertain=UNCERTAIN, samples=5, reliability=1.5),
     "reliability 1.5: a share above 0 and at most 1"),
    # Bounded before anything is allocated, named by the keyword typed.
    (lambda d, r: pondara.uncertainty(d, r, uncertain=UNCERTAIN, samples=10**12),
     "samples 1000000000000: a whole number from 1 to 1000000"),
    (lambda d, r: pondara.uncertainty(d, r, uncertain=UNCERTAIN, samples=-1),
     "samples -1: a whole number from 1 to 1000000"),
    (lambda d, r: pondara.size(d, r, TARGETS, reliability=0.9),
     "reliability needs uncertain inputs, e.g. uncertain 'Kcz=lognormal(auto,3)'"),
    (lambda d, r: pondara.size(d, r, "drawdown_h<=48"),
     "targets 'drawdown_h<=48': drawdown_h is a design storm's metric, and design 'g' runs on "
     "no design-storm record"),
    (lambda d, r: pondara.size(d, r, "capture_pct=>90"), "'=>' is not an operator"),
])
def test_mistakes_raise_pondara_error(record, call, message):
    with pytest.raises(pondara.Error, match=re.escape(message)):
        call(pondara.Design(name="g", Rd=6, **DESIGN), record)
