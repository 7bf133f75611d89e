"""The betting layout of one table: the chips on each bet, the undo history and settlement of a result.

Amounts are integer cents. The layout moves no money itself: it tells the table what each action costs or
gives back, and the table keeps the balance. A layout never changes: every action gives a new one, which the
table puts in place together with its balance in a single assignment, so that an exception raised anywhere
in an action (a KeyboardInterrupt included) leaves the table as it was before the action or as it is after.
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
    def __init__(self, bets: dict[BetKey, int] | None = None, actions: tuple = ()):
        # Neither is changed once the layout is made.
        self._bets: dict[BetKey, int] = {} if bets is None else bets
        # Each entry undoes one action: ("chip", bet, cents) or ("double", layout before the press).
        self._actions: tuple = actions

    @property
    def total_cents(self) -> int:
        return sum(self._bets.values())

    def bets(self) -> dict[BetKey, int]:
        return dict(self._bets)

    def with_chip(self, kind: str, key, cents: int) -> Layout:
        """The layout with a chip of `cents` more on a bet; the chip costs `cents`."""
        covered(kind, key)  # rejects a bet that does not exist on the layout
        bet = (kind, key)
        bets = dict(self._bets)
        bets[bet] = bets.get(bet, 0) + cents
        return Layout(bets, self._actions + (("chip", bet, cents),))

    def doubled(self) -> tuple[Layout, int]:
        """The layout with every chip doubled, and the cost: the amount that was on it."""
        if not self._bets:
            raise LayoutError("there are no chips on the layout to double")
        bets = {bet: 2 * cents for bet, cents in self._bets.items()}
        return Layout(bets, self._actions + (("double", self._bets),)), self.total_cents

    def undone(self) -> tuple[Layout, int]:
        """The layout without its last action, and the cents that hands back to the player."""
        if not self._actions:
            raise LayoutError("there is nothing to undo on the layout")
        action = self._actions[-1]
        if action[0] == "chip":
            _, bet, cents = action
            bets = dict(self._bets)
            bets[bet] -= cents
            if bets[bet] == 0:
                del bets[bet]
        else:
            bets = action[1]
        layout = Layout(bets, self._actions[:-1])
        return layout, self.total_cents - layout.total_cents

    def settle(self, number: int) -> list[SettledBet]:
        """Every bet paid against the winning number; the table then clears the layout."""
        return [
            SettledBet(kind, key, cents, cents * RETURNS[kind] if number in covered(kind, key) else 0)
            for (kind, key), cents in self._bets.items()
        ]
