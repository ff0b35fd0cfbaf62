#!/usr/bin/env python3
"""Fails when a source includes a header its folder may not use.

The link graph catches calls across libraries; this catches the headers, whose inline code
and types would otherwise let a library lean on one it must not know (the core on files, a
rainfall importer on design studies) unnoticed. The folders and the arrows between them
are written here once; docs/architecture.md explains them.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# The part of platform/ the core may use: no files, no formatting.
NUMERICS = {"error", "interpolation", "ode", "matrix", "clock", "console"}

# Each folder's layer, the longest matching prefix deciding. A source under a folder that
# is not listed fails the check, so a new folder gets its arrows before it gets code.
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

# What each layer may include besides itself and the standard library: the arrows.
ALLOWED = {
    "numerics": set(),
    "platform": {"numerics"},
    "core": {"numerics"},
    "model_io": {"numerics", "platform", "core"},
    "batch": {"numerics", "platform", "core", "model_io"},
    "rain": {"numerics", "platform", "core", "model_io", "batch"},
    "studies": {"numerics", "platform", "core", "model_io", "batch"},
    "plots": {"numerics", "platform", "core", "model_io", "batch", "studies"},
    "report": {"numerics", "platform", "core", "model_io", "batch", "studies", "plots"},
    "window": {"numerics", "platform", "core", "model_io", "batch", "plots", "report"},
    "program": {"numerics", "platform", "core", "model_io", "batch", "rain", "studies", "plots",
                "report", "window"},
    "python": {"numerics", "platform", "core", "model_io", "batch", "studies"},
    "installer": set(),
}

# Tests of one layer use no more than that layer; the other test folders may drive the
# whole program, as users do.
TEST_DIRS = {
    "tests/model/": "core",
    "tests/io/": "model_io",
    "tests/platform/": "platform",
    "tests/plots/": "plots",
}
UNCHECKED = ("tests/", "bench/", "build")


def layer(path: str) -> str:
    """The layer of a repository path; "unknown" for a source folder with no arrows yet."""
    if path.startswith("platform/") and pathlib.PurePosixPath(path).stem in NUMERICS:
        return "numerics"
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


def problems_of(rel: str, text: str, own: str = "") -> list:
    """The includes of `text`, the source at repository path `rel`, that break the arrows."""
    own = own or layer(rel)
    for test_dir, test_layer in TEST_DIRS.items():
        if rel.startswith(test_dir):
            own = test_layer
    if own == "unknown":
        return [f"{rel}: its folder has no place in tests/layering/check_layers.py FOLDERS"]
    if own not in ALLOWED:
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
        if target not in ALLOWED[own]:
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
    problems = []
    checked = 0
    for rel, p in sources():
        found = problems_of(rel, p.read_text(encoding="utf-8", errors="replace"))
        if layer(rel) != "other" or any(rel.startswith(t) for t in TEST_DIRS):
            checked += 1
        problems += found
    if checked == 0:
        print("no sources found under", ROOT)
        return 1
    for line in problems:
        print(line)
    print(f"{checked} sources checked, {len(problems)} includes across layers")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
