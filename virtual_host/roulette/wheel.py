"""The single-zero wheel and the bets of the layout: which numbers each covers and what it pays.

The wheel draws from its own `random.Random`, never from the shared generator, which the strategy's simulator
owns: spinning the table must not change the simulator's sequence.
"""
from __future__ import annotations

import random

RED = frozenset({1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36})
BLACK = frozenset(range(1, 37)) - RED

# Returned for one unit staked on a winning bet: the payout plus the stake itself.
RETURNS = {"street": 12, "corner": 9, "black": 2}


class Wheel:
    def __init__(self, seed=None):
        self._random = random.Random(seed)

    def spin(self) -> int:
        return self._random.randrange(37)


def street_numbers(street: int) -> frozenset:
    if not isinstance(street, int) or isinstance(street, bool) or not 1 <= street <= 12:
        raise ValueError(f"street must be an integer from 1 to 12, not {street!r}")
    return frozenset({3 * street - 2, 3 * street - 1, 3 * street})


def corner_numbers(corner: int) -> frozenset:
    """The corner named by its lowest number n covers n, n+1, n+3 and n+4."""
    if (
        not isinstance(corner, int)
        or isinstance(corner, bool)
        or not 1 <= corner <= 32
        or corner % 3 == 0  # n in the top column has no n+1 beside it
    ):
        raise ValueError(f"{corner!r} does not name a corner (lowest number of four, from 1 to 32, not in the top column)")
    return frozenset({corner, corner + 1, corner + 3, corner + 4})


def covered(kind: str, key) -> frozenset:
    if kind == "street":
        return street_numbers(key)
    if kind == "corner":
        return corner_numbers(key)
    if kind == "black":
        return BLACK
    raise ValueError(f"unknown bet {kind!r}")
