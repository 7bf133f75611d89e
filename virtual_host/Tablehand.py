"""Table services of the stand-in host: the operations the strategy calls, played on virtual tables.

Beyond those operations: `configure` (settings, fresh tables and clock), `get_config`, `get_clock` (the clock
to put in the strategy's namespace as its `time`), `table_state` (balance, layout, results, settlement log of
one table), `stored_runs` and `stored_run` (what the record store holds) and `add_listener` (told of every
event at the tables and in the live window, see roulette.events).
"""
from __future__ import annotations

from roulette import config as _config_module
from roulette import events as _events
from roulette.clock import make_clock
from roulette.config import Config
from roulette.events import add_listener
from roulette.mail import build_message, deliver
from roulette.records import RecordStore, StoredRun
from roulette.table import BettingClosed, InsufficientBalance, Table, TableState

__all__ = [
    "Config", "TableState", "StoredRun", "BettingClosed", "InsufficientBalance",
    "configure", "get_config", "get_clock", "table_state", "stored_runs", "stored_run", "add_listener",
    "is_light", "mute", "speak_message", "max_bets", "can_I_bet", "bet_time_closed", "result_check",
    "save_last_results", "is_there_a_difference", "get_base_units", "click_at_base_unit", "click_on_black",
    "click_at_undo", "optimize_bet_placement", "find_best_combination", "click_on_triple", "click_at_double",
    "click_on_square", "format_time", "save_balance", "save_data", "send_email",
]


class _Host:
    """Everything one configuration owns: the clock, the open tables and the record store."""

    def __init__(self, config: Config):
        self.config = config
        self.clock = make_clock(config.clock)
        self.tables: dict[tuple, Table] = {}
        self.records = RecordStore(config.database_path)
        self.spoken = 0

    def table(self, casino, table) -> Table:
        key = (casino, table)
        if key not in self.tables:
            c = self.config
            self.tables[key] = Table(
                casino, table, c.for_casino(casino), self.clock, c.seed, bankroll=c.bankroll,
                history_length=c.history_length, light_calls=c.light_calls, light_seconds=c.light_seconds,
                light_poll_seconds=c.light_poll_seconds)
            self.tables[key].tell()  # its opening, once it is in place
        return self.tables[key]


_host: _Host | None = None


def _current() -> _Host:
    global _host
    if _host is None:
        _host = _Host(_config_module.current())
    return _host


def configure(config: Config | None = None, **changes) -> Config:
    """Puts settings in force (the given ones, else those from the environment, with `changes` applied) and
    starts afresh: new clock, no tables open. Returns the settings in force."""
    global _host
    base = config if config is not None else Config.from_env()
    settings = _config_module.install(base.replace(**changes) if changes else base)
    _host = _Host(settings)
    return settings


def get_config() -> Config:
    return _current().config


def get_clock():
    """The clock the tables run on; `Brevant.time = Tablehand.get_clock()` puts the strategy on it too.
    `configure` makes a new one, so fetch it again after configuring."""
    return _current().clock


def table_state(casino, table) -> TableState:
    return _current().table(casino, table).state()


def stored_runs() -> list[StoredRun]:
    return _current().records.runs()


def stored_run(run_id) -> StoredRun | None:
    """One stored run, read alone."""
    return _current().records.run(run_id)


# --- the table light --------------------------------------------------------------------------------------

def is_light(casino, table) -> bool:
    return _current().table(casino, table).light()


def mute(casino, table) -> None:
    _current().table(casino, table).mute_calls += 1


def speak_message() -> None:
    host = _current()
    host.spoken += 1
    if host.config.echo:
        print(host.config.speak_text, flush=True)
    _events.notify(_events.MessageSpoken(host.config.speak_text))


# --- betting windows and results ----------------------------------------------------------------------------

def max_bets(casino, table) -> tuple:
    return tuple(_current().table(casino, table).settings.limits)


def can_I_bet(casino, table) -> bool:
    return _current().table(casino, table).wait_for_bets()


def bet_time_closed(casino, table) -> bool:
    return _current().table(casino, table).wait_for_close()


def result_check(casino, table, position) -> int:
    found = _current().table(casino, table)
    number = found.result(position)
    _events.notify(_events.ResultRead(casino, table, found.clock.time(), position, number))
    return number


def save_last_results(casino, table) -> None:
    _current().table(casino, table).save_reference()


def is_there_a_difference(casino, table) -> bool:
    return _current().table(casino, table).differs_from_reference()


# --- chips and clicks ---------------------------------------------------------------------------------------

def get_base_units(casino, table, currency) -> list:
    return _current().table(casino, table).chip_values(currency)


def click_at_base_unit(casino, table, currency, chip, balance, initial_balance, version) -> bool:
    # The player's balance and the placement version are the real host's business; the table keeps its own.
    _current().table(casino, table).select_chip(currency, chip)
    return True


def click_on_black(casino, table) -> None:
    _current().table(casino, table).place("black", None)


def click_on_triple(casino, table, street) -> None:
    _current().table(casino, table).place("street", street)


def click_on_square(casino, table, corner) -> None:
    _current().table(casino, table).place("corner", corner)


def click_at_undo(casino, table, balance, initial_balance) -> None:
    _current().table(casino, table).undo()


def click_at_double(casino, table, initial_balance, version) -> None:
    _current().table(casino, table).double()


def find_best_combination(casino, table, currency, stake, version) -> dict:
    return _current().table(casino, table).best_combination(currency, stake)


def optimize_bet_placement(casino, table, currency, positions, total, version):
    host = _current()
    return host.table(casino, table).placement(currency, positions, total, host.config.placement)


# --- reporting ----------------------------------------------------------------------------------------------

def format_time(seconds) -> str:
    total = int(seconds)
    if total < 0:
        raise ValueError(f"a duration cannot be negative: {seconds!r}")
    minutes, secs = divmod(total, 60)
    hours, minutes = divmod(minutes, 60)
    return f"{hours:02d}:{minutes:02d}:{secs:02d}"


def save_balance(values) -> None:
    _current().records.save_history(values)


def save_data(record) -> None:
    run_id = _current().records.save_run(record)
    _events.notify(_events.RunSaved(run_id, tuple(record)))


def send_email(casino, table, to_addr, outcome, currency, base_unit, initial_balance, balance, goal, duration,
               strategy_name, from_addr=None) -> str:
    host = _current()
    message = build_message(
        casino=casino, table=table, to_addr=to_addr, outcome=outcome, currency=currency, base_unit=base_unit,
        initial_balance=initial_balance, balance=balance, goal=goal, duration=duration,
        strategy_name=strategy_name, from_addr=from_addr or host.config.mail_from)
    delivery = deliver(message, host.config)
    if host.config.echo:
        print(f"Result mail to {to_addr} {delivery.where}", flush=True)
    if delivery.failure is None:
        _events.notify(_events.MailSent(to_addr, delivery.where, message["Message-ID"]))
    else:
        _events.notify(_events.MailKept(to_addr, delivery.where, message["Message-ID"], delivery.failure))
    return message["Message-ID"]
