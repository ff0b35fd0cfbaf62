"""uncertainty stopped by SIGINT or SIGTERM: the rows done are written whole and in order, the
status says it failed, and --resume completes the same bytes as a run never stopped.

The study runs on the first month of the example's records, and the signal goes out once the
progress line on a terminal (a pseudo-terminal here) shows samples done: the stop lands while
the study is under way on a fast machine and a slow sanitizer build alike, without a sleep."""
import csv
import os
import pty
import re
import select
import signal
import subprocess
import time

import pytest

from conftest import SOURCE

DAYS = 30
SAMPLES = 40
ARGS = ["uncertainty", "month.csv", "--uncertain", "Kcz=lognormal(auto,3)",
        "--uncertain", "rain_scale=uniform(0.8,1.2)", "--samples", str(SAMPLES), "--seed", "9",
        "--target", "overflows_per_year<=2", "--jobs", "1"]


def month_of_the_example(work):
    """designs.csv on the first DAYS days of each of its records (the closing hour kept)."""
    lines = (SOURCE / "examples/designs.csv").read_text().splitlines()
    for record in sorted({line.split(",")[1] for line in lines[1:]}):
        rows = (SOURCE / "examples" / record).read_text().splitlines(keepends=True)
        (work / f"month_{record}").write_text("".join(rows[:1 + DAYS * 24 + 1]))
    table = [lines[0]] + [",".join(f[:1] + [f"month_{f[1]}"] + f[2:])
                          for f in (line.split(",") for line in lines[1:])]
    (work / "month.csv").write_text("\n".join(table) + "\n")
    return len(lines) - 1


@pytest.fixture(scope="module")
def study(program, tmp_path_factory):
    """The folder of the month's study and the bytes of its run never stopped."""
    work = tmp_path_factory.mktemp("signals")
    for name in ("soilsQAV.txt",):
        (work / name).write_bytes((SOURCE / "examples" / name).read_bytes())
    items = month_of_the_example(work) * SAMPLES
    whole = subprocess.run([str(program), *ARGS, "-o", "whole.csv"], cwd=work,
                           capture_output=True, text=True, timeout=600)
    assert whole.returncode == 0, whole.stderr
    return work, items, (work / "whole.csv").read_bytes()


def stopped_once_under_way(program, work, items, sig):
    """Starts the study with stderr on a pseudo-terminal, sends `sig` once its progress shows
    samples done, and gives (status, all it printed, whether the stop came before the end)."""
    master, slave = pty.openpty()
    started = subprocess.Popen([str(program), *ARGS, "-o", "part.csv"], cwd=work,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=slave)
    os.close(slave)
    printed, signalled, under_way = b"", False, False
    deadline = time.monotonic() + 300
    while True:
        ready, _, _ = select.select([master], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            started.kill()
            pytest.fail(f"no progress within 300 s: {printed!r}")
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the program has ended and closed the terminal
            break
        if not chunk:
            break
        printed += chunk
        done = [int(n) for n in re.findall(rb"uncertainty: (\d+) of \d+ samples", printed)]
        if not signalled and done and done[-1] >= 1:
            under_way = done[-1] < items
            started.send_signal(sig)
            signalled = True
    os.close(master)
    return started.wait(timeout=300), printed.decode(errors="replace"), under_way


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM], ids=["SIGINT", "SIGTERM"])
def test_a_stopped_study_keeps_whole_rows_and_resumes_to_the_same_bytes(program, study, sig):
    work, items, expected = study
    part = work / "part.csv"
    part.unlink(missing_ok=True)
    status, err, under_way = stopped_once_under_way(program, work, items, sig)
    if status == 0 and not under_way:
        pytest.skip("the study ended before the signal reached it")
    assert status == 1, err
    assert "stopped: " in err and "--resume computes the rest" in err, err
    written = part.read_bytes()
    # Whole rows: the stopped file is the start of the complete one, cut at a line end.
    assert expected.startswith(written) and written.endswith(b"\n")
    with part.open(newline="") as f:
        rows = list(csv.reader(f))
    assert rows[0][:2] == ["name", "sample"] and len(rows) - 1 < items

    resumed = subprocess.run([str(program), *ARGS, "-o", "part.csv", "--resume"], cwd=work,
                             capture_output=True, text=True, timeout=600)
    assert resumed.returncode == 0, resumed.stderr
    assert part.read_bytes() == expected
