"""What `brevant live` knows of a run beyond the host's nine-item record: the seed and the options to replay
it, the table, the loss limit and how the table saw it. Kept beside the host's record store, in
brevant-runs.sqlite3 of the same data folder, under the host's run id together with the record itself, so that
an entry whose record is no longer the host's (a store replaced or emptied) is never attached to another run. Read read-only; a file
that is not such a store is refused (roulette.stores.StoreError), never given a table of ours."""
from __future__ import annotations

import json
import shlex
from contextlib import closing
from dataclasses import asdict, dataclass, fields
from functools import lru_cache
from pathlib import Path

from brevant.host import use_virtual_host

FILE_NAME = "brevant-runs.sqlite3"

_SCRIPT = """
CREATE TABLE IF NOT EXISTS live_runs (
    run_id INTEGER NOT NULL,
    record TEXT NOT NULL,     -- the host's record as JSON, to recognise the run
    info TEXT NOT NULL,       -- RunInfo as JSON
    PRIMARY KEY (run_id, record)
)
"""


@dataclass(frozen=True)
class RunInfo:
    seed: int
    table: str
    currency: str
    max_loss: float
    number: int
    clock: str
    table_spins: int
    spins_bet: int
    table_balance: str  # exact, as the table kept it
    # Kept since runs can be replayed by a whole command; None in entries made before.
    wait: str | None = None
    placement: str | None = None
    betting_seconds: float | None = None
    spin_seconds: float | None = None

    @classmethod
    def from_json(cls, text: str) -> "RunInfo":
        entry = json.loads(text)
        if entry.keys() <= _FIELDS:
            return cls(**entry)
        return cls(**{name: value for name, value in entry.items() if name in _FIELDS})


_FIELDS = frozenset(field.name for field in fields(RunInfo))


def replay_command(*, seed, casino, table, currency, base_unit, balance, goal, max_loss, number, wait=None,
                   placement=None, betting_seconds=None, spin_seconds=None, wall_clock=False) -> str:
    """The whole `brevant live` command that plays a run again, spin for spin, with the same stand-in host
    settings (BREVANT_VH_*): its seed, table and amounts, and the options that shaped it."""
    words = ["brevant", "live", "--seed", seed, "--casino", casino, "--table", table, "--currency", currency,
             "--base-unit", base_unit, "--balance", balance, "--goal", goal, "--max-loss", max_loss,
             "--number", number]
    if number == 0 and wait is not None:
        words += ["--wait", wait]
    for option, value in (("--placement", placement), ("--betting-seconds", betting_seconds),
                          ("--spin-seconds", spin_seconds)):
        if value is not None:
            words += [option, value]
    if wall_clock:
        words.append("--wall-clock")
    return shlex.join(str(word) for word in words)


_KEY_ENCODER = json.JSONEncoder(default=str)  # json.dumps(list(record), default=str), made once


def _key(record) -> str:
    return _KEY_ENCODER.encode(list(record))


def _stores():
    use_virtual_host()
    from roulette import stores

    return stores


@lru_cache(maxsize=None)
def _schema():
    return _stores().Schema("store of brevant live's runs", _SCRIPT)


def path_in(data_dir: Path) -> Path:
    return Path(data_dir) / FILE_NAME


def check_writable(data_dir: Path) -> None:
    """Raises StoreError unless a run's entry can be saved in the data folder."""
    _stores().check_writable(path_in(data_dir), _schema())


def save(data_dir: Path, run_id: int, record, info: RunInfo) -> None:
    with closing(_stores().open_for_writing(path_in(data_dir), _schema())) as db, db:
        db.execute("INSERT OR REPLACE INTO live_runs VALUES (?, ?, ?)", (run_id, _key(record), json.dumps(asdict(info))))


def load(data_dir: Path, run_id: int, record) -> RunInfo | None:
    with _stores().reading(path_in(data_dir), _schema()) as db:
        row = None if db is None else db.execute("SELECT info FROM live_runs WHERE run_id = ? AND record = ?",
                                                 (run_id, _key(record))).fetchone()
    return None if row is None else RunInfo.from_json(row[0])


# Up to this many runs are looked up one by one (through the table's key); more are read in one pass.
_LOOKED_UP = 500


def load_all(data_dir: Path, runs) -> dict[int, RunInfo]:
    """The entries of `runs` (anything with `id` and `record`) that the store holds, by run id: a few runs looked
    up by their key, many read in one pass."""
    with _stores().reading(path_in(data_dir), _schema()) as db:
        if db is None:
            rows = []
        elif len(runs) <= _LOOKED_UP:
            rows = [row for run in runs for row in db.execute(
                "SELECT run_id, record, info FROM live_runs WHERE run_id = ?", (run.id,)).fetchall()]
        else:
            rows = db.execute("SELECT run_id, record, info FROM live_runs").fetchall()
    entries = {(run_id, record): info for run_id, record, info in rows}
    found = {}
    for run in runs:
        info = entries.get((run.id, _key(run.record)))
        if info is not None:
            found[run.id] = RunInfo.from_json(info)
    return found
