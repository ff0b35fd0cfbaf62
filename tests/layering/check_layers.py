#!/usr/bin/env python3
"""Fails when a source includes a header its folder may not use.

The link graph catches calls across libraries; this catches the headers, whose inline code
and types would otherwise let a library lean on one it must not know (the core on files, a
rainfall importer on design studies) unnoticed. Here stand only the folders' layers; the
arrows between the layers are the build's own: the libraries each library links, as CMake
writes them at configure time (cmake/PondaraLayering.cmake, <build>/layering/links.json).
A layer may include what its libraries link and what those show their users (their public
links), and nothing else. docs/architecture.md explains the arrows.
"""
import functools
import json
import os
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# The parts of platform/ the core may use: no files, no formatting. Each is its own library
# (pondara::numerics, pondara::text); the build's sources must agree (check_build_layers).
NUMERICS = {"error", "interpolation", "ode", "matrix", "clock", "console"}
TEXT = {"text", "calendar"}

# Each folder's layer, the longest matching prefix deciding. A source under a folder that
# is not listed fails the check, so a new folder gets its layer before it gets code.
FOLDERS = {
    "platform/": "platform",
    "model/": "core",
    "model/loop/": "core",
    "model/io/": "model_io",
    "model/report/": "model_io",
    "shell/batch/": "batch",
    "shell/rain/": "rain",
    "shell/studies/": "studies",
    "shell/plots/": "plots",
    "shell/report/": "report",
    "shell/window/": "window",
    "shell/": "program",
    "python/": "python",
    "installer/": "installer",
}
# Folders whose subfolders are part of them (the installer's system interfaces).
WHOLE_TREES = {"installer/"}

# Tests of one layer use no more than that layer; the other test folders may drive the
# whole program, as users do. The test folders mirror the source folders, and the longest
# matching prefix decides, as in FOLDERS. The per-run report's golden tests make their runs
# through the batch, so they are held only to what their program links. Besides, every test
# and benchmark source includes no more than its own program links (program_problems).
TEST_DIRS = {
    "tests/model/": "core",
    "tests/model/io/": "model_io",
    "tests/model/report/": "other",
    "tests/platform/": "platform",
    "tests/shell/plots/": "plots",
}
UNCHECKED = ("tests/", "bench/", "build")


def layer(path: str) -> str:
    """The layer of a repository path; "unknown" for a source folder with no arrows yet."""
    if path.startswith("platform/") and pathlib.PurePosixPath(path).stem in NUMERICS:
        return "numerics"
    if path.startswith("platform/") and pathlib.PurePosixPath(path).stem in TEXT:
        return "text"
    best = ""
    for prefix in FOLDERS:
        if path.startswith(prefix) and len(prefix) > len(best):
            best = prefix
    if best:
        # A folder below a listed one that is not itself listed (shell/new/) is unknown.
        rest = path[len(best):]
        if "/" in rest and best not in WHOLE_TREES:
            return "unknown"
        return FOLDERS[best]
    if path.startswith(UNCHECKED) or "/" not in path:
        return "other"
    return "unknown"


def links_file() -> pathlib.Path:
    """The build's link graph: $PONDARA_LAYER_LINKS (ctest sets it), else the newest one
    configured in a build folder of the tree."""
    given = os.environ.get("PONDARA_LAYER_LINKS")
    if given:
        return pathlib.Path(given)
    found = sorted(ROOT.glob("build*/**/layering/links.json"), key=lambda p: p.stat().st_mtime)
    if not found:
        raise SystemExit("no build's layering/links.json: configure a build (cmake) first, "
                         "or name one in PONDARA_LAYER_LINKS")
    return found[-1]


def load_targets(path=None) -> dict:
    return json.loads(pathlib.Path(path or links_file()).read_text(encoding="utf-8"))


def target_layers(targets: dict) -> dict:
    """Each target of the source folders with the layers its sources lie in."""
    layers = {}
    for name, t in targets.items():
        found = {layer(src) for src in t["sources"] if not src.startswith("..")}
        found.discard("other")
        if found:
            layers[name] = found
    return layers


def reached_layers(targets: dict) -> dict:
    """For each target, the layers it may include: those of the targets it links or loads,
    and of what those link publicly, on and on."""
    layers_of = target_layers(targets)

    @functools.lru_cache(maxsize=None)
    def shown(name: str) -> frozenset:
        public = targets.get(name, {}).get("public", [])
        out = set(public)
        for d in public:
            out |= shown(d)
        return frozenset(out)

    reached = {}
    for name, t in targets.items():
        used = t["links"] + t.get("loads", [])
        seen = set(used)
        for d in used:
            seen |= shown(d)
        reached[name] = set().union(*(layers_of.get(d, set()) for d in seen))
    return reached


