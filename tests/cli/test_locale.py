"""Numbers are written and read with a point whatever the user's locale: the window's toolkit
takes the locale for the whole process, and its batch must still write the files the command
line writes."""
import os
import shutil
import subprocess

import pytest

from conftest import run

LOCALE_SOURCE = "/usr/share/i18n/locales/de_DE"


@pytest.fixture(scope="session")
def comma_locale(tmp_path_factory):
    """A locale whose decimal separator is a comma, compiled for this test alone."""
    if shutil.which("localedef") is None or not os.path.exists(LOCALE_SOURCE):
        pytest.skip("no localedef or no de_DE locale source to compile")
    where = tmp_path_factory.mktemp("locales")
    done = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8",
                           str(where / "de_DE.UTF-8")], capture_output=True, text=True)
    if done.returncode != 0:
        pytest.skip("localedef failed: " + done.stderr)
    env = dict(os.environ, LOCPATH=str(where), LC_ALL="de_DE.UTF-8",
               QT_QPA_PLATFORM="offscreen")
    return env


def test_the_window_writes_the_command_lines_summary_under_a_comma_locale(program, example,
                                                                          comma_locale):
    if not (program.parent / "pondara_multiple_window.so").exists():
        pytest.skip("a build without the Qt window")
    assert run(program, "batch", "--input", "designs", "--output", "cli",
               cwd=example).returncode == 0
    # Entry 1 of the Units list is SI, as the command line's default.
    done = subprocess.run([str(program), "--test-batch", "designs", "window", "1"],
                          cwd=example, env=comma_locale, input="", capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    summary = (example / "window.txt").read_text()
    assert "," not in summary
    assert summary == (example / "cli.txt").read_text()


def test_the_command_line_ignores_a_comma_locale(program, example, comma_locale):
    assert run(program, "batch", "--input", "designs", "--output", "c", cwd=example).returncode == 0
    assert run(program, "batch", "--input", "designs", "--output", "de", cwd=example,
               env=comma_locale).returncode == 0
    assert (example / "de.txt").read_text() == (example / "c.txt").read_text()
