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
    ("platform/calendar.cpp", "platform/delimited.h"),        # the text rules on readers
    ("platform/text.cpp", "platform/error.h"),                # or on what they do not link
    ("shell/batch/batch_driver.cpp", "shell/rain/import.h"),  # batch above its users
    ("shell/batch/rainfall.cpp", "shell/cli.h"),              # a library on the program
    ("shell/plots/plot_data.cpp", "shell/window/layout.h"),
    ("python/binding.cpp", "shell/window/layout.h"),
    ("installer/main.cpp", "platform/error.h"),               # the installer stands apart
    ("tests/model/setup_test.cpp", "model/io/soils_reader.h"),  # core tests stay in the core
    ("tests/model/io/soils_reader_test.cpp", "shell/batch/rainfall.h"),  # so do file-edge tests
])
def test_a_planted_include_against_the_arrows_fails(source, include):
    if check_layers.own_layer(source) not in check_layers.allowed_arrows():
        pytest.skip(f"this build leaves out {source}")
    problems = check_layers.problems_of(source, f'#include "{include}"\n')
    assert len(problems) == 1 and include in problems[0], problems


@pytest.mark.parametrize("source, include", [
    ("shell/studies/study.cpp", "shell/batch/rainfall.h"),
    ("shell/rain/import.cpp", "shell/batch/rainfall_header.h"),
    ("shell/window/pondara_multiple_window.cpp", "shell/plots/plot_data.h"),
    ("shell/cli.cpp", "shell/studies/commands.h"),
    ("model/io/pondara_files.cpp", "platform/formatted_output.h"),
    ("model/loop/time_loop.cpp", "platform/ode.h"),
    ("model/design_fields.cpp", "platform/text.h"),           # the core's one text module
    ("shell/rain/calendar.h", "platform/calendar.h"),
    ("tests/shell/batch/batch_test.cpp", "shell/cli.h"),
])
def test_includes_along_the_arrows_pass(source, include):
    assert check_layers.problems_of(source, f'#include "{include}"\n') == []


def test_a_folder_without_arrows_fails():
    problems = check_layers.problems_of("shell/reports/report.cpp", "")
    assert problems and "no place" in problems[0]


# A build of three layers: the core links numerics publicly; the batch links the core and,
# privately (as a static library does), a reader its users do not see.
BUILD = {
    "numerics": {"type": "STATIC_LIBRARY", "sources": ["platform/error.cpp"], "links": [],
                 "public": []},
    "text": {"type": "STATIC_LIBRARY", "sources": ["platform/text.cpp"], "links": [],
             "public": []},
    "core": {"type": "STATIC_LIBRARY", "sources": ["model/setup.cpp"],
             "links": ["numerics", "Qt6::Widgets"], "public": ["numerics"]},
    "readers": {"type": "STATIC_LIBRARY", "sources": ["platform/delimited.cpp"], "links": [],
                "public": []},
    "batch": {"type": "STATIC_LIBRARY", "sources": ["shell/batch/rainfall.cpp"],
              "links": ["core", "readers"], "public": ["core"]},
    "studies": {"type": "STATIC_LIBRARY", "sources": ["shell/studies/study.cpp"],
                "links": ["batch"], "public": ["batch"]},
    "program": {"type": "EXECUTABLE", "sources": ["shell/main.cpp"], "links": ["studies"],
                "public": [], "loads": ["window"]},
    "window": {"type": "MODULE_LIBRARY", "sources": ["shell/window/window_main.cpp"],
               "links": [], "public": []},
    "tests": {"type": "EXECUTABLE", "sources": ["tests/model/setup_test.cpp"],
              "links": ["core"], "public": []},
}


def test_the_arrows_are_the_builds_links():
    arrows = check_layers.arrows_of(BUILD)
    assert arrows["core"] == {"numerics"}
    assert arrows["batch"] == {"core", "numerics", "platform"}  # what it links, itself
    # The studies see what the batch shows (the core, numerics), not the batch's own reader.
    assert arrows["studies"] == {"batch", "core", "numerics"}
    assert arrows["program"] == {"studies", "batch", "core", "numerics", "window"}  # loads it
    assert arrows["numerics"] == set() and arrows["text"] == set()
    assert check_layers.problems_of("shell/studies/study.cpp", '#include "platform/delimited.h"',
                                    allowed=arrows)
    assert not check_layers.problems_of("shell/batch/rainfall.cpp",
                                        '#include "platform/delimited.h"', allowed=arrows)


def test_a_library_across_two_layers_is_refused():
    build = dict(BUILD, core=dict(BUILD["core"], sources=["model/setup.cpp", "platform/ode.cpp"]))
    problems = check_layers.check_build_layers(build)
    assert len(problems) == 1 and "core" in problems[0] and "numerics" in problems[0], problems
    # A program may gather layers, as the Win32 program holds the window's entry.
    build = dict(BUILD, program=dict(BUILD["program"],
                                     sources=["shell/main.cpp", "shell/window/window_main.cpp"]))
    assert check_layers.check_build_layers(build) == []
    assert check_layers.check_build_layers(check_layers.load_targets()) == []


def test_a_test_includes_no_more_than_its_program_links():
    sources = {"tests/model/setup_test.cpp":
               '#include "model/setup.h"\n#include "../x/fixture.h"\n'}
    assert check_layers.program_problems(BUILD, sources.get) == []
    sources["tests/model/setup_test.cpp"] += '#include "platform/delimited.h"\n'
    problems = check_layers.program_problems(BUILD, sources.get)
    assert len(problems) == 1 and "platform/delimited.h" in problems[0], problems
