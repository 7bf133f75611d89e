"""Sets up the stand-in host for one live run and plays it with `Brevant_Strategy`."""
from __future__ import annotations

import json
import os
from dataclasses import dataclass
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


def host_config(settings: LiveSettings):
    """The stand-in host's settings for the run: those of the environment (BREVANT_VH_*), with the run's own."""
    use_virtual_host()
    from roulette.config import Config

    base = Config.from_env()
    changes = dict(seed=settings.seed, bankroll=settings.balance, data_dir=settings.data_dir,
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


def write_settings_file(settings: LiveSettings) -> Path:
    """For a run with scan length 0: the host's settings file with the "wait" to read, under APPDATA (set to
    the data folder's appdata/ when the environment has none)."""
    appdata = os.environ.get("APPDATA")
    if not appdata:
        appdata = str(settings.data_dir / "appdata")
        os.environ["APPDATA"] = appdata
    folder = Path(appdata) / SETTINGS_FOLDER
    folder.mkdir(parents=True, exist_ok=True)
    path = folder / SETTINGS_FILE
    path.write_text(json.dumps({"wait": settings.wait}))
    return path


def prepare(settings: LiveSettings):
    """Configures the host afresh and returns (Brevant, Tablehand) ready for the run."""
    config = host_config(settings)
    import Tablehand

    Tablehand.configure(config)
    brevant = import_brevant()
    brevant.time = Tablehand.get_clock()
    if settings.number == 0:
        write_settings_file(settings)
    return brevant, Tablehand


def play(brevant, settings: LiveSettings) -> None:
    brevant.Brevant_Strategy(settings.casino, settings.table, settings.currency, settings.base_unit,
                             settings.balance, settings.goal, settings.max_loss, settings.number, settings.to_addr,
                             STRATEGY_VERSION, settings.live_stats)
