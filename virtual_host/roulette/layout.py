"""The betting layout of one table: the chips on each bet, the undo history and settlement of a result.

Amounts are integer cents. The layout moves no money itself: it tells the table what each action costs or
gives back, and the table keeps the balance.
"""
from __future__ import annotations

from dataclasses import dataclass

from .wheel import RETURNS, covered


class LayoutError(RuntimeError):
    """An action the layout cannot take: no chip selected, nothing to undo or to double."""


BetKey = tuple  # (kind, key): ("street", 3), ("corner", 11), ("black", None)


@dataclass(frozen=True)
class SettledBet:
    kind: str
    key: object
    stake_cents: int
    returned_cents: int


class Layout:
    def __init__(self):
        self._bets: dict[BetKey, int] = {}
        # Each entry undoes one action: ("chip", bet, cents) or ("double", layout before the press).
        self._actions: list[tuple] = []

    @property
    def total_cents(self) -> int:
        return sum(self._bets.values())

    def bets(self) -> dict[BetKey, int]:
        return dict(self._bets)

    def place(self, kind: str, key, cents: int) -> int:
        """Puts a chip on a bet; returns its cost."""
        covered(kind, key)  # rejects a bet that does not exist on the layout
        bet = (kind, key)
        self._bets[bet] = self._bets.get(bet, 0) + cents
        self._actions.append(("chip", bet, cents))
        return cents

    def double(self) -> int:
        """Doubles every chip on the layout; returns the cost, the amount that was on it."""
        if not self._bets:
            raise LayoutError("there are no chips on the layout to double")
        cost = self.total_cents
        self._actions.append(("double", dict(self._bets)))
        self._bets = {bet: 2 * cents for bet, cents in self._bets.items()}
        return cost

    def undo(self) -> int:
        """Takes back the last action; returns the cents handed back to the player."""
        if not self._actions:
            raise LayoutError("there is nothing to undo on the layout")
        action = self._actions.pop()
        before = self.total_cents
        if action[0] == "chip":
            _, bet, cents = action
            self._bets[bet] -= cents
            if self._bets[bet] == 0:
                del self._bets[bet]
        else:
            self._bets = action[1]
        return before - self.total_cents

    def settle(self, number: int) -> list[SettledBet]:
        """Pays every bet against the winning number and clears the layout."""
        settled = [
            SettledBet(kind, key, cents, cents * RETURNS[kind] if number in covered(kind, key) else 0)
            for (kind, key), cents in self._bets.items()
        ]
        self._bets = {}
        self._actions = []
        return settled
