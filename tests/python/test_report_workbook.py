"""The report's workbook (report --xlsx) read back with openpyxl: each sheet holds its CSV
table, numbers as numbers, the headings frozen above them; a build without libxlsxwriter
says so and writes nothing."""
import csv
import math
import pathlib
import shutil
import subprocess

import openpyxl
import pytest

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
TARGETS = ["--target", "overflows_per_year<=2", "--target", "max_ponding_h<=48"]


def short_record(source, target, first_day=154, days=28):
    """A few wet weeks of an example record, the hours counted from 0 again."""
    lines = source.read_text().splitlines()
    out = [lines[0]]
    for h in range(24 * days):
        fields = lines[1 + 24 * first_day + h].split("\t")
        out.append("\t".join([str(h)] + fields[1:]))
    out.append(f"{24 * days}\t0.000\t0.0000")
    target.write_text("\n".join(out) + "\n")


@pytest.fixture()
def lot(tmp_path, pondara_multiple):
    for name in ("site.csv", "soilsQAV.txt"):
        shutil.copy(EXAMPLES / name, tmp_path)
    for name in ("rain_desmoines_1990.txt", "rain_desmoines_2005.txt"):
        short_record(EXAMPLES / name, tmp_path / name)

    def run(*args):
        return subprocess.run([pondara_multiple, *args], cwd=tmp_path, capture_output=True,
                              text=True)

    assert run("sweep", "site.csv", "--vary", "Urate=0,1.3", "--output", "options.csv").returncode == 0
    sized = run("size", "options.csv", *TARGETS, "--output", "sizing.csv", "--per-year", "years.csv")
    assert sized.returncode == 0, sized.stderr
    return tmp_path, run


def read_csv(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


def same_cell(sheet_value, text):
    """A cell as the CSV writes it: a finite number as a number (Excel keeps 15 to 16
    significant digits), anything else as its text, an empty field as an empty cell."""
    text = text.strip()
    if text == "":
        return sheet_value is None
    try:
        number = float(text)
    except ValueError:
        return sheet_value == text
    if not math.isfinite(number):
        return sheet_value == text
    return isinstance(sheet_value, (int, float)) and math.isclose(sheet_value, number,
                                                                   rel_tol=1e-15, abs_tol=0)


def expect_sheet_is_csv(sheet, path):
    header, rows = read_csv(path)
    assert sheet.freeze_panes == "B3"
    assert [c.value for c in sheet[2]] == header
    assert all(isinstance(c.value, str) and "_" not in c.value for c in sheet[1][1:]
               if c.value != "design"), [c.value for c in sheet[1]]
    got = list(sheet.iter_rows(min_row=3, values_only=True))
    assert len(got) == len(rows)
    for values, row in zip(got, rows):
        for value, text in zip(values, row):
            assert same_cell(value, text), (value, text)


def test_the_workbook_holds_the_tables_of_the_report(lot):
    folder, run = lot
    made = run("report", "sizing.csv", *TARGETS, "--per-year", "years.csv", "--output", "r.html",
               "--xlsx", "book.xlsx")
    if made.returncode != 0 and "writes no workbooks" in made.stderr:
        # A build without libxlsxwriter: it says so, exits 1, and writes neither file.
        assert made.returncode == 1
        assert not (folder / "r.html").exists() and not (folder / "book.xlsx").exists()
        return
    assert made.returncode == 0, made.stderr
    book = openpyxl.load_workbook(folder / "book.xlsx")
    assert book.sheetnames == ["summary", "inputs", "sizing", "per year"]
    expect_sheet_is_csv(book["sizing"], folder / "sizing.csv")
    expect_sheet_is_csv(book["per year"], folder / "years.csv")

    # The inputs: the table's columns that are a design's, as the table holds them.
    header, rows = read_csv(folder / "sizing.csv")
    inputs = book["inputs"]
    for k, name in enumerate(c.value for c in inputs[2]):
        column = header.index(name)
        for r, row in enumerate(rows):
            assert same_cell(inputs.cell(row=3 + r, column=1 + k).value, row[column]), name

    # The summary: each design's area as the table's, and a verdict per target that follows
    # from the value.
    summary = book["summary"]
    names = [c.value for c in summary[2]]
    area = header.index("area[m2]")
    for r, row in enumerate(rows):
        cells = dict(zip(names, (c.value for c in summary[3 + r])))
        assert cells["name"] == row[0]
        assert same_cell(cells["area[m2]"], row[area])
        for target, limit, column in (("overflows_per_year<=2", 2, "overflows_per_year[1/yr]"),
                                      ("max_ponding_h<=48", 48, "max_ponding_h[h]")):
            value = float(row[header.index(column)])
            assert math.isclose(cells[target], value, rel_tol=1e-15)
            assert cells[target + " verdict"] == ("pass" if value <= limit else "fail")


@pytest.mark.parametrize("book", ["sizing.csv", "r.html", "no_such_folder/book.xlsx"])
def test_a_workbook_that_cannot_be_written_is_refused_and_nothing_is_written(lot, book):
    """In place of the study's table, of the page itself, or in a folder that is not there."""
    folder, run = lot
    before = (folder / "sizing.csv").read_bytes()
    made = run("report", "sizing.csv", "--output", "r.html", "--xlsx", book)
    assert made.returncode == 1
    assert "error" in made.stderr
    assert (folder / "sizing.csv").read_bytes() == before
    assert not (folder / "r.html").exists()
