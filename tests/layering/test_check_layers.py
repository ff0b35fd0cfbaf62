"""The layering check itself: the tree passes, and includes planted against the arrows fail."""
import pathlib
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_layers  # noqa: E402


def test_the_tree_keeps_the_arrows(capsys):
    assert check_layers.main() == 0
    assert ", 0 includes across layers" in capsys.readouterr().out


@pytest.mark.parametrize("source, include", [
    ("shell/rain/import.cpp", "shell/studies/study.h"),       # importer leaning on studies
    ("shell/studies/study.cpp", "shell/rain/import.h"),       # and the other way
    ("model/setup.cpp", "platform/text_reader.h"),            # the core reading files
    ("model/loop/time_loop.cpp", "model/io/contract.h"),      # the core on its file edge
    ("model/pondara.cpp", "shell/batch/batch_driver.h"),      # the core on the shell
    ("platform/ode.h", "platform/text_reader.h"),             # numerics on readers
    ("shell/batch/batch_driver.cpp", "shell/rain/import.h"),  # batch above its users
    ("shell/batch/rainfall.cpp", "shell/cli.h"),              # a library on the program
    ("shell/plots/plot_data.cpp", "shell/window/layout.h"),
    ("python/binding.cpp", "shell/window/layout.h"),
    ("installer/main.cpp", "platform/error.h"),               # the installer stands apart
    ("tests/model/setup_test.cpp", "model/io/soils_reader.h"),  # core tests stay in the core
])
def test_a_planted_include_against_the_arrows_fails(source, include):
    problems = check_layers.problems_of(source, f'#include "{include}"\n')
    assert len(problems) == 1 and include in problems[0], problems


@pytest.mark.parametrize("source, include", [
    ("shell/studies/study.cpp", "shell/batch/rainfall.h"),
    ("shell/rain/import.cpp", "shell/batch/rainfall_header.h"),
    ("shell/window/pondara_multiple_window.cpp", "shell/plots/plot_data.h"),
    ("shell/cli.cpp", "shell/studies/commands.h"),
    ("model/io/pondara_files.cpp", "platform/formatted_output.h"),
    ("model/loop/time_loop.cpp", "platform/ode.h"),
    ("tests/shell/batch_test.cpp", "shell/cli.h"),
])
def test_includes_along_the_arrows_pass(source, include):
    assert check_layers.problems_of(source, f'#include "{include}"\n') == []


def test_a_folder_without_arrows_fails():
    problems = check_layers.problems_of("shell/reports/report.cpp", "")
    assert problems and "no place" in problems[0]
