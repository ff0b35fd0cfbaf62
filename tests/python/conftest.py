"""Fixtures of the Python module's tests: the example batches as the command line runs them.

ctest runs these tests with PYTHONPATH at the built module and the programs named by
PONDARA_MULTIPLE and PONDARA_FULL_PRECISION (tests/CMakeLists.txt).
"""
import os
import pathlib
import shutil
import subprocess

import pytest

import pondara

SOURCE = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = SOURCE / "examples"

BATCHES = {"si": "designs", "us": "designs_us"}


def program(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.fail(f"{variable} must name the program (ctest sets it)")
    return path


@pytest.fixture(scope="session")
def pondara_multiple():
    return program("PONDARA_MULTIPLE")


@pytest.fixture(scope="session")
def example_dir(tmp_path_factory, pondara_multiple):
    """A copy of the example with both batches run by the command line, with --details."""
    work = tmp_path_factory.mktemp("example")
    for f in EXAMPLES.glob("*.txt"):
        shutil.copy(f, work)
    for units, stem in BATCHES.items():
        subprocess.run([pondara_multiple, "batch", "--input", stem, "--output", f"out_{units}",
                        "--units", units, "--details", "--quiet"],
                       cwd=work, check=True, capture_output=True)
    return work


@pytest.fixture()
def in_example(example_dir, monkeypatch):
    """Runs the test in the example folder, where soilsQAV.txt is found as by the batch."""
    monkeypatch.chdir(example_dir)
    return example_dir


def batch_designs(folder, units):
    """(rainfall stem, Design) of every run line of the example's run-definition file."""
    lines = (pathlib.Path(folder) / f"{BATCHES[units]}.txt").read_text().splitlines()
    count = int(lines[0].split("\t")[0])
    header = lines[1].split("\t")[1:]
    designs = []
    for line in lines[2:2 + count]:
        fields = line.split("\t")
        values = {name: float(text) for name, text in zip(header, fields[1:])}
        designs.append((fields[0], pondara.Design(units=units, **values)))
    return designs


def full_precision(folder, units):
    """The batch's results of every run, to 17 significant digits, by name."""
    out = subprocess.run([program("PONDARA_FULL_PRECISION"), str(folder), BATCHES[units], units],
                         check=True, capture_output=True, text=True).stdout
    names = ["Dprecip", "Drunon", "Drunoff", "Devap", "Drecharge", "Dudrain", "tctpmax", "inot"]
    rows = []
    for line in out.splitlines():
        values = line.split(":", 1)[1].split()
        rows.append(dict(zip(names, (float(v) for v in values))))
    return rows
