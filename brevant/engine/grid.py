"""The grid of a sweep: four axes of amounts (and, for the odds at a table, a fifth of table limits), the
points they span in a fixed order, and which of those points can be played at all."""
from __future__ import annotations

import itertools
from dataclasses import dataclass

# The order of a point's amounts everywhere: the odds functions' own argument order.
AXES = ("base_unit", "initial_balance", "goal", "max_loss")
# A grid with table limits too: its points carry the limit last, and their figure is the table's "Won".
TABLE_AXIS = "table_limit"
TABLE_AXES = (*AXES, TABLE_AXIS)

LABELS = {"base_unit": "base unit", "initial_balance": "balance", "goal": "goal", "max_loss": "loss limit",
          TABLE_AXIS: "table limit"}

PLURALS = {"base_unit": "base units", "initial_balance": "balances", "goal": "goals", "max_loss": "loss limits",
           TABLE_AXIS: "table limits"}

OPTIONS = {"base_unit": "--base-unit", "initial_balance": "--balance", "goal": "--goal", "max_loss": "--max-loss",
           TABLE_AXIS: "--table-limit"}


def axes_of(axes: dict) -> tuple[str, ...]:
    """The axes of a grid, in their order: the four amounts, and the table limits where some are given."""
    return TABLE_AXES if axes.get(TABLE_AXIS) else AXES


def amount_text(value) -> str:
    """How an amount is written in files and tables: as given (100, 0.1), never 100.00000000000001."""
    return repr(value)


def point_key(point: tuple) -> tuple[str, ...]:
    """A point as it is written in the CSV, which is also how a resumed sweep recognises it."""
    return tuple(amount_text(value) for value in point)


@dataclass(frozen=True)
class Grid:
    axes: dict  # axis name -> ascending tuple of amounts

    @property
    def names(self) -> tuple[str, ...]:
        return axes_of(self.axes)

    @property
    def at_table(self) -> bool:
        return self.names == TABLE_AXES

    def points(self) -> list[tuple]:
        """Every combination, the last axis varying fastest."""
        return list(itertools.product(*(self.axes[name] for name in self.names)))

    def playable(self) -> tuple[list[tuple], list[tuple]]:
        """The points split into those that are played and those skipped because their loss limit exceeds
        their balance (a run cannot lose money the player does not have)."""
        played, skipped = [], []
        for point in self.points():
            (skipped if point[3] > point[1] else played).append(point)
        return played, skipped

    def describe(self) -> dict:
        """The grid as it is recorded beside the CSV, to notice a rerun with other axes."""
        return {name: [amount_text(value) for value in self.axes[name]] for name in self.names}

    def size(self) -> int:
        count = 1
        for name in self.names:
            count *= len(self.axes[name])
        return count
