"""pip installs the module into a fresh virtual environment from this source tree, with
the build backend and numpy from the system (no package index is reached), and the
environment's own python imports, simulates and sizes with it."""
import os
import pathlib
import shutil
import subprocess
import sys

SOURCE = pathlib.Path(__file__).resolve().parents[2]


def copy_of_sources(to):
    """The source tree without builds and version control, as a user's checkout or sdist."""
    top_level = {".git", "out"}
    shutil.copytree(SOURCE, to, ignore=lambda folder, names: [
        n for n in names
        if (pathlib.Path(folder) == SOURCE and (n in top_level or n.startswith("build")))
        or n == "__pycache__"])


def test_pip_install_into_a_fresh_venv(tmp_path):
    source = tmp_path / "pondara-src"
    copy_of_sources(source)
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                   check=True)
    python = venv / "bin/python"
    # The build's own flags (ctest passes them): the project compiles through ccache, which
    # then reuses the objects of the build under test rather than compiling the engine again.
    env = dict(os.environ, PONDARA_CMAKE_ARGS=os.environ.get("PONDARA_TEST_CMAKE_ARGS", ""))
    env.pop("PYTHONPATH", None)
    subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index",
                    "--no-cache-dir", str(source)], check=True, env=env, cwd=tmp_path,
                   timeout=1500)
    script = """
import pathlib, sys
import pondara
assert pathlib.Path(pondara.__file__).is_relative_to(sys.prefix), pondara.__file__
examples = pathlib.Path(sys.argv[1])
record = pondara.read_rainfall(examples / "rain_desmoines_2005.txt")
soils = pondara.read_soils(examples / "soilsQAV.txt")
design = pondara.Design(dmin=15, Srz=60, St=0, Nsoil=3, Kcz=1.09, CN=75, EIA=50, Rd=10)
r = pondara.simulate(design, record, soils=soils)
assert r.Dprecip > r.Drunoff > 0, r
s = pondara.size(design, record, "overflows_per_year<=2", soils=soils)
assert s.found and 1 <= s.value <= 50, s
print(pondara.__version__, s.value)
"""
    done = subprocess.run([str(python), "-c", script, str(SOURCE / "examples")], env=env,
                          cwd=tmp_path, capture_output=True, text=True, check=True)
    version, size = done.stdout.split()
    import pondara  # the build tree's module: the same engine gives the same size
    assert version == pondara.__version__
    soils = pondara.read_soils(SOURCE / "examples/soilsQAV.txt")
    record = pondara.read_rainfall(SOURCE / "examples/rain_desmoines_2005.txt")
    design = pondara.Design(dmin=15, Srz=60, St=0, Nsoil=3, Kcz=1.09, CN=75, EIA=50, Rd=10)
    assert float(size) == pondara.size(design, record, "overflows_per_year<=2", soils=soils).value
