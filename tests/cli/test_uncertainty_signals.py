"""uncertainty stopped by SIGINT or SIGTERM: the rows done are written whole and in order, the
status says it failed, and --resume completes the same bytes as a run never stopped."""
import csv
import signal
import subprocess
import time

import pytest

ARGS = ["uncertainty", "designs.csv", "--uncertain", "Kcz=lognormal(auto,3)",
        "--uncertain", "rain_scale=uniform(0.8,1.2)", "--samples", "40", "--seed", "9",
        "--target", "overflows_per_year<=2", "--jobs", "1"]


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM], ids=["SIGINT", "SIGTERM"])
def test_a_stopped_study_keeps_whole_rows_and_resumes_to_the_same_bytes(program, example, sig):
    whole = subprocess.run([str(program), *ARGS, "-o", "whole.csv"], cwd=example,
                           capture_output=True, text=True, timeout=600)
    assert whole.returncode == 0, whole.stderr
    expected = (example / "whole.csv").read_bytes()

    started = subprocess.Popen([str(program), *ARGS, "-o", "part.csv"], cwd=example,
                               stderr=subprocess.PIPE, text=True)
    time.sleep(1.5)
    started.send_signal(sig)
    _, err = started.communicate(timeout=300)
    part = example / "part.csv"
    if started.returncode == 0:
        pytest.skip("the study ended before the signal (a very fast machine)")
    assert started.returncode == 1, err
    assert "stopped: " in err and "--resume computes the rest" in err, err
    written = part.read_bytes()
    # Whole rows: the stopped file is the start of the complete one, cut at a line end.
    assert expected.startswith(written) and written.endswith(b"\n")
    with part.open(newline="") as f:
        rows = list(csv.reader(f))
    assert rows[0][:2] == ["name", "sample"] and len(rows) - 1 < 320

    resumed = subprocess.run([str(program), *ARGS, "-o", "part.csv", "--resume"], cwd=example,
                             capture_output=True, text=True, timeout=600)
    assert resumed.returncode == 0, resumed.stderr
    assert part.read_bytes() == expected
