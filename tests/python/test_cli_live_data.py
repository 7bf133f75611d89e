"""`brevant live` end to end, for what a run must never lose or damage: a record store that could not take the
run is refused before anything is played (read-only, not a record store, damaged, amounts it cannot hold); a
result mail that a misbehaving SMTP server does not take is kept in the outbox; the lists of a run killed
between its histories and its summary are marked as orphans, while those of a run still going elsewhere are
left to it."""
import email
import email.policy
import hashlib
import mailbox
import sqlite3
import time

import pytest

from support.cli import brevant_env, run_brevant, summary
from support.hostpath import host_path
from support.readonly import read_only
from support.smtp_servers import RawListener, free_port, smtp_server


def digest(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def stored(data):
    import sys

    sys.path.insert(0, str(host_path()))
    from roulette.records import RecordStore

    store = RecordStore(data / "records.sqlite3")
    return store.runs(), store.orphans()


def foreign_store(path):
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE runs (id INTEGER PRIMARY KEY, name TEXT)")
        db.execute("INSERT INTO runs (name) VALUES ('somebody else''s')")


def assert_refused_before_play(result, *expected):
    assert result.status == 2, result.out + result.err
    assert result.out == ""  # not even the opening: nothing was played
    (line,) = result.err.splitlines()
    assert line.startswith("brevant live: error: ")
    for text in expected:
        assert text in line


# --- the record store, before anything is played ---------------------------------------------------------

def played_once(tmp_path):
    data = tmp_path / "data"
    assert run_brevant(tmp_path, "live", "--seed", "3", "--data-dir", data).status == 0
    return data


STORES = {
    "store file read-only": (lambda data: [data / "records.sqlite3"], "attempt to write a readonly database"),
    "data folder read-only": (lambda data: [data], "cannot be written"),
}


@pytest.mark.parametrize("locked, message", STORES.values(), ids=STORES)
def test_a_read_only_store_is_refused_before_play(tmp_path, locked, message):
    data = played_once(tmp_path)
    before = digest(data / "records.sqlite3")
    with read_only(*locked(data)):
        result = run_brevant(tmp_path, "live", "--seed", "4", "--data-dir", data)
    assert_refused_before_play(result, "the run could not be stored", str(data), message)
    assert digest(data / "records.sqlite3") == before
    assert len(stored(data)[0]) == 1


FOREIGN = {
    "another program's runs table": (foreign_store, "records.sqlite3",
                                     "records.sqlite3 is not a record store: it has no table histories, "
                                     "history_points (it holds runs)"),
    "not a database": (lambda path: path.write_bytes(b"PK\x03\x04 a zip, not a database" * 50), "records.sqlite3",
                       "records.sqlite3 is not a record store: file is not a database"),
    "another program's brevant-runs": (foreign_store, "brevant-runs.sqlite3",
                                       "brevant-runs.sqlite3 is not a store of brevant live's runs: it has no table "
                                       "live_runs"),
}


@pytest.mark.parametrize("make, name, message", FOREIGN.values(), ids=FOREIGN)
def test_a_store_that_is_not_ours_is_refused_before_play_and_left_as_it_was(tmp_path, make, name, message):
    data = tmp_path / "data"
    data.mkdir()
    make(data / name)
    before = digest(data / name)
    result = run_brevant(tmp_path, "live", "--seed", "4", "--data-dir", data)
    assert_refused_before_play(result, message)
    assert digest(data / name) == before


@pytest.mark.parametrize("args, named", [
    (["--balance", "99999999999999999999"], "argument --balance: must be at most 1e12, not '99999999999999999999'"),
    # Within 64 bits, but a run from it could pass what the store keeps: the one bound of amounts refuses it.
    (["--balance", str(2**63 - 1000), "--goal", "100"], "argument --balance: must be at most 1e12"),
], ids=["balance", "reachable balance"])
def test_amounts_the_store_cannot_hold_are_refused_before_play(tmp_path, args, named):
    data = tmp_path / "data"
    result = run_brevant(tmp_path, "live", "--seed", "4", "--data-dir", data, *args)
    assert result.status == 2, result.out + result.err
    assert result.out == "" and result.err.startswith("usage: brevant live") and named in result.err
    assert not data.exists()


# --- the result mail ---------------------------------------------------------------------------------------

# Each starts a server and returns its port, how to stop it, and the messages it received whole.
def refusing(command, reply):
    def start():
        recorder, controller = smtp_server(refuse={command: reply})
        return controller.port, controller.stop, []

    return start


def raw(behaviour):
    def start():
        listener = RawListener(behaviour)
        return listener.port, listener.stop, listener.received

    return start


def nobody():
    return free_port(), lambda: None, []


SERVERS = {  # the server, why the mail was not sent, how many whole messages the server got
    "no server": (nobody, "ConnectionRefusedError: [Errno 111] Connection refused", 0),
    "closes at once": (raw("closes"), "SMTPServerDisconnected: Connection unexpectedly closed", 0),
    # It may have taken the message or not: the mail is kept all the same.
    "drops after DATA": (raw("drops after DATA"), "SMTPServerDisconnected: Connection unexpectedly closed", 1),
    "silent": (raw("silent"), "no answer within 0.5 s, the smtp_timeout", 0),
    "refuses the message": (refusing("DATA", "554 5.6.0 message refused"),
                            "the server answered 554 5.6.0 message refused", 0),
    "refuses the recipient": (refusing("RCPT", "550 5.1.1 no such mailbox"),
                              "the server refused player@example.org (550 5.1.1 no such mailbox)", 0),
}


@pytest.mark.parametrize("start, failure, whole", SERVERS.values(), ids=SERVERS)
def test_a_mail_smtp_does_not_take_is_kept_in_the_outbox(tmp_path, start, failure, whole):
    port, stop, received = start()
    env = brevant_env(tmp_path, BREVANT_VH_SMTP_HOST="127.0.0.1", BREVANT_VH_SMTP_PORT=str(port),
                      BREVANT_VH_SMTP_STARTTLS="0", BREVANT_VH_SMTP_TIMEOUT="0.5")
    data = tmp_path / "data"
    try:
        result = run_brevant(tmp_path, "live", "--seed", "6", "--data-dir", data, env=env)
    finally:
        stop()
    assert result.status == 4, result.out + result.err  # played and stored; the mail waits in the outbox
    rows = summary(result.out)
    assert rows["Outcome"] in ("Won", "Lost", "Table Limit", "Tied")  # the run itself went well
    assert rows["Records"] == f"run 1 in {data / 'records.sqlite3'}"
    (key,) = [path.name for path in (data / "outbox" / "new").iterdir()]
    assert rows["Mail"] == (f"to player@example.org not sent through 127.0.0.1:{port} ({failure}): kept in "
                            f"{data / 'outbox'} as {key}")
    assert result.err.strip() == f"brevant live: the result mail was not sent ({failure}); it is kept in the outbox"
    (kept,) = list(mailbox.Maildir(data / "outbox", create=False))
    message = email.message_from_bytes(kept.as_bytes(), policy=email.policy.default)
    assert message["To"] == "player@example.org"
    assert message["Subject"] == f"Brevant at Virtual Casino table table-1: {rows['Outcome']}"
    assert len(received) == whole
    assert all(f"Subject: {message['Subject']}".encode() in text for text in received)


# --- a run killed between its histories and its summary ------------------------------------------------------

HELD_AT_THE_SUMMARY = """
import os, signal, sys, time
from pathlib import Path
from brevant.host import use_virtual_host
use_virtual_host()
import Tablehand
save_data = Tablehand.save_data
def held(record):                      # both histories are handed over: say so, then die or wait
    Path(sys.argv[1]).write_text("ready")
    if sys.argv[2] == "kill":
        os.kill(os.getpid(), signal.SIGKILL)
    while not Path(sys.argv[2]).exists():
        time.sleep(0.02)
    save_data(record)
Tablehand.save_data = held
from brevant.cli import main
sys.exit(main(sys.argv[3:]))
"""


def wait_for(path, process):
    deadline = time.monotonic() + 120
    while not path.exists():
        assert process.poll() is None, process.communicate()
        assert time.monotonic() < deadline, f"{path} never appeared"
        time.sleep(0.02)


def start_held(tmp_path, data, then, seed):
    import subprocess
    import sys

    ready = tmp_path / f"ready-{seed}"
    process = subprocess.Popen([sys.executable, "-c", HELD_AT_THE_SUMMARY, str(ready), str(then), "live", "--seed",
                                str(seed), "--data-dir", str(data)], cwd=tmp_path, env=brevant_env(tmp_path),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return process, ready


def test_the_lists_of_a_killed_run_become_orphans(tmp_path):
    data = tmp_path / "data"
    killed, ready = start_held(tmp_path, data, "kill", seed=7)
    killed.communicate(timeout=120)
    assert killed.returncode == -9 and ready.exists()
    runs, orphans = stored(data)
    assert runs == [] and len(orphans) == 2  # its spins and its balances, seen as left although not yet marked
    listing = run_brevant(tmp_path, "records", "--data-dir", data)
    assert listing.status == 0 and "No runs stored" in listing.out
    assert "Kept apart: 2 histories of runs that ended before their summary was stored" in listing.out

    # The next run's summary marks them in the store, and takes only its own lists.
    assert run_brevant(tmp_path, "live", "--seed", "8", "--data-dir", data).status == 0
    with sqlite3.connect(data / "records.sqlite3") as db:
        kinds = db.execute("SELECT kind, COUNT(*) FROM histories GROUP BY kind ORDER BY kind").fetchall()
    assert kinds == [("balances", 1), ("orphan", 2), ("spins", 1)]
    (run,), orphans = stored(data)
    assert [orphans[0][0], orphans[1][0]] == [0, 1000]  # the killed run's spins, then its balances
    assert run.histories["spins"][0] == 0 and run.histories["balances"][0] == 1000
    assert sorted(path.name for path in data.iterdir()) == ["brevant-runs.sqlite3", "outbox", "records.sqlite3"]
    listing = run_brevant(tmp_path, "records", "--data-dir", data)
    assert "Kept apart: 2 histories" in listing.out and [line.split()[0] for line in listing.out.splitlines()
                                                          if line.strip()[:1].isdigit()] == ["1"]


def test_the_lists_of_a_run_still_going_elsewhere_are_left_to_it(tmp_path):
    data = tmp_path / "data"
    go = tmp_path / "go"
    waiting, ready = start_held(tmp_path, data, go, seed=7)
    try:
        wait_for(ready, waiting)
        # Another run saves its summary while the first one's lists wait: they stay its own.
        assert run_brevant(tmp_path, "live", "--seed", "8", "--data-dir", data).status == 0
        assert stored(data)[1] == []
    finally:
        go.write_text("go")
        out, err = waiting.communicate(timeout=120)
    assert waiting.returncode == 0, out + err
    runs, orphans = stored(data)
    assert orphans == [] and len(runs) == 2
    for run in runs:
        assert len(run.histories["spins"]) == len(run.histories["balances"]) > 1
