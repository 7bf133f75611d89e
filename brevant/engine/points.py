"""One point of the odds (base unit, balance, goal, loss limit): the size of its exact chain, taken once, and
whether the bound admits it; its goal probability from the exact chain, or from a seeded estimate where the
chain is past the bound. Points run on Dask workers too, so these take and return plain values only."""
from __future__ import annotations

import hashlib
import math
import time
from dataclasses import dataclass

from brevant.errors import UsageError

from .grid import AXES

EXACT = "exact"
ESTIMATE = "estimate"

# The chain's memory grows slowly (tens of MiB for a billion states), its solve time does not: this many
# states take a few minutes on one core here.
DEFAULT_MAX_STATES = 20_000_000


@dataclass(frozen=True)
class ChainSize:
    states: int
    bytes: int


def chain_size(point: tuple) -> ChainSize:
    """What the exact chain of `point` would take, worked out from the amounts alone (nothing is solved); a
    point with a fifth item, a table limit, is one at that table."""
    import Brevant_Odds

    if len(point) > len(AXES):
        return ChainSize(*Brevant_Odds.chain_size(*point[:4], table_limit=point[4]))
    return ChainSize(*Brevant_Odds.chain_size(*point))


def sized(point: tuple, names) -> ChainSize:
    """`chain_size`, or a UsageError saying why the odds module refuses the amounts of `point`, told with
    `names`, the options that gave them (as the user typed them)."""
    try:
        return chain_size(point)
    except ValueError as error:
        text = str(error)
        for parameter, option, value in zip(AXES, names, point):
            if text.startswith(parameter + " "):  # the module's texts start with the argument they refuse
                raise UsageError(f"{option} {value}: {text}") from None
        given = ", ".join(f"{option} {value}" for option, value in zip(names, point))
        raise UsageError(f"{given}: {text}") from None


def format_bytes(count: int) -> str:
    for unit, size in (("TiB", 1024**4), ("GiB", 1024**3), ("MiB", 1024**2), ("KiB", 1024)):
        if count >= size:
            return f"{count / size:.1f} {unit}"
    return f"{count} bytes"


@dataclass(frozen=True)
class Bound:
    """How large an exact chain may be: its bytes (the module's own memory bound) and its states."""

    memory_limit: int
    max_states: int

    @classmethod
    def of(cls, memory_limit: int | None, max_states: int) -> "Bound":
        """The bound of the options: `memory_limit` None is the module's default."""
        import Brevant_Odds

        return cls(Brevant_Odds.DEFAULT_MEMORY_LIMIT if memory_limit is None else memory_limit, max_states)

    def admits(self, size: ChainSize) -> bool:
        return size.bytes <= self.memory_limit and size.states <= self.max_states

    def fits(self, point: tuple) -> bool:
        """Whether the exact chain of `point` is within the bound (sized here, for a point met once)."""
        return self.admits(chain_size(point))

    def refusal(self, size: ChainSize, predicted: float, max_seconds: float, states_bound: bool,
                chain: str = "the exact chain") -> str | None:
        """Why `chain`, of `size` and predicted to solve in `predicted` s, is not solved; None when it is: past
        the memory bound, past the states bound where `states_bound` (the user gave one), or predicted to take
        longer than `max_seconds`."""
        if not self.admits(size) and (size.bytes > self.memory_limit or states_bound):
            return self.describe(size)
        if predicted > max_seconds:
            return (f"{chain} of {size.states:,} states is predicted to take {predicted:.3g} s, over the bound of "
                    f"{max_seconds:g} s (--max-seconds)")
        return None

    def describe(self, size: ChainSize) -> str:
        """Why a chain of this size is over the bound, in words."""
        if size.bytes > self.memory_limit:
            return (f"the exact chain would take {size.states:,} states ({format_bytes(size.bytes)}), over the "
                    f"memory bound of {format_bytes(self.memory_limit)} (--memory-limit)")
        return (f"the exact chain would take {size.states:,} states, over the bound of {self.max_states:,} states "
                "(--max-states)")


