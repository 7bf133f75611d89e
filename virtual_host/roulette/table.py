"""One virtual roulette table: its betting windows on a clock, its wheel and results, layout and balance.

Round k opens for bets at start + k * cycle and closes `betting_seconds` later, when the ball is launched; its
result comes out `spin_seconds` after that, at the very moment round k + 1 opens. The table catches up with
the clock lazily, at every call, so it needs no thread of its own.

What the table's actions change (the round, the layout, the balance, the results and settlements) is one value,
`Books`: an action makes new books and puts them in place in one assignment, and only then tells its events. So
an exception raised anywhere inside an action, a listener's or a KeyboardInterrupt, leaves the table as it was
before the action or as it is after it, never half-way; events not yet told when a listener raised are told,
in order, at the table's next call.
"""
from __future__ import annotations

from dataclasses import dataclass, replace
from decimal import Decimal
from itertools import islice

from . import events
from .config import TableSettings
from .layout import Layout, SettledBet
from .money import format_cents, from_cents, to_cents
from .planning import UnmakeableAmount, chip_count, doubling_plan, fewest_chips, plan_clicks
from .wheel import Wheel


class BettingClosed(RuntimeError):
    """A chip or a press of the double control while the table takes no bets."""


class InsufficientBalance(RuntimeError):
    """A chip or a double that the player's balance at the table cannot cover."""


@dataclass(frozen=True)
class Settlement:
    """One spin: what lay on the layout, what it brought back, and the balance after."""

    spin: int  # 1 for the first spin after the table opened
    number: int
    time: float  # when the result came out
    bets: tuple[SettledBet, ...]
    staked: Decimal
    returned: Decimal
    balance: Decimal


@dataclass(frozen=True)
class TableState:
    casino: object
    table: object
    balance: Decimal
    betting_open: bool
    round: int  # rounds whose result is out
    results: tuple[int, ...]  # latest first
    layout: dict  # (kind, key) -> Decimal on it: ("street", 3), ("corner", 11), ("black", None)
    selected_chip: tuple | None  # (currency, chip value)
    settlements: tuple[Settlement, ...]
    light_calls: int
    mute_calls: int


@dataclass(frozen=True)
class Books:
    """What a table's actions change, as one value that each action replaces as a whole."""

    round: int  # rounds whose result is out
    open: bool
    pending: int | None  # the number drawn at the close, shown when the result comes out
    results: tuple | None  # (latest result, (the one before, ...)), down to None: growing it copies nothing
    layout: Layout
    balance: int  # the player's, in cents
    settlements: tuple | None  # (latest Settlement, (the one before, ...)), like results


def newest_first(chain: tuple | None):
    while chain is not None:
        item, chain = chain
        yield item


def chained(items) -> tuple | None:
    """The items, oldest first, as a chain whose head is the last of them."""
    chain = None
    for item in items:
        chain = (item, chain)
    return chain


