"""The grid of a sweep: four axes of amounts, the points they span in a fixed order, and which of those
points can be played at all."""
from __future__ import annotations

import itertools
from dataclasses import dataclass

# The order of a point's amounts everywhere: the odds functions' own argument order.
AXES = ("base_unit", "initial_balance", "goal", "max_loss")

LABELS = {"base_unit": "base unit", "initial_balance": "balance", "goal": "goal", "max_loss": "loss limit"}

PLURALS = {"base_unit": "base units", "initial_balance": "balances", "goal": "goals", "max_loss": "loss limits"}

OPTIONS = {"base_unit": "--base-unit", "initial_balance": "--balance", "goal": "--goal", "max_loss": "--max-loss"}


def amount_text(value) -> str:
    """How an amount is written in files and tables: as given (100, 0.1), never 100.00000000000001."""
    return repr(value)


def point_key(point: tuple) -> tuple[str, ...]:
    """A point as it is written in the CSV, which is also how a resumed sweep recognises it."""
    return tuple(amount_text(value) for value in point)


@dataclass(frozen=True)
class Grid:
    axes: dict  # axis name -> ascending tuple of amounts

    def points(self) -> list[tuple]:
        """Every combination, the last axis varying fastest."""
        return list(itertools.product(*(self.axes[name] for name in AXES)))

    def playable(self) -> tuple[list[tuple], list[tuple]]:
        """The points split into those that are played and those skipped because their loss limit exceeds
        their balance (a run cannot lose money the player does not have)."""
        played, skipped = [], []
        for point in self.points():
            (skipped if point[3] > point[1] else played).append(point)
        return played, skipped

    def describe(self) -> dict:
        """The grid as it is recorded beside the CSV, to notice a rerun with other axes."""
        return {name: [amount_text(value) for value in self.axes[name]] for name in AXES}

    def size(self) -> int:
        count = 1
        for name in AXES:
            count *= len(self.axes[name])
        return count
