"""One exit-status scheme for every command: 0 success, 1 a failed run or a refused input,
2 a usage error; a usage error touches no file."""
import os

import pytest

from conftest import run

USAGE, FAILURE, SUCCESS = 2, 1, 0

CASES = [
    # (arguments, status, a part of what stderr says)
    (["--help"], SUCCESS, ""),
    (["--version"], SUCCESS, ""),
    (["size", "--help"], SUCCESS, ""),
    (["frobnicate"], USAGE, "unknown command 'frobnicate'"),
    (["--frob"], USAGE, "--frob"),
    (["batch"], USAGE, "--input is required"),
    (["batch", "--input"], USAGE, "--input"),
    (["batch", "--input", "designs", "--output", "s", "--units", "metric"], USAGE, "--units"),
    (["batch", "--input", "designs", "--output", "s", "--jobs", "many"], USAGE, "--jobs"),
    (["batch", "--input", "designs", "--output", "s", "extra"], USAGE, "extra"),
    (["batch", "--input", "nowhere", "--output", "s"], FAILURE, "nowhere.txt"),
    (["rain", "--from", "excel", "noaa_desmoines_1990.csv", "--output", "s"], USAGE, "--from"),
    (["rain", "--from", "noaa-hpd", "nowhere.csv", "--output", "s"], FAILURE, "nowhere.csv"),
    (["run"], USAGE, "designs is required"),
    (["run", "designs.csv"], USAGE, "--output is required"),
    (["run", "nowhere.csv", "--output", "s.csv"], FAILURE, "nowhere.csv"),
    (["sweep", "designs.csv", "--output", "s.csv"], USAGE, "--vary is required"),
    (["size", "designs.csv", "--output", "s.csv"], USAGE, "--target is required"),
    (["size", "designs.csv", "--output", "s.csv", "--tolerance", "fine", "--target", "inot<=2"],
     USAGE, "--tolerance"),
    # Options read numbers by the files' one rule: no hex, no infinity.
    (["size", "designs.csv", "--output", "s.csv", "--tolerance", "0x1p-3", "--target",
      "inot<=2"], USAGE, "not a number: '0x1p-3'"),
    (["rain", "--mass-curve", "curve.csv", "--depth", "inf", "--output", "s"], USAGE,
     "--depth"),
    # Counts are decimal digits: no size wrapped from -1, no hex or octal.
    (["uncertainty", "designs.csv", "--output", "u.csv", "--uncertain", "CN=normal(75,5)",
      "--samples", "-1"], USAGE, "--samples: a whole number from 1 to 1000000, not '-1'"),
    (["batch", "--input", "designs", "--output", "s", "--jobs", "0x2"], USAGE, "--jobs"),
    (["size", "designs.csv", "--output", "s.csv", "--target", "wetness<=2"], FAILURE,
     "unknown metric 'wetness'"),
    (["plot"], USAGE, "subcommand"),
    (["plot", "hourly"], USAGE, "file is required"),
    (["plot", "study", "designs.csv", "--x", "Rd", "--output", "s.png"], USAGE, "--y is required"),
    (["plot", "--help"], SUCCESS, ""),
    (["plot", "hourly", "nowhere_WB.txt", "--output", "s.png"], FAILURE, "nowhere_WB.txt"),
]


@pytest.mark.parametrize("args, status, message", CASES, ids=[" ".join(c[0]) for c in CASES])
def test_each_mistake_has_the_status_of_its_kind(program, example, args, status, message):
    if args[0] == "plot" and not (program.parent / "pondara_multiple_plot.so").exists():
        pytest.skip("a build without plots")
    before = sorted(p.name for p in example.iterdir())
    done = run(program, *args, cwd=example)
    assert done.returncode == status, done.stderr
    assert message in done.stderr
    if status != SUCCESS:
        assert sorted(p.name for p in example.iterdir()) == before


def test_a_run_that_works_exits_0(program, example):
    done = run(program, "batch", "--input", "designs", "--output", "summary", cwd=example)
    assert done.returncode == SUCCESS, done.stderr
    assert (example / "summary.txt").exists()


def test_a_window_that_cannot_open_is_a_failure(program, example):
    if not (program.parent / "pondara_multiple_window.so").exists():
        pytest.skip("a build without the window")
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    done = run(program, cwd=example, env=env)
    assert done.returncode == FAILURE
    assert "pondara_multiple batch" in done.stderr  # points to the command line
