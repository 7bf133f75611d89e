"""One live run: the stand-in host set up for it, `Brevant_Strategy` played at the virtual table while a
RunWatch listens, and what the run leaves (the table's state, whether the two balances agree, the run's entry
beside the host's records). What is shown, and how it ends the command, is the command's."""
from __future__ import annotations

import json
import os
import sqlite3
import tempfile
import time
from contextlib import contextmanager, nullcontext
from dataclasses import dataclass
from decimal import Decimal
from pathlib import Path

from brevant.host import import_brevant, use_virtual_host

STRATEGY_VERSION = 1  # the host's placement version; the stand-in host does not interpret it
SETTINGS_FOLDER = "Quillmark_Roulette"
SETTINGS_FILE = "form_data.txt"


@dataclass(frozen=True)
class LiveSettings:
    casino: str
    table: str
    currency: str
    base_unit: int | float
    balance: int | float
    goal: int | float
    max_loss: int | float
    number: int
    wait: str
    to_addr: str
    seed: int
    data_dir: Path
    live_stats: bool
    window_seconds: float | None
    wall_clock: bool
    betting_seconds: float | None
    spin_seconds: float | None
    placement: str

    def replay(self) -> str:
        """The whole command that plays this run again."""
        from .runinfo import replay_command

        return replay_command(seed=self.seed, casino=self.casino, table=self.table, currency=self.currency,
                              base_unit=self.base_unit, balance=self.balance, goal=self.goal,
                              max_loss=self.max_loss, number=self.number, wait=self.wait,
                              placement=self.placement, betting_seconds=self.betting_seconds,
                              spin_seconds=self.spin_seconds, wall_clock=self.wall_clock)


def host_config(settings: LiveSettings):
    """The stand-in host's settings for the run: those of the environment (BREVANT_VH_*), with the run's own."""
    use_virtual_host()
    from roulette.config import Config

    base = Config.from_env()
    # The player's balance at the table is the run's starting balance as the strategy counts it: in cents.
    changes = dict(seed=settings.seed, bankroll=round(settings.balance, 2), data_dir=settings.data_dir,
                   clock="wall" if settings.wall_clock else "virtual", auto_close=settings.window_seconds,
                   placement=settings.placement, goal=settings.goal, max_loss=settings.max_loss, echo=False)
    lengths = {name: value for name, value in (("betting_seconds", settings.betting_seconds),
                                               ("spin_seconds", settings.spin_seconds)) if value is not None}
    if lengths:
        # Lengths given on the command line hold at every casino, over the casinos' own.
        changes.update(lengths)
        changes["casinos"] = {casino: {k: v for k, v in overrides.items() if k not in lengths}
                              for casino, overrides in base.casinos.items()}
    return base.replace(**changes)


@contextmanager
def own_settings_folder(settings: LiveSettings):
    """For a run with scan length 0: APPDATA pointed, for the run only, at a temporary folder of its own that
    holds the host's settings file with the "wait" to read (the strategy empties the file it reads, so the
    user's own APPDATA, the real host's settings, must never be the one). Yields the file, None when the run
    reads no settings file; the folder is removed afterwards and APPDATA is as it was."""
    if settings.number != 0:
        yield None
        return
    before = os.environ.get("APPDATA")
    with tempfile.TemporaryDirectory(prefix="brevant-live-appdata-") as appdata:
        path = Path(appdata) / SETTINGS_FOLDER / SETTINGS_FILE
        path.parent.mkdir()
        path.write_text(json.dumps({"wait": settings.wait}))
        os.environ["APPDATA"] = appdata
        try:
            yield path
        finally:
            if before is None:
                os.environ.pop("APPDATA", None)
            else:
                os.environ["APPDATA"] = before


def prepare(settings: LiveSettings):
    """Configures the host afresh and returns (Brevant, Tablehand) ready for the run."""
    config = host_config(settings)
    import Tablehand

    Tablehand.configure(config)
    brevant = import_brevant()
    brevant.time = Tablehand.get_clock()
    return brevant, Tablehand


def play(brevant, settings: LiveSettings) -> None:
    with own_settings_folder(settings):
        brevant.Brevant_Strategy(settings.casino, settings.table, settings.currency, settings.base_unit,
                                 settings.balance, settings.goal, settings.max_loss, settings.number,
                                 settings.to_addr, STRATEGY_VERSION, settings.live_stats)


@dataclass
class Played:
    """What a run left: the error that ended it (KeyboardInterrupt for Ctrl+C), the table's state, whether the
    strategy's account agrees with the table's balance (None when the run showed no account), and why the
    run's entry could not be kept beside its record (None when it was, or when nothing was stored)."""

    error: BaseException | None
    state: object  # Tablehand.TableState
    agree: bool | None
    real_seconds: float
    entry_failure: str | None


def play_run(settings: LiveSettings, watch, showing=lambda clock: nullcontext()) -> Played:
    """Plays the run with `watch` listening; `showing(clock)` is a context held while it plays (a live panel)."""
    from . import runinfo

    brevant, tablehand = prepare(settings)
    unsubscribe = watch.subscribe()
    error = None
    started = time.monotonic()
    try:
        with showing(tablehand.get_clock()):
            play(brevant, settings)
    except KeyboardInterrupt as interrupt:
        error = interrupt
    except Exception as failure:  # an error of the strategy or the host ends the run
        error = failure
    finally:
        unsubscribe()
    real_seconds = time.monotonic() - started
    state = tablehand.table_state(settings.casino, settings.table)
    strategy = watch.strategy_balance
    agree = state.balance == Decimal(str(strategy)) if watch.record is not None and strategy is not None else None
    entry_failure = None
    if watch.run_id is not None:
        from roulette.stores import StoreError

        try:
            runinfo.save(settings.data_dir, watch.run_id, watch.record, runinfo.RunInfo(
                seed=settings.seed, table=str(settings.table), currency=settings.currency,
                max_loss=settings.max_loss, number=settings.number, clock="wall" if settings.wall_clock else "virtual",
                table_spins=len(watch.spins), spins_bet=watch.spins_bet, table_balance=str(state.balance),
                wait=settings.wait if settings.number == 0 else None, placement=settings.placement,
                betting_seconds=settings.betting_seconds, spin_seconds=settings.spin_seconds))
        except (StoreError, sqlite3.Error, OSError) as failure:
            entry_failure = str(failure)
    return Played(error, state, agree, real_seconds, entry_failure)


def table_of(settings: LiveSettings):
    """The table the run is played at, as the odds take it (brevant.engine.table.Table): the street maximum the
    host answers as the run's limit, the scan the driver will make (its number; at 0, the settings file's "wait"
    read as the driver reads it), the casino, and one round of the table (its betting window and spin) as the
    time of a spin. With the reason instead, (None, why), where the driver's scan cannot be known before."""
    from brevant.engine.table import Table

    table = host_config(settings).for_casino(settings.casino)
    scan = settings.number
    if scan == 0:
        wait = settings.wait
        if wait in ("", " "):  # the driver's "no scan" answers; any other must be an int's text
            scan = 0
        else:
            try:
                scan = int(wait)
            except ValueError:
                return None, f"the settings file's wait {wait!r} is not a whole number"
    return Table(table.limits[3], max(scan, 0), settings.casino, table.betting_seconds + table.spin_seconds), None
