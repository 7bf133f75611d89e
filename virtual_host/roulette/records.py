"""The record store: an sqlite3 database of runs, each with its summary record and its histories.

A run hands over its histories first (`save_balance`, once for the spin indexes and once for the balances) and
its summary last (`save_data`); the histories wait unlinked until the summary arrives. The summary takes the
two lists that came last, spins then balances: a run that failed after handing over one list, or both but no
summary, cannot shift its lists onto the next run. Lists that waited before those two belong to no stored run;
they are kept, marked as orphans (`orphans()`), and never linked.
"""
from __future__ import annotations

import sqlite3
import uuid
from contextlib import closing
from dataclasses import dataclass
from datetime import datetime
from pathlib import Path

HISTORY_KINDS = ("spins", "balances")  # a run's lists, in the order it hands them over
ORPHAN = "orphan"

RECORD_FIELDS = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal", "balance", "outcome",
                 "duration")

_SCHEMA = """
CREATE TABLE IF NOT EXISTS runs (
    id INTEGER PRIMARY KEY,
    saved_at TEXT NOT NULL,
    date TEXT, casino TEXT, strategy TEXT, base_unit, initial_balance, goal, balance, outcome TEXT, duration TEXT
);
CREATE TABLE IF NOT EXISTS histories (
    id INTEGER PRIMARY KEY,
    run_id INTEGER REFERENCES runs(id),
    session TEXT NOT NULL,   -- the process that saved it, so a crashed run elsewhere is never linked to ours
    seq INTEGER NOT NULL,    -- order of arrival within the run
    kind TEXT,               -- set when the run's summary links it, or 'orphan' for a list of no stored run
    saved_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS history_points (
    history_id INTEGER NOT NULL REFERENCES histories(id),
    idx INTEGER NOT NULL,
    value,
    PRIMARY KEY (history_id, idx)
);
"""


@dataclass(frozen=True)
class StoredRun:
    id: int
    record: tuple  # the nine items as saved
    histories: dict  # kind -> list of values, in the order saved


def _storable(value):
    # sqlite keeps ints and floats exactly; anything else is kept as its text.
    if isinstance(value, bool):
        return int(value)
    if isinstance(value, (int, float, str)) or value is None:
        return value
    return str(value)


class RecordStore:
    def __init__(self, path: Path):
        self.path = Path(path)
        self.session = uuid.uuid4().hex

    def _connect(self) -> sqlite3.Connection:
        self.path.parent.mkdir(parents=True, exist_ok=True)
        connection = sqlite3.connect(self.path)
        connection.execute("PRAGMA foreign_keys = ON")
        connection.executescript(_SCHEMA)
        return connection

    def save_history(self, values) -> int:
        points = [_storable(value) for value in values]
        with closing(self._connect()) as db, db:
            (seq,) = db.execute("SELECT COUNT(*) FROM histories WHERE run_id IS NULL AND kind IS NULL AND session = ?",
                                (self.session,)).fetchone()
            history_id = db.execute("INSERT INTO histories (session, seq, saved_at) VALUES (?, ?, ?)",
                                    (self.session, seq + 1, _now())).lastrowid
            db.executemany("INSERT INTO history_points VALUES (?, ?, ?)",
                           [(history_id, i, value) for i, value in enumerate(points)])
        return history_id

    def save_run(self, record) -> int:
        items = list(record)
        if len(items) != len(RECORD_FIELDS):
            raise ValueError(f"a run record has {len(RECORD_FIELDS)} items {RECORD_FIELDS}, not {len(items)}")
        with closing(self._connect()) as db, db:
            run_id = db.execute(
                f"INSERT INTO runs (saved_at, {', '.join(RECORD_FIELDS)}) VALUES (?{', ?' * len(items)})",
                (_now(), *map(_storable, items))).lastrowid
            pending = [history_id for (history_id,) in db.execute(
                "SELECT id FROM histories WHERE run_id IS NULL AND kind IS NULL AND session = ? ORDER BY id",
                (self.session,))]
            # A run's lists are the last ones handed over; a lone list waiting is the half of a failed run.
            own = pending[-len(HISTORY_KINDS):] if len(pending) >= len(HISTORY_KINDS) else []
            for history_id in pending[:len(pending) - len(own)]:
                db.execute("UPDATE histories SET kind = ? WHERE id = ?", (ORPHAN, history_id))
            for seq, (history_id, kind) in enumerate(zip(own, HISTORY_KINDS), start=1):
                db.execute("UPDATE histories SET run_id = ?, kind = ?, seq = ? WHERE id = ?",
                           (run_id, kind, seq, history_id))
        return run_id

    def orphans(self) -> list[list]:
        """The lists of runs that never handed over their summary, in the order they came."""
        if not self.path.exists():
            return []
        with closing(self._connect()) as db:
            return [self._points(db, history_id) for (history_id,) in db.execute(
                "SELECT id FROM histories WHERE kind = ? ORDER BY id", (ORPHAN,)).fetchall()]

    @staticmethod
    def _points(db, history_id) -> list:
        return [value for (value,) in db.execute(
            "SELECT value FROM history_points WHERE history_id = ? ORDER BY idx", (history_id,))]

    def runs(self) -> list[StoredRun]:
        if not self.path.exists():
            return []
        with closing(self._connect()) as db:
            runs = []
            for row in db.execute(f"SELECT id, {', '.join(RECORD_FIELDS)} FROM runs ORDER BY id").fetchall():
                histories = {}
                for history_id, kind in db.execute("SELECT id, kind FROM histories WHERE run_id = ? ORDER BY seq",
                                                   (row[0],)).fetchall():
                    histories[kind] = self._points(db, history_id)
                runs.append(StoredRun(row[0], tuple(row[1:]), histories))
            return runs


def _now() -> str:
    return datetime.now().isoformat(timespec="seconds")
