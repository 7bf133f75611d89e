"""Settings of the stand-in host: one dataclass with defaults that work on a fresh machine.

Set from code through `Tablehand.configure(...)`, or from BREVANT_VH_* environment variables (`Config.from_env`),
which is how a command-line run configures it. SMTP credentials are never part of it: they are read from the
environment at the moment a mail is sent.
"""
from __future__ import annotations

import dataclasses
import math
import os
from dataclasses import dataclass, field
from pathlib import Path
from types import MappingProxyType
from typing import Any, Mapping

_CHIPS = (0.1, 0.5, 1, 2, 5, 10, 25, 100, 500)

DEFAULT_CHIPS: Mapping[str, tuple] = MappingProxyType({"USD": _CHIPS, "EUR": _CHIPS, "GBP": _CHIPS})

# What `max_bets` answers: minimum bet, then the maximum on a straight, a split, a street, a corner and an
# even-money field. The strategy reads index 3, the street maximum.
DEFAULT_LIMITS = (0.1, 100, 200, 300, 400, 2000)

# A house that spins its own wheel runs shorter rounds than a dealer table.
DEFAULT_CASINOS: Mapping[str, Mapping[str, Any]] = MappingProxyType(
    {"Stake_us": MappingProxyType({"betting_seconds": 10.0, "spin_seconds": 5.0})}
)

TABLE_FIELDS = ("chips", "limits", "betting_seconds", "spin_seconds")

PLACEMENTS = ("auto", "old", "double")


@dataclass(frozen=True)
class TableSettings:
    """What one casino's tables offer, after its overrides of the defaults."""

    chips: Mapping[str, tuple]
    limits: tuple
    betting_seconds: float
    spin_seconds: float


@dataclass(frozen=True)
class Config:
    seed: int | str | None = None  # None: every table's wheel is seeded from the OS
    clock: str = "virtual"  # "virtual" (runs as fast as it is driven) or "wall" (real time)
    bankroll: int | float | str = 1000  # the player's balance at every table when it first opens
    chips: Mapping[str, tuple] = DEFAULT_CHIPS  # currency -> chip values, ascending
    limits: tuple = DEFAULT_LIMITS
    betting_seconds: float = 15.0  # how long each betting window stays open
    spin_seconds: float = 10.0  # from the close of betting to the result
    casinos: Mapping[str, Mapping[str, Any]] = DEFAULT_CASINOS  # casino name -> overrides of TABLE_FIELDS
    history_length: int = 20  # results already on the board when a table opens
    light_calls: int = 0  # `is_light` answers True for the first N calls at a table ...
    light_seconds: float = 0.0  # ... and for this long after the table opens
    light_poll_seconds: float = 0.1  # what one look at the light costs, so polling moves the clock on
    speak_text: str = "Attention: the table light is on."
    placement: str = "auto"  # "auto": doubling plan only when it takes fewer clicks; "old"; "double"
    data_dir: Path = field(default_factory=lambda: Path.home() / ".brevant_virtual_host")
    outbox: Path | None = None  # Maildir for result mails; None: data_dir / "outbox"
    mail_from: str = "brevant@localhost"  # sender when the caller gives none
    smtp_host: str | None = None  # set to send through SMTP instead of the outbox
    smtp_port: int = 587
    smtp_starttls: bool = True
    smtp_cafile: str | None = None  # trust anchor for STARTTLS; None: the system's
    smtp_timeout: float = 30.0  # seconds an SMTP server may stay silent before the mail is kept in the outbox
    auto_close: float | None = None  # LiveGraph.run closes its window after this many seconds
    headless: bool = False  # LiveGraph reports on the console even when a display exists
    goal: int | float | None = None  # the user's goal and loss limit for the run, as the host knows them: the
    max_loss: int | float | None = None  # live window draws the goal and loss-floor lines from them
    echo: bool = True  # the host's own console lines (spoken messages, where each mail went, window updates)

    def __post_init__(self):
        if self.placement not in PLACEMENTS:
            raise ValueError(f"placement must be one of {PLACEMENTS}, not {self.placement!r}")
        if self.clock not in ("virtual", "wall"):
            raise ValueError(f"clock must be 'virtual' or 'wall', not {self.clock!r}")
        if self.betting_seconds <= 0 or self.spin_seconds <= 0:
            raise ValueError("betting_seconds and spin_seconds must be positive")
        if not 0 < self.smtp_timeout < math.inf:
            raise ValueError(f"smtp_timeout must be a positive number of seconds, not {self.smtp_timeout!r}")
        for name, overrides in self.casinos.items():
            unknown = set(overrides) - set(TABLE_FIELDS)
            if unknown:
                raise ValueError(f"casino {name!r}: unknown settings {sorted(unknown)}")
        object.__setattr__(self, "data_dir", Path(self.data_dir).expanduser())
        if self.outbox is not None:
            object.__setattr__(self, "outbox", Path(self.outbox).expanduser())

    @property
    def outbox_path(self) -> Path:
        return self.outbox if self.outbox is not None else self.data_dir / "outbox"

    @property
    def database_path(self) -> Path:
        return self.data_dir / "records.sqlite3"

    def for_casino(self, casino) -> TableSettings:
        values = {name: getattr(self, name) for name in TABLE_FIELDS}
        values.update(self.casinos.get(casino, {}))
        return TableSettings(**values)

    def replace(self, **changes) -> "Config":
        return dataclasses.replace(self, **changes)

    @classmethod
    def from_env(cls, environ: Mapping[str, str] | None = None) -> "Config":
        """Defaults, overridden by every BREVANT_VH_<FIELD> variable that is set and not empty."""
        environ = os.environ if environ is None else environ
        values = {}
        for name, parse in _ENV_FIELDS.items():
            text = environ.get("BREVANT_VH_" + name.upper(), "").strip()
            if text:
                try:
                    values[name] = parse(text)
                except ValueError as error:
                    raise ValueError(f"BREVANT_VH_{name.upper()}={text!r}: {error}") from None
        return cls(**values)


def _flag(text: str) -> bool:
    lowered = text.lower()
    if lowered in ("1", "true", "yes", "on"):
        return True
    if lowered in ("0", "false", "no", "off"):
        return False
    raise ValueError("expected 1/0, true/false, yes/no or on/off")


def _seed(text: str) -> int | str:
    try:
        return int(text)
    except ValueError:
        return text


_ENV_FIELDS = {
    "seed": _seed,
    "clock": str,
    "bankroll": str,
    "betting_seconds": float,
    "spin_seconds": float,
    "history_length": int,
    "light_calls": int,
    "light_seconds": float,
    "placement": str,
    "data_dir": Path,
    "outbox": Path,
    "mail_from": str,
    "smtp_host": str,
    "smtp_port": int,
    "smtp_starttls": _flag,
    "smtp_cafile": str,
    "smtp_timeout": float,
    "auto_close": float,
    "headless": _flag,
    "echo": _flag,
    "goal": float,
    "max_loss": float,
}

# Both host modules read the settings in force from here, so one `configure` call sets them for both.
_current: Config | None = None


def current() -> Config:
    global _current
    if _current is None:
        _current = Config.from_env()
    return _current


def install(config: Config) -> Config:
    global _current
    _current = config
    return config
