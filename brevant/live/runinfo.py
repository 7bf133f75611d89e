"""What `brevant live` knows of a run beyond the host's nine-item record: the seed to replay it, the table,
the loss limit and how the table saw it. Kept beside the host's record store, in brevant-runs.sqlite3 of the
same data folder, under the host's run id together with the record itself, so that an entry whose record is
no longer the host's (a store replaced or emptied) is never attached to another run. Read read-only; a file
that is not such a store is refused (roulette.stores.StoreError), never given a table of ours."""
from __future__ import annotations

import json
from contextlib import closing
from dataclasses import asdict, dataclass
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


def _key(record) -> str:
    return json.dumps(list(record), default=str)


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
    return None if row is None else RunInfo(**json.loads(row[0]))
