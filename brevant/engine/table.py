"""The odds of one run at a real table: its limit, its scan and how long its spins take. Planned first (the chain
at that limit sized, its solve chosen by its predicted time), then computed: exactly by Brevant_Odds.table_odds,
or by table_estimate where the chain is past the bound, as the plain values that --json prints."""
from __future__ import annotations

import time
from dataclasses import dataclass, replace

from .points import Bound, ChainSize, format_bytes

OUTCOMES = ("Won", "Lost", "Table Limit", "Tied")
# A round of a live dealer table, betting window and spin, when the player does not say.
DEFAULT_SPIN_SECONDS = 45.0
EXACT = "exact"
ESTIMATE = "estimate"


@dataclass(frozen=True)
class Table:
    """The table a run is played at: its limit (a sixth of the stake must be within it), the scan before each bet
    (results in a row outside the strategy's numbers, 0 for none) at its casino (None: any but "Stake_us") and
    the seconds one spin of the table takes."""

    limit: float
    scan_length: int = 0
    casino: str | None = None
    spin_seconds: float = DEFAULT_SPIN_SECONDS


@dataclass(frozen=True)
class TablePlan:
    table: Table
    size: ChainSize
    predicted_seconds: float
    over: str | None  # why the exact chain is not solved; None when it is

    @property
    def exact(self) -> bool:
        return self.over is None


def plan(point: tuple, table: Table, bound: Bound, max_seconds: float, states_bound: bool = True) -> TablePlan:
    """Sizes the chain of `point` at `table` (the amounts already checked) and decides whether it is solved: within
    the memory bound, within the states bound where `states_bound`, and predicted to take at most `max_seconds`."""
    import Brevant_Odds

    size = ChainSize(*Brevant_Odds.chain_size(*point, table_limit=table.limit))
    predicted = Brevant_Odds.solve_time(*point, table_limit=table.limit)
    over = bound.refusal(size, predicted, max_seconds, states_bound, chain="the exact chain at the table")
    return TablePlan(table, size, predicted, over)


def figures(point: tuple, planned: TablePlan, bound: Bound, runs: int, seed: int, step=lambda text: None) -> dict:
    """The odds at the table: exact where planned so (and where the chain, once explored, fits after all), else
    a seeded estimate of `runs` runs with each outcome's 95 % interval."""
    import Brevant_Odds as odds

    table = planned.table
    keywords = {"scan_length": table.scan_length, "casino": table.casino}
    report = {"table_limit": table.limit, "scan_length": table.scan_length, "casino": table.casino,
              "spin_seconds": table.spin_seconds, "states": planned.size.states,
              "predicted_seconds": planned.predicted_seconds, "over": planned.over}
    if planned.exact:
        step(f"Solving the exact chain at the table ({planned.size.states:,} states, predicted "
             f"{planned.predicted_seconds:.3g} s) ...")
        started = time.perf_counter()
        try:
            exact = odds.table_odds(*point, table.limit, memory_limit=bound.memory_limit, **keywords)
        except odds.ChainTooLarge as error:
            report["over"] = bound.describe(ChainSize(error.states, error.bytes))
        else:
            report.update(method=EXACT, outcomes=dict(exact.outcomes), expected_spins=exact.expected_spins,
                          expected_table_spins=exact.expected_table_spins,
                          expected_final_balance=exact.expected_final_balance,
                          expected_loss=exact.expected_loss, seconds=time.perf_counter() - started)
    if "method" not in report:
        step(f"Estimating the odds at the table ({runs:,} runs) ...")
        started = time.perf_counter()
        guess = odds.table_estimate(*point, table.limit, runs=runs, seed=seed, **keywords)
        report.update(method=ESTIMATE, outcomes=dict(guess.outcomes),
                      intervals={outcome: list(guess.intervals[outcome]) for outcome in OUTCOMES},
                      expected_spins=guess.expected_spins, expected_table_spins=guess.expected_table_spins,
                      table_spins_standard_error=guess.table_spins_standard_error, runs=guess.runs,
                      seed=guess.seed, seconds=time.perf_counter() - started)
    report["expected_seconds"] = report["expected_table_spins"] * table.spin_seconds
    return report


# Before a live run: the exact odds when their solve is predicted this quick, else an estimate of this many runs.
QUICK_SECONDS = 5.0
QUICK_RUNS = 200_000


def quick(point: tuple, table: Table, seed: int, *, max_seconds: float = QUICK_SECONDS,
          runs: int = QUICK_RUNS) -> dict:
    """The odds of one run at `table` within a quick bound, as `figures` gives them: exact when the chain at that
    limit is predicted to take at most `max_seconds` within the default memory bound, else a seeded estimate;
    where the odds module takes neither, {"method": None, "why": its reason}."""
    from .points import DEFAULT_MAX_STATES

    bound = Bound.of(None, DEFAULT_MAX_STATES)
    try:
        planned = plan(point, table, bound, max_seconds, states_bound=False)
        if not planned.exact:
            # No option of the run's command sets this bound: say what it is instead.
            size = planned.size
            planned = replace(planned, over=(
                f"the exact chain at the table ({size.states:,} states, {format_bytes(size.bytes)}) is predicted to "
                f"take {planned.predicted_seconds:.3g} s, past the quick bound before a run ({max_seconds:g} s, "
                f"{format_bytes(bound.memory_limit)})"))
        return figures(point, planned, bound, runs, seed)
    except ValueError as refused:  # amounts or a scan the odds module does not take on
        return {"table_limit": table.limit, "scan_length": table.scan_length, "casino": table.casino,
                "spin_seconds": table.spin_seconds, "method": None, "why": str(refused)}