class Table:
    def __init__(self, casino, table, settings: TableSettings, clock, seed, *, bankroll, history_length,
                 light_calls, light_seconds, light_poll_seconds):
        self.casino, self.table = casino, table
        self.settings = settings
        self.clock = clock
        self.wheel = Wheel(None if seed is None else f"{seed}:{casino}:{table}")
        self.start = clock.time()
        self.cycle = settings.betting_seconds + settings.spin_seconds
        self.history_length = history_length
        history = [self.wheel.spin() for _ in range(history_length)]  # oldest first
        self.books = Books(round=0, open=True, pending=None, results=chained(history), layout=Layout(),
                           balance=to_cents(Decimal(bankroll) if isinstance(bankroll, str) else bankroll),
                           settlements=None)
        self.reference: int | None = None
        self.selected: tuple | None = None  # (currency, cents)
        self.light_left = light_calls
        self.light_until = self.start + light_seconds
        self.light_poll_seconds = light_poll_seconds
        self.light_calls = 0
        self.mute_calls = 0
        # Events of actions already done, in order, still to be told. The opening is told by the first call
        # that catches up (the host's table() at once), so that a listener that raises cannot keep the table
        # from opening.
        self.untold = (self._event(events.BettingOpened, self.start, round=0, closes_at=self._close_time()),)

    @property
    def round(self) -> int:
        return self.books.round

    @property
    def open(self) -> bool:
        return self.books.open

    @property
    def balance(self) -> int:
        return self.books.balance

    @property
    def layout(self) -> Layout:
        return self.books.layout

    @property
    def result_count(self) -> int:
        return self.history_length + self.books.round

    # --- the time line -------------------------------------------------------------------------------------

    def _close_time(self, round_: int | None = None) -> float:
        return self.start + (self.round if round_ is None else round_) * self.cycle + self.settings.betting_seconds

    def _open_time(self) -> float:
        return self.start + (self.round + 1) * self.cycle

    def catch_up(self) -> None:
        now = self.clock.time()
        while True:
            books = self.books
            if books.open and now >= self._close_time():
                closed = replace(books, open=False, pending=self.wheel.spin())
                self._put(closed, self._event(events.BettingClosed, self._close_time(), round=books.round,
                                              result_at=self._open_time()))
            elif not books.open and now >= self._open_time():
                self._put(*self._result_out(books, self._open_time()))
            else:
                break
        self._tell()

    def _result_out(self, books: Books, moment: float) -> tuple:
        """The books once the pending result is out and the next round open, with the events of both."""
        number = books.pending
        settled = books.layout.settle(number)
        staked = sum(bet.stake_cents for bet in settled)
        returned = sum(bet.returned_cents for bet in settled)
        balance = books.balance + returned
        settlement = Settlement(books.round + 1, number, moment, tuple(settled), from_cents(staked),
                                from_cents(returned), from_cents(balance))
        after = Books(round=books.round + 1, open=True, pending=None, results=(number, books.results),
                      layout=Layout(), balance=balance, settlements=(settlement, books.settlements))
        return (after, self._event(events.SpinSettled, moment, settlement=settlement),
                self._event(events.BettingOpened, moment, round=after.round, closes_at=self._close_time(after.round)))

    def _event(self, event_type, moment: float, **fields):
        return event_type(casino=self.casino, table=self.table, time=moment, **fields)

    def _put(self, books: Books, *told) -> None:
        # One assignment on one line: nothing can come between the new books and their events.
        self.books, self.untold = books, self.untold + told

    def tell(self) -> None:
        """Tells the events of actions already done that are still to be told."""
        self._tell()

    def _tell(self, *told) -> None:
        """Tells the events waiting, then `told`. An event counts as told once its telling began."""
        self.untold += told
        while self.untold:
            event, self.untold = self.untold[0], self.untold[1:]
            events.notify(event)

    def wait_for_bets(self) -> bool:
        self.catch_up()
        if not self.open:
            self.clock.sleep_until(self._open_time())
            self.catch_up()
        return True

    def wait_for_close(self) -> bool:
        self.catch_up()
        if self.open:
            self.clock.sleep_until(self._close_time())
            self.catch_up()
        return True

    # --- results -------------------------------------------------------------------------------------------

    def result(self, position) -> int:
        self.catch_up()
        count = self.result_count
        if not isinstance(position, int) or isinstance(position, bool) or not 1 <= position <= count:
            raise IndexError(f"result position must be from 1 to {count}, not {position!r}")
        return next(islice(newest_first(self.books.results), position - 1, None))

    def save_reference(self) -> None:
        self.catch_up()
        self.reference = self.result_count

    def differs_from_reference(self) -> bool:
        # Every result is a new entry on the board, even one equal to the last, so the count identifies it.
        self.catch_up()
        return self.reference is not None and self.result_count != self.reference

    # --- chips and the layout ------------------------------------------------------------------------------

    def chip_values(self, currency) -> list:
        try:
            return list(self.settings.chips[currency])
        except KeyError:
            raise ValueError(f"{self.casino} table {self.table} has no chips in currency {currency!r}; "
                             f"it offers {sorted(self.settings.chips)}") from None

    def chip_cents(self, currency) -> tuple[int, ...]:
        return tuple(to_cents(chip) for chip in self.chip_values(currency))

    def chip_value(self, currency, cents: int):
        """The chip as the table lists it (0.5 rather than 50 cents)."""
        for chip in self.chip_values(currency):
            if to_cents(chip) == cents:
                return chip
        raise AssertionError(cents)

    def select_chip(self, currency, chip) -> None:
        offered = self.chip_values(currency)
        cents = to_cents(chip)
        if cents not in self.chip_cents(currency):
            raise ValueError(f"{self.casino} table {self.table} has no chip of {chip!r} {currency}; "
                             f"its chips are {offered}")
        self.selected = (currency, cents)

    def _charge(self, cents: int, what: str) -> None:
        self.catch_up()
        if not self.open:
            raise BettingClosed(f"{self.casino} table {self.table}: betting is closed, cannot {what}")
        if cents > self.balance:
            raise InsufficientBalance(f"{self.casino} table {self.table}: balance {format_cents(self.balance)} "
                                      f"cannot cover {format_cents(cents)} to {what}")

    def place(self, kind: str, key) -> None:
        if self.selected is None:
            raise RuntimeError(f"{self.casino} table {self.table}: no chip selected")
        cents = self.selected[1]
        self._charge(cents, f"place a chip on {kind} {key if key is not None else ''}".strip())
        books = self.books
        after = replace(books, layout=books.layout.with_chip(kind, key, cents), balance=books.balance - cents)
        self._put(after, self._event(events.ChipPlaced, self.clock.time(), kind=kind, key=key,
                                     amount=from_cents(cents), balance=from_cents(after.balance)))
        self._tell()

    def double(self) -> None:
        self._charge(self.layout.total_cents, "double the layout")
        books = self.books
        layout, cost = books.layout.doubled()
        after = replace(books, layout=layout, balance=books.balance - cost)
        self._put(after, self._event(events.LayoutDoubled, self.clock.time(), amount=from_cents(cost),
                                     balance=from_cents(after.balance)))
        self._tell()

    def undo(self) -> None:
        self.catch_up()
        if not self.open:
            raise BettingClosed(f"{self.casino} table {self.table}: betting is closed, cannot undo")
        books = self.books
        layout, returned = books.layout.undone()
        after = replace(books, layout=layout, balance=books.balance + returned)
        self._put(after, self._event(events.ActionUndone, self.clock.time(), amount=from_cents(returned),
                                     balance=from_cents(after.balance)))
        self._tell()

    # --- planning ------------------------------------------------------------------------------------------

    def best_combination(self, currency, stake) -> dict:
        cents = to_cents(stake)
        try:
            pairs = fewest_chips(cents, self.chip_cents(currency))
        except UnmakeableAmount:
            raise ValueError(self._unmakeable(stake, currency)) from None
        return {self.chip_value(currency, chip): count for chip, count in pairs}

    def placement(self, currency, positions, total, policy: str):
        if not isinstance(positions, int) or isinstance(positions, bool) or positions < 1:
            raise ValueError(f"the number of positions must be a positive integer, not {positions!r}")
        cents = to_cents(total)
        each, left = divmod(cents, positions)
        if left:
            raise ValueError(f"{format_cents(cents)} does not split into {positions} equal whole-cent stakes")
        chips = self.chip_cents(currency)
        if each == 0 or policy == "old":
            self.best_combination(currency, from_cents(each))  # the old way must be able to make it
            return "Old way"
        try:
            plan = doubling_plan(each, positions, chips)
        except UnmakeableAmount:
            raise ValueError(self._unmakeable(from_cents(each), currency)) from None
        if policy == "auto" and plan_clicks(plan, positions) >= positions * chip_count(each, chips):
            return "Old way"
        return ([self.chip_value(currency, chip) for chip, _ in plan], [presses for _, presses in plan])

    def _unmakeable(self, amount, currency) -> str:
        return (f"{amount} {currency} cannot be made from the chips of {self.casino} table {self.table}: "
                f"{self.chip_values(currency)}")

    # --- the light -----------------------------------------------------------------------------------------

    def light(self) -> bool:
        self.light_calls += 1
        self.clock.sleep(self.light_poll_seconds)
        by_count = self.light_left > 0
        self.light_left -= by_count
        return by_count or self.clock.time() < self.light_until

    # --- a look from outside -------------------------------------------------------------------------------

    def state(self) -> TableState:
        self.catch_up()
        selected = None if self.selected is None else (self.selected[0], self.chip_value(*self.selected))
        books = self.books
        return TableState(
            casino=self.casino, table=self.table, balance=from_cents(books.balance), betting_open=books.open,
            round=books.round, results=tuple(newest_first(books.results)),
            layout={bet: from_cents(cents) for bet, cents in books.layout.bets().items()},
            selected_chip=selected, settlements=tuple(reversed(tuple(newest_first(books.settlements)))),
            light_calls=self.light_calls, mute_calls=self.mute_calls,
        )
