"""What happens at the virtual tables and in the live window, told to whoever listens: the betting window
opening and closing, chips placed, doubled and taken back, each settled spin, each update of the window, the
stored record and where the mail went.

Listeners are plain callables taking one event; `add_listener` returns a function that removes it again. They
run on the thread of the call that caused the event, inside it, so they must be quick and must not call back
into the table. A listener's exception passes to that call, as any host error would, once every other listener
has been told of the event too; the table has already done what the event tells of.
"""
from __future__ import annotations

from dataclasses import dataclass
from decimal import Decimal
from typing import Callable


@dataclass(frozen=True)
class TableEvent:
    casino: object
    table: object
    time: float  # on the table's clock


@dataclass(frozen=True)
class BettingOpened(TableEvent):
    round: int  # rounds whose result is out before this one
    closes_at: float


@dataclass(frozen=True)
class BettingClosed(TableEvent):
    round: int
    result_at: float


@dataclass(frozen=True)
class ChipPlaced(TableEvent):
    kind: str  # "street", "corner", "black"
    key: object
    amount: Decimal
    balance: Decimal  # the player's balance at the table afterwards


@dataclass(frozen=True)
class LayoutDoubled(TableEvent):
    amount: Decimal  # what the press added to the layout
    balance: Decimal


@dataclass(frozen=True)
class ActionUndone(TableEvent):
    amount: Decimal  # handed back to the player
    balance: Decimal


@dataclass(frozen=True)
class SpinSettled(TableEvent):
    settlement: object  # table.Settlement


@dataclass(frozen=True)
class ResultRead(TableEvent):
    """A `result_check` answer: the number at `position` of the board, 1 being the latest."""

    position: int
    number: int


@dataclass(frozen=True)
class MessageSpoken:
    text: str


@dataclass(frozen=True)
class RunSaved:
    run_id: int
    record: tuple  # the nine items as the caller gave them


@dataclass(frozen=True)
class MailSent:
    to_addr: object
    where: str  # "filed in ... as ..." or "sent through host:port"
    message_id: str


@dataclass(frozen=True)
class MailKept:
    """A mail SMTP did not take, kept in the outbox instead."""

    to_addr: object
    where: str  # "not sent through host:port (why): kept in ... as ..."
    message_id: str
    failure: str  # why SMTP did not take it


@dataclass(frozen=True)
class GraphUpdated:
    """One `update_graph` call of the live window: the caller's lists as they stood, and its stake."""

    strategy_name: object
    spins: tuple
    balances: tuple
    stake: object


Listener = Callable[[object], None]

_listeners: list[Listener] = []


def add_listener(listener: Listener) -> Callable[[], None]:
    _listeners.append(listener)

    def remove() -> None:
        if listener in _listeners:
            _listeners.remove(listener)

    return remove


def notify(event) -> None:
    failure = None
    for listener in tuple(_listeners):
        try:
            listener(event)
        except BaseException as error:  # passed on below, once the other listeners are told
            if failure is None:
                failure = error
            else:
                failure.add_note(f"another listener failed on the same event: {error!r}")
    if failure is not None:
        raise failure
