"""Builds the extension module pondara with the project's own CMake build, so that pip
compiles it with the flags and sources the programs use: the module alone (no window,
plots, MPI, tests or benchmarks), for the interpreter that runs pip."""
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def version():
    """The project's version, as CMakeLists.txt declares it (and pondara.__version__ says)."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(pondara VERSION ([\d.]+)", text).group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        # Two folders below the source tree, as the scripts' own builds are (build/test), so
        # that ccache, which hashes paths relative to the source tree, reuses their objects
        # when the flags are the same; one folder per interpreter.
        build = ROOT / "build" / f"pip-{sys.implementation.cache_tag}"
        # One compiler per core this process may run on (taskset, a CI runner's cgroup pins
        # it to fewer than the machine has; more compilers than cores only thrash).
        cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else None
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(cores or os.cpu_count() or 1)
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DPONDARA_BUILD_GUI=OFF", "-DPONDARA_USE_MPI=OFF",
            "-DPONDARA_BUILD_TESTS=OFF", "-DPONDARA_BUILD_BENCH=OFF",
            "-DPONDARA_BUILD_PYTHON=ON",
            # The interpreter that runs pip, not the system's python3 the set-up builds for.
            f"-DPython3_EXECUTABLE={sys.executable}",
            # Each of the module's parts compiles pybind11 again (about 5 s at -O3): on two
            # cores the parts as one file end sooner (docs/performance.md); from about eight
            # compilers the parts side by side should.
            "-DPONDARA_PYTHON_UNITY=" + ("0" if int(jobs) < 8 else ""),
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        # More CMake arguments, after these so they win: -DCMAKE_BUILD_TYPE=Debug, say. The
        # project's CMake compiles through ccache by itself where it is installed.
        configure += shlex.split(os.environ.get("PONDARA_CMAKE_ARGS", ""))
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "pondara_python", "-j", jobs],
                       check=True)
        built = [p for p in (build / "python").iterdir()
                 if p.name.startswith("pondara.") and p.suffix in (".so", ".pyd")]
        if len(built) != 1:
            raise RuntimeError(f"the CMake build left no single module in {build / 'python'}")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(
    version=version(),
    ext_modules=[CMakeExtension("pondara")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
