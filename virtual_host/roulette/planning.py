"""Placement planning: fewest chips for a stake, and chip-and-double plans for equal stakes on several bets.

All amounts are integer cents; chip sets are tuples of distinct cents values. Work is done in units of the
greatest common divisor of the chips, since no other amount can ever lie on the layout.
"""
from __future__ import annotations

from functools import lru_cache, reduce
from math import gcd


class UnmakeableAmount(ValueError):
    """No combination of the table's chips makes up the amount."""


def _units(chips: tuple[int, ...]) -> tuple[int, tuple[int, ...]]:
    if not chips or any(c <= 0 for c in chips):
        raise ValueError("a chip set needs at least one chip, all of positive value")
    unit = reduce(gcd, chips)
    return unit, tuple(sorted({c // unit for c in chips}))


def _fewest_table(limit: int, units: tuple[int, ...]) -> tuple[list[int], list[int]]:
    """Fewest chips for every amount 0..limit, and the largest chip that starts such a combination."""
    impossible = limit + 1
    count = [0] + [impossible] * limit
    choice = [0] * (limit + 1)
    for value in range(1, limit + 1):
        for chip in reversed(units):  # largest first, so ties keep the larger chip: a stable, greedy-like order
            if chip <= value and count[value - chip] + 1 < count[value]:
                count[value] = count[value - chip] + 1
                choice[value] = chip
    return count, choice


def _greedy(value: int, units: tuple[int, ...]) -> dict[int, int]:
    counts = {}
    for chip in reversed(units):
        if value >= chip:
            counts[chip], value = divmod(value, chip)
    return counts


@lru_cache(maxsize=64)
def _is_canonical(units: tuple[int, ...]) -> bool:
    """Whether the greedy choice is always fewest; a counterexample, if any, lies below the two largest chips
    added together (Kozen and Zaks), so checking up to there is enough."""
    if units[0] != 1:
        return False
    if len(units) < 3:
        return True
    limit = units[-1] + units[-2]
    count, _ = _fewest_table(limit, units)
    return all(sum(_greedy(v, units).values()) == count[v] for v in range(limit + 1))


@lru_cache(maxsize=1024)
def fewest_chips(amount: int, chips: tuple[int, ...]) -> tuple[tuple[int, int], ...]:
    """(chip cents, count) pairs, largest chip first, of the fewest chips adding up to `amount` exactly."""
    if amount < 0:
        raise ValueError("a stake cannot be negative")
    unit, units = _units(chips)
    if amount % unit:
        raise UnmakeableAmount(amount)
    value = amount // unit
    if _is_canonical(units):
        counts = _greedy(value, units)
    else:
        # An optimal combination has fewer than `largest` chips below the largest one (any `largest` of them hold
        # a subset worth a multiple of it), so only a bounded remainder needs the table.
        largest = units[-1]
        bound = largest * units[-2] if len(units) > 1 else 0
        extra = max(0, -(-(value - bound) // largest))
        rest = value - extra * largest
        count, choice = _fewest_table(rest, units)
        if count[rest] > rest:
            raise UnmakeableAmount(amount)
        counts = {largest: extra} if extra else {}
        while rest:
            counts[choice[rest]] = counts.get(choice[rest], 0) + 1
            rest -= choice[rest]
    return tuple((chip * unit, counts[chip]) for chip in sorted(counts, reverse=True) if counts[chip])


def chip_count(amount: int, chips: tuple[int, ...]) -> int:
    return sum(count for _, count in fewest_chips(amount, chips))


@lru_cache(maxsize=1024)
def doubling_plan(amount: int, positions: int, chips: tuple[int, ...]) -> tuple[tuple[int, int], ...]:
    """The cheapest way to put `amount` on each of `positions` bets with chip steps and double presses.

    Returns (chip cents, presses) steps: one chip of that value on every position, then that many presses of the
    double control. A step costs `positions` clicks and a press one click.
    """
    if amount <= 0:
        raise ValueError("a doubling plan needs a positive amount")
    unit, units = _units(chips)
    if amount % unit:
        raise UnmakeableAmount(amount)
    value = amount // unit
    never = float("inf")
    cost = [0.0] + [never] * value
    last = [None] * (value + 1)  # ("chip", c) or ("double",): the action that reaches the value cheapest
    for v in range(1, value + 1):
        if v % 2 == 0 and cost[v // 2] + 1 < cost[v]:
            cost[v], last[v] = cost[v // 2] + 1, ("double",)
        for chip in reversed(units):
            if chip <= v and cost[v - chip] + positions < cost[v]:
                cost[v], last[v] = cost[v - chip] + positions, ("chip", chip)
    if cost[value] == never:
        raise UnmakeableAmount(amount)
    actions = []
    v = value
    while v:
        action = last[v]
        actions.append(action)
        v = v // 2 if action[0] == "double" else v - action[1]
    steps: list[list[int]] = []
    for action in reversed(actions):
        if action[0] == "chip":
            steps.append([action[1] * unit, 0])
        else:
            steps[-1][1] += 1
    return tuple((chip, presses) for chip, presses in steps)


def plan_clicks(plan, positions: int) -> int:
    return sum(positions + presses for _, presses in plan)


def replay(plan) -> int:
    """What a plan leaves on each position."""
    on_each = 0
    for chip, presses in plan:
        on_each = (on_each + chip) * 2**presses
    return on_each
