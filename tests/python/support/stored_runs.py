# A data folder holding many stored runs, as `brevant live` leaves them (the host's record store and
# brevant-runs.sqlite3 beside it), written in bulk through the stores' own schemas: for the records listing's
# benchmark and its growth test, where playing the runs would take hours.
import json
import sys
import uuid
from dataclasses import asdict
from pathlib import Path

from support.hostpath import host_path

OUTCOMES = ("Won", "Lost", "Table Limit", "Tied")


def fill(data_dir: Path, runs: int, points: int = 50) -> Path:
    """Stores `runs` runs of `points` points in each of their two lists; returns the data folder."""
    sys.path.insert(0, str(host_path()))
    from roulette import stores
    from roulette.records import RECORD_FIELDS, SCHEMA

    from brevant.live import runinfo

    data_dir = Path(data_dir)
    session = uuid.uuid4().hex
    records = [("17/12/2026", "Virtual Casino", "Brevant", 1, 1000, 100, 1000 + (run % 200) - 80.0,
                OUTCOMES[run % 4], f"00:{run % 60:02d}:00") for run in range(1, runs + 1)]
    db = stores.open_for_writing(data_dir / "records.sqlite3", SCHEMA)
    try:
        with db:
            db.executemany(f"INSERT INTO runs (id, saved_at, {', '.join(RECORD_FIELDS)}) VALUES "
                           f"(?, ?{', ?' * len(RECORD_FIELDS)})",
                           ((run, "2026-12-17T10:00:00", *record) for run, record in enumerate(records, start=1)))
            db.executemany("INSERT INTO histories (id, run_id, session, seq, kind, saved_at) VALUES (?, ?, ?, ?, ?, ?)",
                           ((2 * run - 2 + seq, run, session, seq, kind, "2026-12-17T10:00:00")
                            for run in range(1, runs + 1) for seq, kind in ((1, "spins"), (2, "balances"))))
            db.executemany("INSERT INTO history_points VALUES (?, ?, ?)",
                           ((history, index, index if history % 2 else 1000 + index % 7)
                            for history in range(1, 2 * runs + 1) for index in range(points)))
    finally:
        db.close()
    entries = stores.open_for_writing(runinfo.path_in(data_dir), runinfo._schema())
    try:
        with entries:
            entries.executemany("INSERT INTO live_runs VALUES (?, ?, ?)", (
                (run, runinfo._key(record), json.dumps(asdict(runinfo.RunInfo(
                    seed=run * 7, table="table-1", currency="USD", max_loss=500, number=2, clock="virtual",
                    table_spins=points * 3, spins_bet=points - 1, table_balance=f"{record[6]:.2f}"))))
                for run, record in enumerate(records, start=1)))
    finally:
        entries.close()
    return data_dir
