"""The module and the run and size commands are one engine: on the same table they give the
same numbers to the bit, the same sizes, notes and warnings, whether the module reads the
table or is given the same designs by name with the records in memory."""
import csv
import subprocess

import pytest

import pondara

# Several records per design, Kcz auto from the soils table, one design on a single year.
TABLE = """name,rain,dmin[cm],Srz[cm],St[cm],Nsoil,Kcz[cm/h],Urate[cm/h],CN,EIA[%],Rd[%]
silt_two_years,rain_desmoines_1990;rain_desmoines_2005,15,60,30,6,auto,0.05,75,50,10
loam_two_places,rain_desmoines_1990;rain_columbus_1993,15,60,30,4,auto,0.05,75,50,10
sandy_loam,rain_desmoines_2005,15,60,0,3,1.09,0,75,50,10
"""
# underdrain_pct rises, then falls as the garden grows: that target is not monotone in Rd.
TARGETS = ["capture_pct>=80", "underdrain_pct<=7.5"]
RANGE = (2, 30)


def keyword_designs():
    """The table's designs given by name, with their records in memory."""
    r90, r05, c93 = (pondara.read_rainfall(f"{s}.txt") for s in
                     ("rain_desmoines_1990", "rain_desmoines_2005", "rain_columbus_1993"))
    base = dict(dmin=15, Srz=60, Urate=0.05, CN=75, EIA=50, Rd=10)
    designs = [pondara.Design(name="silt_two_years", St=30, Nsoil=6, Kcz="auto", **base),
               pondara.Design(name="loam_two_places", St=30, Nsoil=4, Kcz="auto", **base),
               pondara.Design(name="sandy_loam", St=0, Nsoil=3, Kcz=1.09,
                              **{**base, "Urate": 0})]
    return designs, [[r90, r05], [r90, c93], [r05]]


@pytest.fixture()
def table(in_example):
    (in_example / "parity.csv").write_text(TABLE)
    return in_example


def command(pondara_multiple, folder, *args):
    done = subprocess.run([pondara_multiple, *args], cwd=folder, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done.stderr


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def test_size_gives_the_commands_sizes_notes_and_warnings(table, pondara_multiple):
    stderr = command(pondara_multiple, table, "size", "parity.csv", "-o", "sized.csv",
                     "--range", f"{RANGE[0]}:{RANGE[1]}", "-j", "2",
                     *[f"--target={t}" for t in TARGETS])
    rows = read_csv(table / "sized.csv")
    warned = [line.removeprefix("pondara_multiple: warning: ")
              for line in stderr.splitlines() if "warning" in line]
    assert warned, "the fixture's target must be non-monotone"

    from_table = pondara.size(pondara.read_designs("parity.csv"), targets=TARGETS, range=RANGE,
                              jobs=2)
    designs, records = keyword_designs()
    by_name = pondara.size(designs, records, TARGETS, range=RANGE, jobs=1)
    for sizes in (from_table, by_name):
        assert [s.value for s in sizes] == [float(r["Rd[%]"]) for r in rows]
        assert [s.note for s in sizes] == [r["note"] for r in rows]
        assert [s.governing for s in sizes] == [r["governing_target"] for r in rows]
        assert [s.simulations for s in sizes] == [int(r["simulations"]) for r in rows]
        assert [w for s in sizes for w in s.warnings] == warned
        for s, row in zip(sizes, rows):
            assert s.results.capture_pct == float(row["capture_pct[%]"])
            assert s.results.underdrain_pct == float(row["underdrain_pct[%]"])


def test_run_gives_the_commands_results_to_the_bit(table, pondara_multiple):
    command(pondara_multiple, table, "run", "parity.csv", "-o", "results.csv")
    rows = read_csv(table / "results.csv")
    designs, records = keyword_designs()
    for results in (pondara.run(pondara.read_designs("parity.csv")),
                    pondara.run(designs, records, jobs=2)):
        assert len(results) == len(rows)
        for res, row in zip(results, rows):
            for header, text in row.items():
                name = header.split("[")[0]
                if name in res.as_dict():
                    # A check that does not apply: an empty cell, None.
                    expected = float(text) if text else None
                    assert getattr(res, name) == expected, (row["name"], name)
            assert res.Arg == float(row["Arg[m2]"])
            assert res.longest_ponding_start is None and row["longest_ponding_start"] == ""
    # Kcz auto is the native soil's conductivity from the soils table.
    assert float(rows[0]["Kcz[cm/h]"]) != float(rows[1]["Kcz[cm/h]"])


def test_several_years_add_up_as_the_command_aggregates_them(in_example):
    designs, records = keyword_designs()
    both = pondara.simulate(designs[0], records[0])
    each = [pondara.simulate(designs[0], r) for r in records[0]]
    assert both.Dprecip == each[0].Dprecip + each[1].Dprecip
    assert both.tctpmax == max(e.tctpmax for e in each)
    assert both.years == each[0].years + each[1].years
    # One list of years serves every design; a list per design pairs with the designs.
    shared = pondara.run(designs[:2], [records[0]])
    assert [r.as_dict() for r in shared] == [
        pondara.simulate(d, records[0]).as_dict() for d in designs[:2]]
