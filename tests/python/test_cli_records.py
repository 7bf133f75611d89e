"""`brevant records` end to end: the listing, one run in detail, its chart, JSON, and bad input; stores that
are not ours or damaged refused in one line and left as they were, read-only ones read, one whose writer was
killed mid-write read as it was before."""
import json
import shlex
import shutil
import sqlite3
import subprocess
import sys

import pytest

from support.cli import run_brevant
from support.readonly import read_only
from test_cli_plot import assert_run_chart


@pytest.fixture(scope="module")
def two_runs(tmp_path_factory):
    """A data folder holding two runs of `brevant live`, and the folder the commands run from."""
    where = tmp_path_factory.mktemp("records")
    data = where / "data"
    for seed, goal in ((11, 100), (12, 50)):
        result = run_brevant(where, "live", "--seed", seed, "--goal", goal, "--data-dir", data)
        assert result.status == 0, result.err
    return where, data


def test_the_listing_shows_every_stored_run(two_runs):
    where, data = two_runs
    result = run_brevant(where, "records", "--data-dir", data)
    assert result.status == 0
    lines = result.out.splitlines()
    assert lines[0].strip() == f"Runs stored in {data / 'records.sqlite3'}"
    header = next(line for line in lines if "Outcome" in line).split()
    assert header == ["Run", "Date", "Casino", "Base", "unit", "Start", "Goal", "Final", "Outcome", "Duration",
                      "Points", "Seed"]
    rows = [line.split() for line in lines if line.strip()[:1].isdigit()]
    assert [(row[0], row[-1]) for row in rows] == [("1", "11"), ("2", "12")]
    assert [row[6] for row in rows] == ["100.00", "50.00"]  # "Virtual Casino" is two words


def test_json_holds_the_record_and_what_the_table_saw(two_runs):
    where, data = two_runs
    result = run_brevant(where, "records", "--data-dir", data, "--json")
    runs = json.loads(result.out)
    assert [run["id"] for run in runs] == [1, 2] and [run["seed"] for run in runs] == [11, 12]
    for run in runs:
        assert run["strategy"] == "Brevant" and run["outcome"] in ("Won", "Lost", "Table Limit", "Tied")
        assert isinstance(run["table_balance"], (int, float)) and run["table_balance"] == run["balance"]
        assert run["points"] == run["spins_bet"] + 1 and run["table_spins"] >= run["spins_bet"]
    (second,) = json.loads(run_brevant(where, "records", "--data-dir", data, "--json", "--run", "2").out)
    assert second == runs[1]


def test_one_run_in_detail_and_its_chart(two_runs):
    where, data = two_runs
    result = run_brevant(where, "records", "--data-dir", data, "--run", "1", "--plot", "one.png")
    assert result.status == 0, result.err
    text = " ".join(result.out.split())
    for shown in ("Run 1 of", "Casino Virtual Casino", "Strategy Brevant", "Goal 100", "Loss limit 500.00",
                  "Seed 11", "Chart of run 1 saved to one.png"):
        assert shown in text
    # The replay line is the whole command: played again, it gives the same run.
    (replay,) = [line.removeprefix("Replay: ") for line in result.out.splitlines() if line.startswith("Replay: ")]
    words = shlex.split(replay)
    assert words[:4] == ["brevant", "live", "--seed", "11"]
    again = run_brevant(where, *words[1:], "--data-dir", where / "replayed")
    assert again.status == 0, again.err
    original = json.loads(run_brevant(where, "records", "--data-dir", data, "--json", "--run", "1").out)[0]
    (replayed,) = json.loads(run_brevant(where, "records", "--data-dir", where / "replayed", "--json").out)
    for name in ("balance", "outcome", "duration", "points", "table_spins", "spins_bet", "table_balance"):
        assert replayed[name] == original[name], name
    assert_run_chart(where / "one.png", floor=True)
    latest = run_brevant(where, "records", "--data-dir", data, "--plot", "latest.png")
    assert latest.status == 0 and "Chart of run 2 saved to latest.png" in latest.out


@pytest.mark.parametrize("args, message", [
    (["--run", "9"], "no run 9 in "),
    (["--run", "0"], "argument --run: must be 1 or more, not '0'"),
    (["--run", "two"], "argument --run: not a run number"),
    (["--plot", "chart.svg"], "argument --plot: charts are written as PNG: give a file name ending in .png"),
])
def test_bad_requests_are_usage_errors(two_runs, args, message):
    where, data = two_runs
    result = run_brevant(where, "records", "--data-dir", data, *args)
    assert result.status == 2 and f"brevant records: error: {message}" in result.err


def test_an_empty_data_folder(tmp_path):
    result = run_brevant(tmp_path, "records", "--data-dir", tmp_path / "nothing")
    assert (result.status, result.out.strip()) == (0, f"No runs stored in {tmp_path / 'nothing'}")
    result = run_brevant(tmp_path, "records", "--data-dir", tmp_path / "nothing", "--run", "1")
    assert result.status == 2 and "no runs are stored in" in result.err
    # Without --data-dir: the per-user folder, $XDG_DATA_HOME/brevant.
    result = run_brevant(tmp_path, "records")
    assert result.out.strip() == f"No runs stored in {tmp_path / 'xdg-data' / 'brevant'}"


# --- stores that are not ours, damaged or read-only ---------------------------------------------------------

def other_programs_store(path):
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)")
        db.execute("INSERT INTO notes (text) VALUES ('keep me')")


def runs_of_another_shape(path):
    with sqlite3.connect(path) as db:
        db.executescript("CREATE TABLE runs (id INTEGER PRIMARY KEY, name TEXT); CREATE TABLE histories (id); "
                         "CREATE TABLE history_points (id)")


