"""A report that simulates its curves tells how far it is on a terminal, and nothing on a
pipe: the month of the example keeps it short."""
import os
import pty
import re
import subprocess

from conftest import SOURCE
from test_uncertainty_signals import month_of_the_example

TARGET = "max_overflows_in_a_year<=2"


def stderr_on_a_terminal(program, args, cwd):
    master, slave = pty.openpty()
    done = subprocess.Popen([str(program), *args], cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    printed = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the program has ended and closed the terminal
            break
        if not chunk:
            break
        printed += chunk
    os.close(master)
    assert done.wait(timeout=300) == 0, printed
    return printed.decode(errors="replace")


def test_sizing_curves_show_runs_done_of_runs_on_a_terminal_only(program, tmp_path):
    (tmp_path / "soilsQAV.txt").write_bytes((SOURCE / "examples/soilsQAV.txt").read_bytes())
    designs = month_of_the_example(tmp_path)
    size = subprocess.run([str(program), "size", "month.csv", "--target", TARGET, "-o",
                           "sizing.csv"], cwd=tmp_path, capture_output=True, text=True,
                          timeout=300)
    assert size.returncode == 0, size.stderr
    args = ["report", "sizing.csv", "--target", TARGET, "--jobs", "2"]
    shown = stderr_on_a_terminal(program, args + ["-o", "tty.html"], tmp_path)
    steps = [(int(a), int(b)) for a, b in
             re.findall(r"report: sizing curves, (\d+) of (\d+) runs, \d+ s left", shown)]
    # Each design's curve drawn is 13 sizes run.
    total = steps[0][1] if steps else 0
    assert total % 13 == 0 and 13 <= total <= designs * 13, shown
    assert all(b == total for _, b in steps), shown
    assert steps[-1][0] == total and sorted(a for a, _ in steps) == [a for a, _ in steps]
    piped = subprocess.run([str(program), *args, "-o", "pipe.html"], cwd=tmp_path,
                           capture_output=True, text=True, timeout=300)
    assert piped.returncode == 0 and "sizing curves" not in piped.stderr, piped.stderr