def arrows_of(targets: dict) -> dict:
    """What each layer may include besides itself: what its targets reach."""
    reached_of = reached_layers(targets)
    arrows = {}
    for name, own in target_layers(targets).items():
        reached = reached_of[name]
        for o in own:
            arrows.setdefault(o, set()).update(reached)
    for own, allowed in arrows.items():
        allowed.discard(own)
    return arrows


def check_build_layers(targets: dict) -> list:
    """Where the folders' layers and the build disagree: a library whose sources lie in two
    layers (one library across layers, or a stem list above that the CMakeLists.txt no
    longer follows). A program may gather layers (the Win32 program holds the window)."""
    problems = []
    for name, found in sorted(target_layers(targets).items()):
        if "LIBRARY" not in targets[name].get("type", "LIBRARY"):
            continue
        if len(found) > 1 and "unknown" not in found:  # unknown: reported for its sources
            problems.append(f"the target {name} builds sources of the layers "
                            f"{', '.join(sorted(found))}: one library, one layer")
    return problems


def program_problems(targets: dict, read=None) -> list:
    """The includes of the tests' and benchmarks' sources beyond what their program links."""
    read = read or (lambda rel: (ROOT / rel).read_text(encoding="utf-8", errors="replace"))
    reached_of = reached_layers(targets)
    problems = []
    for name, t in sorted(targets.items()):
        for rel in t["sources"]:
            if not rel.startswith(("tests/", "bench/")):
                continue
            for header in INCLUDE.findall(read(rel)):
                # Fixtures beside the test or in another test folder are not libraries.
                if "/" not in header or header.startswith(("tests/", "../", "./")):
                    continue
                target = layer(header)
                if target not in ("other", "unknown") and target not in reached_of[name]:
                    problems.append(f"{rel}: includes {header} ({target}), which its program "
                                    f"{name} does not link")
    return problems


def unbuilt_layers(allowed: dict) -> list:
    """The layers this build leaves out (no Python module, no window), whose sources it cannot
    check."""
    return sorted((set(FOLDERS.values()) | {"numerics", "text"}) - set(allowed))


@functools.lru_cache(maxsize=None)
def allowed_arrows() -> dict:
    return arrows_of(load_targets())


def own_layer(rel: str) -> str:
    """The layer whose arrows a source keeps: its folder's, or for a test the tested layer's."""
    best = ""
    for test_dir in TEST_DIRS:
        if rel.startswith(test_dir) and len(test_dir) > len(best):
            best = test_dir
    return TEST_DIRS[best] if best else layer(rel)


def problems_of(rel: str, text: str, own: str = "", allowed: dict = None) -> list:
    """The includes of `text`, the source at repository path `rel`, that break the arrows."""
    own = own or own_layer(rel)
    if own == "unknown":
        return [f"{rel}: its folder has no place in tests/layering/check_layers.py FOLDERS"]
    allowed = allowed_arrows() if allowed is None else allowed
    if own not in allowed:  # other files (tests, bench) or a layer this build leaves out
        return []
    problems = []
    for header in INCLUDE.findall(text):
        if "/" not in header:  # a header beside the source (platform, test fixtures)
            continue
        if header.startswith("tests/"):
            continue
        target = layer(header)
        if target == own:
            continue
        if target not in allowed.get(own, set()):
            problems.append(f"{rel}: the {own} layer includes {header} ({target})")
    return problems


def sources():
    for p in ROOT.glob("**/*"):
        if p.suffix not in {".h", ".cpp"}:
            continue
        rel = p.relative_to(ROOT).as_posix()
        if any(part.startswith("build") or part.startswith(".") for part in
               p.relative_to(ROOT).parts):
            continue
        yield rel, p


def main() -> int:
    targets = load_targets()
    problems = check_build_layers(targets) + program_problems(targets)
    allowed = arrows_of(targets)
    checked = 0
    for rel, p in sources():
        found = problems_of(rel, p.read_text(encoding="utf-8", errors="replace"),
                            allowed=allowed)
        if own_layer(rel) != "other":
            checked += 1
        problems += found
    if checked == 0:
        print("no sources found under", ROOT)
        return 1
    for line in problems:
        print(line)
    for left_out in unbuilt_layers(allowed):
        print(f"the {left_out} layer is not built here; its sources are not checked")
    print(f"{checked} sources checked, {len(problems)} includes across layers")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
