"""What a live run looks like from outside the strategy: the table's events (betting window, chips, settled
spins) and what the strategy hands the host (results read, window updates, the stored record, the mail).

The strategy's own state is native and not observable; everything here is the table's view or the host calls'
view, so a pass that placed nothing shows as a spin without a bet, whatever the strategy's account did.
"""
from __future__ import annotations

from dataclasses import dataclass, field
from decimal import Decimal
from typing import Callable

from roulette import events

STREET = "street"
CORNER = "corner"


@dataclass(frozen=True)
class SpinView:
    """One settled spin of the table."""

    spin: int  # the table's spin number
    number: int
    staked: Decimal
    returned: Decimal
    balance: Decimal  # the table's balance afterwards
    level: int | None  # street stake / base unit when the strategy's six bets lay on the layout
    hit: str | None  # "street", "corner" or None for a miss (or no bet)

    @property
    def bet(self) -> bool:
        return self.staked > 0


@dataclass
class RunWatch:
    """Listens to one table (casino, table) and the live window; `on_spin` hears each settled spin."""

    casino: object
    table: object
    base_unit: Decimal
    on_spin: Callable[[SpinView], None] | None = None
    on_message: Callable[[str], None] | None = None
    spins: list[SpinView] = field(default_factory=list)
    betting_open: bool | None = None
    closes_at: float | None = None  # while open
    result_at: float | None = None  # while closed
    on_layout: Decimal = Decimal(0)  # chips of the current round
    table_balance: Decimal | None = None
    results_read: int = 0
    graph_points: tuple = ()  # the strategy's last update_graph lists: (spins, balances)
    graph_stake: object = None
    record: tuple | None = None
    run_id: int | None = None
    mail: str | None = None
    mail_failure: str | None = None  # why SMTP did not take the mail, kept in the outbox instead

    def __call__(self, event) -> None:
        if isinstance(event, events.TableEvent):
            if (event.casino, event.table) == (self.casino, self.table):
                self._table_event(event)
        elif isinstance(event, events.GraphUpdated):
            self.graph_points = (event.spins, event.balances)
            self.graph_stake = event.stake
        elif isinstance(event, events.RunSaved):
            self.run_id, self.record = event.run_id, event.record
        elif isinstance(event, events.MailSent):
            self.mail = f"to {event.to_addr} {event.where}"
        elif isinstance(event, events.MailKept):
            self.mail, self.mail_failure = f"to {event.to_addr} {event.where}", event.failure
        elif isinstance(event, events.MessageSpoken) and self.on_message is not None:
            self.on_message(event.text)

    def _table_event(self, event) -> None:
        if isinstance(event, events.BettingOpened):
            self.betting_open, self.closes_at, self.result_at = True, event.closes_at, None
        elif isinstance(event, events.BettingClosed):
            self.betting_open, self.closes_at, self.result_at = False, None, event.result_at
        elif isinstance(event, events.ChipPlaced):
            self.on_layout += event.amount
            self.table_balance = event.balance
        elif isinstance(event, events.LayoutDoubled):
            self.on_layout += event.amount
            self.table_balance = event.balance
        elif isinstance(event, events.ActionUndone):
            self.on_layout -= event.amount
            self.table_balance = event.balance
        elif isinstance(event, events.ResultRead):
            self.results_read += 1
        elif isinstance(event, events.SpinSettled):
            view = self._spin_view(event.settlement)
            self.spins.append(view)
            self.on_layout = Decimal(0)
            self.table_balance = view.balance
            if self.on_spin is not None:
                self.on_spin(view)

    def _spin_view(self, settlement) -> SpinView:
        streets = [bet for bet in settlement.bets if bet.kind == STREET]
        corners = [bet for bet in settlement.bets if bet.kind == CORNER]
        level = None
        if streets and corners and len({bet.stake_cents for bet in streets}) == 1 and self.base_unit > 0:
            units = Decimal(streets[0].stake_cents) / 100 / self.base_unit
            level = int(units) if units == int(units) else None
        hit = None
        if any(bet.returned_cents for bet in streets):
            hit = STREET
        elif any(bet.returned_cents for bet in corners):
            hit = CORNER
        return SpinView(settlement.spin, settlement.number, settlement.staked, settlement.returned,
                        settlement.balance, level, hit)

    # --- summaries -----------------------------------------------------------------------------------------

    @property
    def spins_bet(self) -> int:
        return sum(view.bet for view in self.spins)

    @property
    def strategy_balance(self):
        """The strategy's account as it last showed it: the stored record, else its window's last point."""
        if self.record is not None:
            return self.record[6]
        if self.graph_points and self.graph_points[1]:
            return self.graph_points[1][-1]
        return None

    def subscribe(self) -> Callable[[], None]:
        return events.add_listener(self)