@dataclass(frozen=True)
class Settings:
    """What besides the four amounts decides a point's figure."""

    bound: Bound
    runs: int  # runs of an estimate
    seed: int  # the sweep's seed; every estimated point draws from a seed of its own derived from it


def point_seed(seed: int, point: tuple) -> int:
    """A seed for one point that depends only on the sweep's seed and the point, so a point redone on another
    worker or in a resumed sweep gives the same figure."""
    text = repr((seed, *point)).encode()
    return int.from_bytes(hashlib.blake2b(text, digest_size=8).digest(), "big") >> 1


def evaluate(point: tuple, settings: Settings, size: ChainSize) -> dict:
    """The figures of `point` (base_unit, initial_balance, goal, max_loss, and a table limit where it has one),
    whose chain takes `size`, as a row of plain values."""
    import Brevant_Odds

    if len(point) > len(AXES):
        return evaluate_at_table(point, settings, size)
    started = time.perf_counter()
    exact = settings.bound.admits(size)
    row = {"states": size.states, "chain_bytes": size.bytes}
    if exact:
        try:
            solution = Brevant_Odds.solve(*point, memory_limit=settings.bound.memory_limit)
        except Brevant_Odds.ChainTooLarge:
            exact = False
        else:
            row.update(method=EXACT, percentage=solution.percentage, low=None, high=None,
                       expected_spins=solution.expected_spins, expected_loss=solution.expected_loss,
                       below_start=solution.below_start_probability * 100)
    if not exact:
        guess = Brevant_Odds.estimate(*point, runs=settings.runs, seed=point_seed(settings.seed, point))
        row.update(method=ESTIMATE, percentage=guess.percentage, low=guess.low, high=guess.high,
                   expected_spins=None, expected_loss=None, below_start=None)
    row["seconds"] = time.perf_counter() - started
    return row


def evaluate_at_table(point: tuple, settings: Settings, size: ChainSize) -> dict:
    """The figures of a point at a table (its fifth item the limit): the percentage is the table's "Won"."""
    import Brevant_Odds

    started = time.perf_counter()
    amounts, limit = point[:4], point[4]
    exact = settings.bound.admits(size)
    row = {"states": size.states, "chain_bytes": size.bytes}
    if exact:
        try:
            odds = Brevant_Odds.table_odds(*amounts, limit, memory_limit=settings.bound.memory_limit)
        except Brevant_Odds.ChainTooLarge:
            exact = False
        else:
            start = round(amounts[1], 2)
            below = math.fsum(p for balance, p, _ in odds.distribution if balance < start)
            row.update(method=EXACT, percentage=odds.outcomes["Won"], low=None, high=None,
                       expected_spins=odds.expected_spins, expected_loss=odds.expected_loss, below_start=below * 100)
    if not exact:
        guess = Brevant_Odds.table_estimate(*amounts, limit, runs=settings.runs, seed=point_seed(settings.seed, point))
        low, high = guess.intervals["Won"]
        row.update(method=ESTIMATE, percentage=guess.outcomes["Won"], low=low, high=high,
                   expected_spins=None, expected_loss=None, below_start=None)
    row["seconds"] = time.perf_counter() - started
    return row


def exact_percentage(point: tuple, bound: Bound) -> float | None:
    """The exact figure of `point`, or None where its chain exceeds the bound (the inverse search stops there)."""
    import Brevant_Odds

    if not bound.fits(point):
        return None
    try:
        return Brevant_Odds.exact_goal_probability(*point, memory_limit=bound.memory_limit)
    except Brevant_Odds.ChainTooLarge:
        return None


def probe() -> str:
    """Run on every worker before a sweep: fails there, with the import error, if points cannot run."""
    import Brevant_Odds

    return Brevant_Odds.__file__
