"""The manual page and --help cover every command and every option, and cannot drift from
the option definitions: the page is read against the program's own --help."""
import os
import pathlib
import re
import subprocess

import pytest

from conftest import SOURCE, help_of, run, section

PAGE = (SOURCE / "docs/pondara_multiple.1.in").read_text()


def commands(program):
    """Every command as the help names it, plot's kinds of picture as 'plot hourly'."""
    listed = section(help_of(program), "Subcommands:")
    if not (program.parent / "pondara_multiple_plot.so").exists():
        pytest.skip("a build without plots cannot tell the plot command's options")
    out = []
    for name in listed:
        kinds = section(help_of(program, name), "Subcommands:")
        out += [(name, kind) for kind in kinds] if kinds else [(name,)]
    return out


def page_sections(page):
    """Text of each '.SS' subsection of the COMMANDS section, by its title."""
    commands_part = page.split(".SH COMMANDS\n", 1)[1].split("\n.SH ", 1)[0]
    parts = re.split(r"^\.SS (.+)$", commands_part, flags=re.M)
    return {parts[i].strip('"'): parts[i + 1] for i in range(1, len(parts), 2)}


def options(help_text):
    """The option names of one help text, -h/--help aside."""
    names = set()
    for first in section(help_text, "Options:"):
        names.update(n for n in first.split(",") if n.startswith("-"))
    return names - {"-h", "--help"}


def described(text):
    """Options a page section describes: those on the line after each .TP."""
    lines = text.splitlines()
    heads = [lines[i + 1] for i, line in enumerate(lines[:-1]) if line == ".TP"]
    heads = [re.sub(r"\\f[BIRP]", "", h).replace("\\-", "-") for h in heads]
    return {m for h in heads for m in re.findall(r"(?<![\w-])--?[A-Za-z][\w-]*", h)}


def test_the_help_lists_every_command_with_one_line(program):
    text = help_of(program)
    listed = section(text, "Subcommands:")
    assert listed == ["batch", "rain", "run", "sweep", "size", "uncertainty", "report", "plot"]
    for name in listed:
        line = next(l for l in text.splitlines() if l.split()[:1] == [name])
        assert len(line.split()) > 2, line  # a description, not the name alone


def test_every_command_and_option_is_in_the_page_and_no_other(program):
    sections = page_sections(PAGE)
    expected = [" ".join(c) for c in commands(program)]
    assert sorted(sections) == sorted(expected)
    for command in commands(program):
        in_help = options(help_of(program, *command))
        in_page = described(sections[" ".join(command)])
        assert in_help <= in_page, (command, "missing from the page:", in_help - in_page)
        assert in_page <= in_help, (command, "in the page, not the program:", in_page - in_help)
    top = PAGE.split(".SH OPTIONS\n", 1)[1].split("\n.SH ", 1)[0]
    assert options(help_of(program)) | {"-h", "--help"} == described(top)


def test_the_page_gives_the_exit_statuses_and_the_help_too(program):
    statuses = PAGE.split(".SH EXIT STATUS\n", 1)[1].split("\n.SH ", 1)[0]
    assert re.findall(r"^\.B (\d)$", statuses, flags=re.M) == ["0", "1", "2"]
    assert "0 success; 1 a failed run or a refused input" in help_of(program)


def test_an_install_names_its_own_paths(tmp_path):
    """The page is made by the install for its prefix: /usr/local by the set-up, /usr in the
    Debian package (tests/python/test_package.py); the completion goes where bash looks."""
    build = pathlib.Path(os.environ["PONDARA_BUILD_DIR"])
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)], check=True,
                   capture_output=True, timeout=300)
    page = (prefix / "share/man/man1/pondara_multiple.1").read_text()
    assert "@" not in page.replace("\\(at", "")
    assert f".I {prefix}/share/pondara/example/" in page
    assert (prefix / "share/pondara/example/designs.txt").exists()
    assert (prefix / "share/bash-completion/completions/pondara_multiple").exists()
    version = run(prefix / "bin/pondara_multiple", "--version").stdout.split()[-1]
    assert f'"Pondara {version}"' in page
