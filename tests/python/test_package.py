"""The Debian package: what it installs, what it depends on, and that what it installs runs.

It is built here with cpack from the build tree (PONDARA_CPACK, PONDARA_CPACK_CONFIG) and
unpacked into a scratch root with dpkg -x, so nothing on the machine changes.
"""
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import pondara

SOURCE = pathlib.Path(__file__).resolve().parents[2]

EXPECTED = [
    "usr/bin/pondara_multiple",
    "usr/bin/pondara_multiple.fig",
    "usr/lib/pondara/pondara_multiple_window.so",
    "usr/lib/pondara/pondara_multiple_mpi.so",
    "usr/share/man/man1/pondara_multiple.1",
    "usr/share/pondara/README.txt",
    "usr/share/pondara/example/designs.txt",
    "usr/share/pondara/example/designs_us.txt",
    "usr/share/pondara/example/soilsQAV.txt",
    "usr/share/pondara/example/rain_desmoines_2005.txt",
]


@pytest.fixture(scope="module")
def package(tmp_path_factory):
    out = tmp_path_factory.mktemp("deb")
    subprocess.run([os.environ["PONDARA_CPACK"], "-G", "DEB", "--config",
                    os.environ["PONDARA_CPACK_CONFIG"], "-B", str(out)],
                   check=True, capture_output=True)
    debs = list(out.glob("pondara_*.deb"))
    assert len(debs) == 1, debs
    return debs[0]


@pytest.fixture(scope="module")
def root(package, tmp_path_factory):
    root = tmp_path_factory.mktemp("root")
    subprocess.run(["dpkg", "-x", str(package), str(root)], check=True)
    return root


def module_file(root):
    found = list((root / "usr/lib/python3/dist-packages").glob("pondara.cpython-*.so"))
    assert len(found) == 1, found
    return found[0]


def test_the_package_holds_programs_modules_example_man_page_and_python_module(root):
    missing = [f for f in EXPECTED if not (root / f).is_file()]
    assert not missing
    assert os.access(root / "usr/bin/pondara_multiple", os.X_OK)
    assert module_file(root).name.startswith("pondara.cpython-%d%d" % sys.version_info[:2])
    page = (root / "usr/share/man/man1/pondara_multiple.1").read_text()
    assert ".TH PONDARA_MULTIPLE 1" in page
    # Made for the package's prefix: the paths a user of the package finds.
    assert ".I /usr/share/pondara/example/" in page and "@" not in page
    assert (root / "usr/share/bash-completion/completions/pondara_multiple").is_file()


def test_the_package_declares_what_it_needs(package):
    fields = subprocess.run(["dpkg-deb", "-f", str(package), "Package", "Version", "Depends"],
                            check=True, capture_output=True, text=True).stdout
    assert "Package: pondara" in fields
    assert f"Version: {pondara.__version__}" in fields
    depends = fields.split("Depends:", 1)[1]
    major, minor = sys.version_info[:2]
    for needed in ["python3-numpy", f"python3 (>= {major}.{minor})",
                   f"python3 (<< {major}.{minor + 1})", "libqt6widgets6", "libopenmpi3",
                   "libstdc++6"]:
        assert needed in depends, needed


def test_the_installed_program_runs_the_installed_example(root, tmp_path):
    exe = root / "usr/bin/pondara_multiple"
    version = subprocess.run([exe, "--version"], check=True, capture_output=True, text=True)
    assert version.stdout.strip() == f"pondara_multiple {pondara.__version__}"
    help_text = subprocess.run([exe, "--help"], check=True, capture_output=True, text=True)
    assert "batch" in help_text.stdout
    work = tmp_path / "example"
    shutil.copytree(root / "usr/share/pondara/example", work)
    subprocess.run([exe, "batch", "--input", "designs", "--output", "summary", "--quiet"],
                   cwd=work, check=True, capture_output=True)
    assert (work / "summary.txt").read_text() == (
        SOURCE / "tests/regression/example_summary.txt").read_text()


def test_the_installed_module_imports_and_runs(root, tmp_path):
    """In a fresh interpreter that sees only the unpacked module, not the build tree's."""
    work = tmp_path / "example"
    shutil.copytree(root / "usr/share/pondara/example", work)
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(module_file(root).parent)
    script = ("import pondara; r = pondara.read_rainfall('rain_desmoines_2005.txt');"
              "d = pondara.Design(dmin=15, Srz=60, St=0, Nsoil=3, Kcz=1.09, CN=75, EIA=50, Rd=10);"
              "print(pondara.__file__); print(repr(pondara.simulate(d, r).Drunoff))")
    done = subprocess.run([sys.executable, "-c", script], cwd=work, env=env, check=True,
                          capture_output=True, text=True)
    where, drunoff = done.stdout.split()
    assert where == str(module_file(root))
    d = pondara.Design(dmin=15, Srz=60, St=0, Nsoil=3, Kcz=1.09, CN=75, EIA=50, Rd=10)
    record = pondara.read_rainfall(work / "rain_desmoines_2005.txt")
    expected = pondara.simulate(d, record, soils=work / "soilsQAV.txt").Drunoff
    assert float(drunoff) == expected
