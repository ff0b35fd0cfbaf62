"""The installed program's command line as a user meets it: the built pondara_multiple,
run in a scratch copy of the example folder."""
import os
import pathlib
import shutil
import subprocess

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def program():
    return pathlib.Path(os.environ["PONDARA_MULTIPLE"])


@pytest.fixture
def example(tmp_path):
    work = tmp_path / "example"
    shutil.copytree(SOURCE / "examples", work)
    return work


def run(program, *args, cwd=None, env=None):
    return subprocess.run([str(program), *args], cwd=cwd, env=env, capture_output=True,
                          text=True, timeout=300)


def help_of(program, *command):
    done = run(program, *command, "--help")
    assert done.returncode == 0, (command, done.stderr)
    return done.stdout


def section(help_text, title):
    """The first words of the lines of one section of CLI11's help ("Options:")."""
    words, inside = [], False
    for line in help_text.splitlines():
        if line == title:
            inside = True
        elif not line.startswith(" "):
            if inside and line:
                inside = False
        elif inside and line.strip():
            words.append(line.split()[0])
    return words
