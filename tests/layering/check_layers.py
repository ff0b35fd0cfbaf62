#!/usr/bin/env python3
"""Fails when a source includes a header from a layer above its own.

The link graph catches calls across layers; this catches the headers, whose inline code
and types would otherwise let the core lean on file or shell code unnoticed.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

NUMERICS = {"platform/error.h", "platform/interpolation.h", "platform/ode.h",
            "platform/matrix.h", "platform/clock.h", "platform/console.h"}


def layer(path: str) -> str:
    """The layer a repository path belongs to."""
    if path in NUMERICS or path.startswith("platform/") and pathlib.Path(path).stem in {
            "error", "interpolation", "clock", "console", "ode", "matrix"}:
        return "numerics"
    if path.startswith("platform/"):
        return "platform"
    if path.startswith(("model/io/", "model/report/")):
        return "model_io"
    if path.startswith("model/"):
        return "core"
    if path.startswith("shell/"):
        return "shell"
    return "other"


# What each layer may include, besides the standard library and itself.
ALLOWED = {
    "numerics": {"numerics"},
    "platform": {"numerics", "platform"},
    "core": {"numerics", "core"},
    "model_io": {"numerics", "platform", "core", "model_io"},
}
# Tests of a layer may include no more than the layer itself (and their own fixtures).
TEST_DIRS = {"tests/model": "core", "tests/io": "model_io", "tests/platform": "platform"}


def check(source: pathlib.Path, own: str, problems: list) -> None:
    rel = source.relative_to(ROOT).as_posix()
    for header in INCLUDE.findall(source.read_text(encoding="utf-8", errors="replace")):
        if "/" not in header:  # a header beside the source (platform, test fixtures)
            continue
        target = layer(header)
        if target == "other" and header.startswith("tests/"):
            continue
        if target not in ALLOWED[own]:
            problems.append(f"{rel}: the {own} layer includes {header} ({target})")


def main() -> int:
    problems = []
    sources = [p for p in ROOT.glob("**/*") if p.suffix in {".h", ".cpp"}
               and not any(part.startswith("build") for part in p.relative_to(ROOT).parts)]
    checked = 0
    for p in sources:
        rel = p.relative_to(ROOT).as_posix()
        own = layer(rel)
        for test_dir, test_layer in TEST_DIRS.items():
            if rel.startswith(test_dir + "/"):
                own = test_layer
        if own in ALLOWED:
            check(p, own, problems)
            checked += 1
    if checked == 0:
        print("no sources found under", ROOT)
        return 1
    for line in problems:
        print(line)
    print(f"{checked} sources checked, {len(problems)} includes across layers")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
