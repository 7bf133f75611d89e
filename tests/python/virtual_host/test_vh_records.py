"""The record store: a run's two histories and its summary end up together in the sqlite3 database."""
import sqlite3
from pathlib import Path

import pytest

import Tablehand
from roulette.config import Config
from roulette.records import RecordStore

RECORD = ["05/03/2026", "Evo", "Brevant", 0.1, 100.0, 6.0, 106.25, "Won", "00:01:15"]


def test_a_run_is_stored_with_its_histories(host):
    host.save_balance([0, 1, 1, 2])
    host.save_balance([100, 99.4, 105.9, 106.25])
    host.save_data(RECORD)
    (run,) = host.stored_runs()
    assert run.record == tuple(RECORD)
    assert run.histories == {"spins": [0, 1, 1, 2], "balances": [100, 99.4, 105.9, 106.25]}
    assert [type(v) for v in run.histories["balances"]] == [int, float, float, float]
    assert host.get_config().database_path.is_file()


def test_runs_do_not_mix(host):
    for n in (1, 2):
        host.save_balance(list(range(n)))
        host.save_balance([100] * n)
        host.save_data(RECORD[:7] + ["Lost" if n == 1 else "Won", "00:00:0" + str(n)])
    first, second = host.stored_runs()
    assert (first.histories["spins"], second.histories["spins"]) == ([0], [0, 1])
    assert (first.record[7], second.record[7]) == ("Lost", "Won")


@pytest.mark.parametrize("handed_over", [1, 2], ids=["spins only", "spins and balances"])
def test_a_run_that_failed_before_its_summary_cannot_shift_the_next_one(host, handed_over):
    failed = [[0, 1, 2], [100, 94, 82]][:handed_over]
    for values in failed:
        host.save_balance(values)
    host.save_balance([0, 1])
    host.save_balance([100, 106])
    host.save_data(RECORD)
    (run,) = host.stored_runs()
    assert run.histories == {"spins": [0, 1], "balances": [100, 106]}
    # The failed run's lists are kept apart, and a later run links none of them.
    store = RecordStore(host.get_config().database_path)
    assert store.orphans() == failed
    host.save_balance([0])
    host.save_balance([100])
    host.save_data(RECORD)
    assert host.stored_runs()[1].histories == {"spins": [0], "balances": [100]}
    assert store.orphans() == failed


def test_a_summary_with_one_list_waiting_links_no_history(host):
    host.save_balance([0, 1, 2])  # the half of a run whose balances never came
    host.save_data(RECORD)
    (run,) = host.stored_runs()
    assert run.histories == {}
    assert RecordStore(host.get_config().database_path).orphans() == [[0, 1, 2]]


def test_the_store_survives_a_new_session_and_links_only_its_own_histories(tmp_path):
    path = tmp_path / "records.sqlite3"
    crashed = RecordStore(path)
    crashed.save_history([0, 1])  # a run that died before its summary
    store = RecordStore(path)
    store.save_history([0])
    store.save_history([50])
    store.save_run(RECORD)
    (run,) = store.runs()
    assert run.histories == {"spins": [0], "balances": [50]}
    with sqlite3.connect(path) as db:
        assert db.execute("SELECT COUNT(*) FROM histories WHERE run_id IS NULL").fetchone() == (1,)


def test_the_data_folder_is_the_users_choice(tmp_path):
    Tablehand.configure(Config(data_dir=tmp_path / "somewhere" / "else"))
    Tablehand.save_data(RECORD)
    assert (tmp_path / "somewhere" / "else" / "records.sqlite3").is_file()
    assert Config().data_dir == Path.home() / ".brevant_virtual_host"


@pytest.mark.parametrize("record", [RECORD[:8], RECORD + ["extra"]])
def test_a_record_of_the_wrong_length_is_refused(host, record):
    with pytest.raises(ValueError, match="9 items"):
        host.save_data(record)
    assert host.stored_runs() == []


@pytest.mark.parametrize("session", ["../../elsewhere/x", "not-one-of-ours"])
def test_a_waiting_list_of_a_session_named_by_no_store_of_ours_is_an_orphan(tmp_path, session):
    # The session name comes from the file: it never becomes part of a path, and such a list is nobody's.
    path = tmp_path / "records.sqlite3"
    store = RecordStore(path)
    store.save_history([0])
    store.save_history([50])
    store.save_run(RECORD)
    with sqlite3.connect(path) as db:
        db.execute("INSERT INTO histories (session, seq, saved_at) VALUES (?, 1, 'then')", (session,))
    assert RecordStore(path).orphans() == [[]]
    store.save_history([0])
    store.save_history([60])
    store.save_run(RECORD)
    with sqlite3.connect(path) as db:
        assert db.execute("SELECT kind FROM histories WHERE session = ?", (session,)).fetchall() == [("orphan",)]
    assert sorted(p.name for p in tmp_path.iterdir()) == ["records.sqlite3"]
