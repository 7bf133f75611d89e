"""One point of a sweep: its goal probability from the exact chain, or from a seeded estimate where the chain
would exceed its bound. Runs on Dask workers, so it takes and returns plain values only."""
from __future__ import annotations

import hashlib
import time
from dataclasses import dataclass

EXACT = "exact"
ESTIMATE = "estimate"


# The chain's memory grows slowly (tens of MiB for a billion states), its solve time does not: this many
# states take a few minutes on one core here.
DEFAULT_MAX_STATES = 20_000_000


@dataclass(frozen=True)
class Bound:
    """How large an exact chain may be: its bytes (the module's own memory bound) and its states."""

    memory_limit: int
    max_states: int

    def admits(self, point: tuple) -> tuple[bool, int, int]:
        """Whether the exact chain of `point` is within the bound, with its (states, bytes)."""
        import Brevant_Odds

        states, size = Brevant_Odds.chain_size(*point)
        return size <= self.memory_limit and states <= self.max_states, states, size

    def describe(self, states: int, size: int) -> str:
        """Why a chain of this size is over the bound, in words."""
        from .options import format_bytes

        if size > self.memory_limit:
            return (f"the exact chain would take {states:,} states ({format_bytes(size)}), over the memory bound "
                    f"of {format_bytes(self.memory_limit)} (--memory-limit)")
        return (f"the exact chain would take {states:,} states, over the bound of {self.max_states:,} states "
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


def evaluate(point: tuple, settings: Settings) -> dict:
    """The figures of `point` (base_unit, initial_balance, goal, max_loss) as a row of plain values."""
    import Brevant_Odds

    started = time.perf_counter()
    exact, states, size = settings.bound.admits(point)
    row = {"states": states, "chain_bytes": size}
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


def exact_percentage(point: tuple, bound: Bound) -> float | None:
    """The exact figure of `point`, or None where its chain exceeds the bound (the inverse search stops there)."""
    import Brevant_Odds

    if not bound.admits(point)[0]:
        return None
    try:
        return Brevant_Odds.exact_goal_probability(*point, memory_limit=bound.memory_limit)
    except Brevant_Odds.ChainTooLarge:
        return None


def probe() -> str:
    """Run on every worker before a sweep: fails there, with the import error, if points cannot run."""
    import Brevant_Odds

    return Brevant_Odds.__file__
