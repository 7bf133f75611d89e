"""The record store: an sqlite3 database of runs, each with its summary record and its histories.

A run hands over its histories first (`save_balance`, once for the spin indexes and once for the balances) and
its summary last (`save_data`); the histories wait unlinked until the summary arrives. The summary takes the
two lists that came last, spins then balances: a run that failed after handing over one list, or both but no
summary, cannot shift its lists onto the next run. Lists that waited before those two belong to no stored run;
they are kept, marked as orphans (`orphans()`), and never linked. So are the lists of a session that ended
without its summary (a run killed between `save_balance` and `save_data`): the next summary saved, by any
process, marks them, while the lists of a session still alive elsewhere keep waiting for theirs.

Reading writes nothing (the store is opened read-only), and a file that is not a record store is refused
(`stores.StoreError`) rather than read, or given tables of ours. A listing (`listing`) reads the summaries and
the length of each run's lists, never their points; `run` reads one run alone. Both stay fast for a store of
a hundred thousand runs: the lists are found by their run through an index, and a list's length is the last
index of its points, read from the points' own key.
"""
from __future__ import annotations

import os
import re
import sqlite3
import uuid
from contextlib import closing, contextmanager
from dataclasses import dataclass
from datetime import datetime
from pathlib import Path

try:
    import fcntl
except ImportError:  # Windows: no advisory locks
    fcntl = None

from . import stores

HISTORY_KINDS = ("spins", "balances")  # a run's lists, in the order it hands them over
ORPHAN = "orphan"
SESSION_NAME = re.compile(r"[0-9a-f]{32}")  # uuid4().hex

RECORD_FIELDS = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal", "balance", "outcome",
                 "duration")

SCHEMA = stores.Schema("record store", """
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
)
""", indexes="""
CREATE INDEX IF NOT EXISTS histories_by_run ON histories (run_id, kind, session)
""")


@dataclass(frozen=True)
class StoredRun:
    id: int
    record: tuple  # the nine items as saved
    histories: dict  # kind -> list of values, in the order saved


@dataclass(frozen=True)
class ListedRun:
    id: int
    record: tuple  # the nine items as saved
    points: int  # how many values its spins list holds (0 without one)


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
        self._claim = None  # the lock that shows this session alive while its lists wait (see _Sessions)

    @property
    def _sessions(self) -> "_Sessions":
        return _Sessions(self.path)

    def _connect(self) -> sqlite3.Connection:
        connection = stores.open_for_writing(self.path, SCHEMA)
        connection.execute("PRAGMA foreign_keys = ON")
        return connection

    def _reading(self):
        return stores.reading(self.path, SCHEMA)

    def check_writable(self) -> None:
        """Raises StoreError unless a run's records can be written here (a store of ours, or none yet)."""
        stores.check_writable(self.path, SCHEMA)

    def save_history(self, values) -> int:
        points = [_storable(value) for value in values]
        if self._claim is None:
            self._claim = self._sessions.claim(self.session)  # before the list exists, so it never looks left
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
            self._mark_ended_sessions(db)
        if self._claim is not None:
            self._sessions.release(self.session, self._claim)
            self._claim = None
        return run_id

    def _mark_ended_sessions(self, db) -> None:
        """Marks as orphans the waiting lists of sessions that ended without their summary (a run killed
        between its save_balance and its save_data). Runs inside the write transaction of a summary, so that
        no other session can commit a list meanwhile: a session whose lists are committed and waiting holds
        its claim for as long as it lives."""
        for (session,) in db.execute("SELECT DISTINCT session FROM histories WHERE run_id IS NULL AND kind IS NULL "
                                     "AND session != ?", (self.session,)).fetchall():
            with self._sessions.ended(session) as ended:
                if ended:
                    db.execute("UPDATE histories SET kind = ? WHERE run_id IS NULL AND kind IS NULL AND session = ?",
                               (ORPHAN, session))

    def orphans(self) -> list[list]:
        """The lists of runs that never handed over their summary, in the order they came: those marked, and
        those still waiting for a session that has ended."""
        with self._reading() as db:
            if db is None:
                return []
            return [self._points(db, history_id) for history_id in self._orphan_ids(db)]

    def orphan_count(self) -> int:
        with self._reading() as db:
            return 0 if db is None else len(self._orphan_ids(db))

    def _orphan_ids(self, db) -> list[int]:
        marked = [history_id for (history_id,) in db.execute(
            "SELECT id FROM histories WHERE run_id IS NULL AND kind = ?", (ORPHAN,))]  # never linked: indexed
        left = []
        for (session,) in db.execute("SELECT DISTINCT session FROM histories WHERE run_id IS NULL AND kind IS NULL "
                                     "AND session != ?", (self.session,)).fetchall():
            with self._sessions.ended(session, remove=False) as ended:
                if ended:
                    left += [history_id for (history_id,) in db.execute(
                        "SELECT id FROM histories WHERE run_id IS NULL AND kind IS NULL AND session = ?", (session,))]
        return sorted(marked + left)

    @staticmethod
    def _points(db, history_id) -> list:
        return [value for (value,) in db.execute(
            "SELECT value FROM history_points WHERE history_id = ? ORDER BY idx", (history_id,))]

    def runs(self) -> list[StoredRun]:
        """Every run with all its points (for a few runs: `listing` and `run` read far less)."""
        with self._reading() as db:
            if db is None:
                return []
            return [self._stored(db, row) for row in
                    db.execute(f"SELECT id, {', '.join(RECORD_FIELDS)} FROM runs ORDER BY id").fetchall()]

    def run(self, run_id: int) -> StoredRun | None:
        """One run with its points, read alone; None when the store holds no such run."""
        with self._reading() as db:
            row = None if db is None else db.execute(
                f"SELECT id, {', '.join(RECORD_FIELDS)} FROM runs WHERE id = ?", (run_id,)).fetchone()
            return None if row is None else self._stored(db, row)

    def id_range(self) -> tuple[int, int] | None:
        """The first and the last run id, None when no run is stored."""
        with self._reading() as db:
            row = None if db is None else db.execute("SELECT MIN(id), MAX(id) FROM runs").fetchone()
        return None if row is None or row[0] is None else (row[0], row[1])

    def _stored(self, db, row) -> StoredRun:
        histories = {kind: self._points(db, history_id) for history_id, kind in db.execute(
            "SELECT id, kind FROM histories WHERE run_id = ? ORDER BY seq", (row[0],)).fetchall()}
        return StoredRun(row[0], tuple(row[1:]), histories)

    def listing(self, last: int | None = None) -> list[ListedRun]:
        """The summaries of the `last` runs (of every run when None), oldest first, with the length of each one's
        spins list; no point is read, and with `last` nothing of the other runs either."""
        with self._reading() as db:
            if db is None:
                return []
            columns = f"id, {', '.join(RECORD_FIELDS)}"
            if last is None:
                rows = db.execute(f"SELECT {columns} FROM runs ORDER BY id").fetchall()
            else:
                rows = db.execute(f"SELECT {columns} FROM runs ORDER BY id DESC LIMIT ?", (last,)).fetchall()[::-1]
            # A list's length is its last index plus one, read from the points' key.
            length = ("(SELECT MAX(idx) + 1 FROM history_points WHERE history_id = histories.id) "
                      "FROM histories WHERE kind = 'spins'")
            if last is None:
                lengths = dict(db.execute(f"SELECT run_id, {length} AND run_id IS NOT NULL").fetchall())
            else:
                lengths = {}
                for row in rows:
                    lengths.update(db.execute(f"SELECT run_id, {length} AND run_id = ?", (row[0],)).fetchall())
            return [ListedRun(row[0], tuple(row[1:]), lengths.get(row[0]) or 0) for row in rows]

    def count(self) -> int:
        """How many runs the store holds."""
        with self._reading() as db:
            return 0 if db is None else db.execute("SELECT COUNT(*) FROM runs").fetchone()[0]


