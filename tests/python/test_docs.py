"""docs/python.md runs as written: its worked example prints what the page shows and writes
its plot, and its reference snippets run in order in a copy of the example."""
import os
import re
import shutil
import subprocess
import sys

import pondara
from conftest import EXAMPLES, SOURCE

PAGE = (SOURCE / "docs/python.md").read_text()
BLOCKS = re.findall(r"```(python|text)\n(.*?)```", PAGE, re.S)


def run_in_example(tmp_path, code):
    for f in [*EXAMPLES.glob("*.txt"), *EXAMPLES.glob("*.csv")]:
        shutil.copy(f, tmp_path)
    (tmp_path / "script.py").write_text(code)
    env = {**os.environ, "PYTHONPATH": os.path.dirname(pondara.__file__)}
    return subprocess.run([sys.executable, "script.py"], cwd=tmp_path, env=env,
                          capture_output=True, text=True, timeout=600)


def test_the_worked_example_prints_what_the_page_shows_and_plots(tmp_path):
    (kind, code), (out_kind, shown) = BLOCKS[0], BLOCKS[1]
    assert (kind, out_kind) == ("python", "text")
    done = run_in_example(tmp_path, code)
    assert done.returncode == 0, done.stderr
    assert done.stdout == shown
    png = tmp_path / "sizing_curve.png"
    assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_the_reference_snippets_run_in_order(tmp_path):
    snippets = [code for kind, code in BLOCKS[2:] if kind == "python"]
    assert len(snippets) >= 5
    done = run_in_example(tmp_path, "\n".join(snippets))
    assert done.returncode == 0, done.stderr
    shown_errors = BLOCKS[-1][1]
    assert done.stdout.endswith(shown_errors)
