"""One point of a sweep: its goal probability from the exact chain, or from a seeded estimate where the chain
would exceed its memory bound. Runs on Dask workers, so it takes and returns plain values only."""
from __future__ import annotations

import hashlib
import time
from dataclasses import dataclass

EXACT = "exact"
ESTIMATE = "estimate"


@dataclass(frozen=True)
class Settings:
    """What besides the four amounts decides a point's figure."""

    memory_limit: int
    runs: int  # runs of an estimate
    seed: int  # the sweep's seed; every estimated point draws from a seed of its own derived from it


def point_seed(seed: int, point: tuple) -> int:
    """A seed for one point that depends only on the sweep's seed and the point, so a point redone on another
    worker or in a resumed sweep gives the same figure."""
    text = repr((seed, *point)).encode()
    return int.from_bytes(hashlib.blake2b(text, digest_size=8).digest(), "big") >> 1


def fits(point: tuple, memory_limit: int) -> tuple[bool, int, int]:
    """Whether the exact chain of `point` fits the bound, with its (states, bytes)."""
    import Brevant_Odds

    states, size = Brevant_Odds.chain_size(*point)
    return size <= memory_limit, states, size


def evaluate(point: tuple, settings: Settings) -> dict:
    """The figures of `point` (base_unit, initial_balance, goal, max_loss) as a row of plain values."""
    import Brevant_Odds

    started = time.perf_counter()
    exact, states, size = fits(point, settings.memory_limit)
    row = {"states": states, "chain_bytes": size}
    if exact:
        try:
            solution = Brevant_Odds.solve(*point, memory_limit=settings.memory_limit)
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


def exact_percentage(point: tuple, memory_limit: int) -> float | None:
    """The exact figure of `point`, or None where its chain exceeds the bound (the inverse search stops there)."""
    import Brevant_Odds

    if not fits(point, memory_limit)[0]:
        return None
    try:
        return Brevant_Odds.exact_goal_probability(*point, memory_limit=memory_limit)
    except Brevant_Odds.ChainTooLarge:
        return None


def probe() -> str:
    """Run on every worker before a sweep: fails there, with the import error, if points cannot run."""
    import Brevant_Odds

    return Brevant_Odds.__file__