class _Sessions:
    """Which sessions are alive, across processes: a session whose lists wait for their summary holds an
    exclusive lock on a file of its own beside the database (records.sqlite3.<session>.lock, removed with its
    summary); the kernel drops the lock when the process ends, however it ends. Without advisory locks
    (Windows) every other session counts as alive, and its lists keep waiting."""

    def __init__(self, database: Path):
        self.database = database

    def _file(self, session: str) -> Path | None:
        # The name comes from the database: only a session name of ours ever becomes part of a path.
        if not SESSION_NAME.fullmatch(str(session)):
            return None
        return self.database.with_name(f"{self.database.name}.{session}.lock")

    def claim(self, session: str):
        if fcntl is None:
            return None
        self.database.parent.mkdir(parents=True, exist_ok=True)
        path = self._file(session)
        while True:
            claim = open(path, "a+b")
            fcntl.flock(claim, fcntl.LOCK_EX)
            try:
                if os.stat(path).st_ino == os.fstat(claim.fileno()).st_ino:
                    return claim
            except FileNotFoundError:
                pass
            claim.close()  # taken for an ended session and removed meanwhile: claim a fresh file

    def release(self, session: str, claim) -> None:
        self._file(session).unlink(missing_ok=True)
        claim.close()

    @contextmanager
    def ended(self, session: str, remove: bool = True):
        """Whether `session` has ended. While the caller acts on a yes the session's file stays locked; with
        `remove` it is deleted afterwards (a reader without write access leaves it for the next writer)."""
        if fcntl is None:
            yield False
            return
        path = self._file(session)
        try:
            if path is None:
                raise FileNotFoundError(session)
            probe = open(path, "rb")
        except FileNotFoundError:
            yield True  # a session of a store made before claims were kept: nothing shows it alive
            return
        except OSError:
            yield False  # cannot tell: its lists keep waiting
            return
        with probe:
            try:
                fcntl.flock(probe, fcntl.LOCK_SH | fcntl.LOCK_NB)
            except BlockingIOError:
                yield False
                return
            yield True
            if remove:
                try:
                    path.unlink(missing_ok=True)
                except OSError:
                    pass  # left for a later writer; the session is ended all the same


def _now() -> str:
    return datetime.now().isoformat(timespec="seconds")
