"""The bash completion, loaded by bash as bash-completion loads it, completes commands,
options, option values and file names from the program's own --help."""
import os
import shlex
import subprocess

import pytest

from conftest import SOURCE

SCRIPT = SOURCE / "shell/completion/pondara_multiple.bash"
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"


def complete(program, folder, line, with_library):
    """The completions bash offers for `line` (the cursor at its end)."""
    words = shlex.split(line) + ([""] if line.endswith(" ") else [])
    script = "\n".join([
        f"source {BASH_COMPLETION}" if with_library else "",
        f"source {SCRIPT}",
        f"COMP_WORDS=({' '.join(shlex.quote(w) for w in words)})",
        f"COMP_CWORD={len(words) - 1}",
        f"COMP_LINE={shlex.quote(line)}",
        f"COMP_POINT={len(line)}",
        "_pondara_multiple",
        'printf "%s\\n" "${COMPREPLY[@]}"',
    ])
    env = dict(os.environ, PATH=f"{program.parent}:{os.environ['PATH']}")
    done = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], cwd=folder, env=env,
                          capture_output=True, text=True, timeout=60, check=True)
    return sorted(filter(None, done.stdout.split("\n")))


CASES = [
    ("pondara_multiple ", ["batch", "plot", "rain", "report", "run", "size", "sweep", "uncertainty"]),
    ("pondara_multiple report --p", ["--pdf", "--per-year", "--pollutant"]),
    ("pondara_multiple s", ["size", "sweep"]),
    ("pondara_multiple size --t", ["--target", "--tolerance"]),
    ("pondara_multiple uncertainty --r", ["--resume"]),
    ("pondara_multiple batch --units ", ["si", "us"]),
    ("pondara_multiple rain --from noaa", ["noaa-15min", "noaa-hpd"]),
    ("pondara_multiple run designs.c", ["designs.csv"]),
    ("pondara_multiple run designs.csv --soils soils", ["soilsQAV.txt"]),
    ("pondara_multiple plot ", ["hourly", "study"]),
    ("pondara_multiple plot study --g", ["--group"]),
    ("pondara_multiple batch --jobs ", []),  # a number: nothing to offer
]


@pytest.mark.parametrize("with_library", [True, False], ids=["bash-completion", "bare bash"])
@pytest.mark.parametrize("line, expected", CASES, ids=[c[0] for c in CASES])
def test_completions(program, example, line, expected, with_library):
    if with_library and not os.path.exists(BASH_COMPLETION):
        pytest.skip("bash-completion is not installed")
    if " plot " in line and not (program.parent / "pondara_multiple_plot.so").exists():
        pytest.skip("a build without plots")
    assert complete(program, example, line, with_library) == expected