NOT_OURS = {
    "another program's database": (other_programs_store, "records.sqlite3",
                                   "records.sqlite3 is not a record store: it has no table runs, histories, "
                                   "history_points (it holds notes)"),
    "tables of another shape": (runs_of_another_shape, "records.sqlite3",
                                "records.sqlite3 is not a record store: its table runs has no column balance, "
                                "base_unit,"),
    "not a database": (lambda path: path.write_bytes(b"\x89PNG not a database at all" * 40), "records.sqlite3",
                       "records.sqlite3 is not a record store: file is not a database"),
    "a damaged brevant-runs": (lambda path: path.write_bytes(b"SQLite format 3\x00" + b"\xff" * 4000),
                               "brevant-runs.sqlite3", "brevant-runs.sqlite3 is not a store of brevant live's runs"),
}


@pytest.mark.parametrize("make, name, message", NOT_OURS.values(), ids=NOT_OURS)
def test_a_store_that_is_not_ours_is_refused_in_one_line_and_left_untouched(tmp_path, two_runs, make, name,
                                                                             message):
    data = tmp_path / "data"
    shutil.copytree(two_runs[1], data)
    (data / name).unlink()
    make(data / name)
    before = (data / name).read_bytes()
    for args in ([], ["--json"], ["--run", "1"]):
        result = run_brevant(tmp_path, "records", "--data-dir", data, *args)
        assert result.status == 2 and result.out == ""
        (line,) = result.err.splitlines()
        assert line.startswith("brevant records: error: ") and message in line
    assert (data / name).read_bytes() == before


def test_a_read_only_store_is_read(tmp_path, two_runs):
    data = tmp_path / "data"
    shutil.copytree(two_runs[1], data)
    expected = run_brevant(tmp_path, "records", "--data-dir", data, "--json")
    with read_only(data / "records.sqlite3", data / "brevant-runs.sqlite3", data):
        result = run_brevant(tmp_path, "records", "--data-dir", data, "--json")
    assert result.status == 0, result.err
    assert json.loads(result.out) == json.loads(expected.out) and len(json.loads(result.out)) == 2


CUT_OFF_WRITE = """
import os, signal, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("PRAGMA cache_size = 1")     # the changed pages reach the file before the commit
db.execute("BEGIN")
db.execute("DELETE FROM history_points")
db.executemany("INSERT INTO history_points VALUES (?, ?, ?)", [(999, i, "x" * 500) for i in range(3000)])
os.kill(os.getpid(), signal.SIGKILL)
"""


def test_a_store_whose_writer_was_killed_mid_write_is_read_as_it_was(tmp_path, two_runs):
    data = tmp_path / "data"
    shutil.copytree(two_runs[1], data)
    expected = json.loads(run_brevant(tmp_path, "records", "--data-dir", data, "--json").out)
    killed = subprocess.run([sys.executable, "-c", CUT_OFF_WRITE, str(data / "records.sqlite3")])
    assert killed.returncode == -9 and (data / "records.sqlite3-journal").exists()
    result = run_brevant(tmp_path, "records", "--data-dir", data, "--json")
    assert result.status == 0, result.err
    assert json.loads(result.out) == expected  # the killed write rolled back, every point back in place


# --- a large store: what is shown is all that is read ---------------------------------------------------------

def fastest_of_turns(calls: dict, repetitions: int = 5) -> dict:
    """The fastest of `repetitions` of each call, the calls taken in turn (so a change of load falls on all)."""
    import time

    best = {name: float("inf") for name in calls}
    for _ in range(repetitions):
        for name, call in calls.items():
            started = time.perf_counter()
            call()
            best[name] = min(best[name], time.perf_counter() - started)
    return best


def records_in_process(*args):
    import contextlib
    import io

    from brevant import cli

    def call():
        with contextlib.redirect_stdout(io.StringIO()) as out:
            assert cli.main(["records", *map(str, args)]) == 0
        return out.getvalue()

    return call


def test_the_listing_and_one_run_read_only_what_they_show(tmp_path):
    from support.stored_runs import fill

    small, large = fill(tmp_path / "small", 200), fill(tmp_path / "large", 8000)
    listed = records_in_process("--data-dir", large)()
    assert "The latest 50 of 8,000 runs" in listed and " 8000   " in listed and " 7950   " not in listed
    best = fastest_of_turns({
        "small listing": records_in_process("--data-dir", small),
        "large listing": records_in_process("--data-dir", large),
        "small run": records_in_process("--data-dir", small, "--run", 5),
        "large run": records_in_process("--data-dir", large, "--run", 5)})
    # Forty times the runs: a listing or a look-up that read them all would take many times as long.
    assert best["large listing"] < 3 * best["small listing"], best
    assert best["large run"] < 3 * best["small run"], best


def test_every_run_is_listed_without_reading_a_point(tmp_path):
    from support.stored_runs import fill

    short, long = fill(tmp_path / "short", 1000, points=5), fill(tmp_path / "long", 1000, points=400)
    best = fastest_of_turns({"short": records_in_process("--data-dir", short, "--all"),
                             "long": records_in_process("--data-dir", long, "--all")}, repetitions=3)
    # Eighty times the points: a listing that read them would take many times as long.
    assert best["long"] < 2 * best["short"], best
    rows = [line.split() for line in records_in_process("--data-dir", long, "--all")().splitlines()
            if line.strip()[:1].isdigit()]
    assert len(rows) == 1000 and {row[-2] for row in rows} == {"400"}
