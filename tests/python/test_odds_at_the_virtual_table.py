"""The odds at a table against the driver itself: seeded runs of Brevant_Strategy at the stand-in host's virtual
table, on its virtual clock, with the table's street limit as the run's limit. The share of each outcome and the
mean spins bet and spins of the table (every round of the table from its opening to the run's last result, the
scan's waits included) lie within 4 standard errors of table_odds()."""

import math
import os
import shutil
import tempfile
from collections import Counter
from pathlib import Path

import pytest

import Tablehand

Brevant_Odds = pytest.importorskip("Brevant_Odds")

OUTCOMES = ("Won", "Lost", "Table Limit", "Tied")
# Small amounts and a tight limit: every outcome but "Tied" is common, and a run lasts a few spins.
RUN = (1, 30, 12, 30)
LIMIT = 2
RUNS = 600


@pytest.fixture
def data_dir(tmp_path):
    """The host's store and outbox, in memory where the machine has a memory file system: every run writes its
    records and mail, and on a disk their syncs would take most of the test's time."""
    memory = Path("/dev/shm")
    if not (memory.is_dir() and os.access(memory, os.W_OK)):
        yield tmp_path / "data"
        return
    folder = Path(tempfile.mkdtemp(prefix="brevant-table-", dir=memory))
    try:
        yield folder
    finally:
        shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture
def table(brevant, monkeypatch, tmp_path, data_dir):
    """Plays one seeded run at a fresh virtual table whose street limit is LIMIT; returns the spins it bet and the
    rounds the table spun. The runs' outcomes are in the host's store, in the order played."""
    for name in list(os.environ):
        if name.startswith("BREVANT_VH_") or name == "BREVANT_MAIL_FROM":
            monkeypatch.delenv(name)
    monkeypatch.setenv("BREVANT_VH_HEADLESS", "1")
    monkeypatch.setenv("APPDATA", str(tmp_path / "appdata"))
    base_unit, initial_balance, goal, max_loss = RUN

    def play(casino, scan_length, seed):
        # The driver's number 0 asks the settings file for the scan; a number below 1 given there is no scan.
        number = scan_length if scan_length > 0 else -1
        Tablehand.configure(data_dir=data_dir, seed=seed, echo=False, bankroll=initial_balance,
                            limits=(0.1, 100, 200, LIMIT, 400, 2000))
        monkeypatch.setattr(brevant, "time", Tablehand.get_clock())
        brevant.Brevant_Strategy(casino, 1, "USD", base_unit, initial_balance, goal, max_loss, number,
                                 "player@example.org", 1, False)
        state = Tablehand.table_state(casino, 1)
        return sum(1 for s in state.settlements if s.staked > 0), state.round

    yield play
    Tablehand.configure(data_dir=tmp_path / "data")


def mean_and_error(values):
    n = len(values)
    mean = math.fsum(values) / n
    variance = math.fsum((v - mean) ** 2 for v in values) / (n - 1)
    return mean, math.sqrt(variance / n)


@pytest.mark.parametrize("casino, scan_length", [("Evo", 0), ("Evo", 2), ("Stake_us", 0), ("Stake_us", 2)])
def test_the_drivers_runs_at_the_virtual_table_agree_with_the_exact_odds(table, casino, scan_length):
    odds = Brevant_Odds.table_odds(*RUN, LIMIT, scan_length=scan_length, casino=casino)
    runs = [table(casino, scan_length, seed) for seed in range(RUNS)]
    stored = Tablehand.stored_runs()
    assert len(stored) == RUNS

    counts = Counter(run.record[7] for run in stored)
    assert set(counts) <= set(OUTCOMES)
    for outcome in OUTCOMES:
        p = odds.outcomes[outcome] / 100
        share = counts[outcome] / RUNS
        assert abs(share - p) <= 4 * math.sqrt(p * (1 - p) / RUNS), (outcome, share, p)
    spins, spins_error = mean_and_error([spins for spins, _ in runs])
    assert abs(spins - odds.expected_spins) <= 4 * spins_error
    table_spins, table_spins_error = mean_and_error([rounds for _, rounds in runs])
    assert abs(table_spins - odds.expected_table_spins) <= 4 * table_spins_error
    if scan_length == 0:
        # Every round of the table is a spin bet.
        assert all(rounds == spins for spins, rounds in runs)
    else:
        assert odds.expected_table_spins > 2 * odds.expected_spins
