"""The report of `brevant odds`: one run's exact figures from its chain, the strategy's own 1000-run estimate
(Brevant_Percentage, with the odds module's Wilson interval), a large native estimate, and with chips the best
base unit by the exact odds and by Brevant_Optimal_Base_Unit; at a table, the odds there (brevant.engine.table).
Planned first (every chain sized once, and the exact
solve chosen by its predicted time, before anything is computed), then built once, as the plain values that --json prints, beside the exact solution that
the plot draws."""
from __future__ import annotations

import contextlib
import io
import random
import tempfile
import time
from dataclasses import dataclass

from . import table as at_table
from .points import Bound, ChainSize, sized

# The virtual table that Brevant_Optimal_Base_Unit asks for its chips.
CASINO, TABLE, CURRENCY, USERNAME = "Virtual Casino", "odds", "USD", "brevant"

PERCENTAGE_RUNS = 1000  # what Brevant_Percentage always plays
DEFAULT_MAX_SECONDS = 120.0  # the longest exact solve chosen by default, by its predicted time


@dataclass(frozen=True)
class Chip:
    value: object
    eligible: bool  # Brevant_Optimal_Base_Unit's rule: at most the goal, the balance and the loss limit
    size: ChainSize
    exact: bool  # eligible, and its chain within the bound


@dataclass(frozen=True)
class Plan:
    """What `build` will compute: the point, its chain's size, its predicted solve time and whether it is
    solved (and why not), the chips."""

    point: tuple  # base unit, balance, goal, loss limit
    size: ChainSize
    predicted_seconds: float
    over: str | None  # why the exact chain is not solved; None when it is
    bound: Bound
    runs: int
    seed: int
    chips: tuple[Chip, ...]
    tables: tuple[at_table.TablePlan, ...] = ()  # the odds at these tables too

    @property
    def exact(self) -> bool:
        return self.over is None


def plan(point: tuple, chips, bound: Bound, runs: int, seed: int, names, *, max_seconds: float = DEFAULT_MAX_SECONDS,
         states_bound: bool = True, tables: tuple = ()) -> Plan:
    """Sizes the point's chain and every chip's; refuses (UsageError, told with `names`: the options of the
    base unit, the balance, the goal, the loss limit and the chips) amounts the odds module does not take.
    The point's chain is solved when it is within the memory bound, within the states bound where
    `states_bound` (the user gave one), and predicted to take at most `max_seconds`; so is its chain at each of `tables`."""
    import Brevant_Odds

    _, balance, goal, max_loss = point
    size = sized(point, names[:4])
    predicted = Brevant_Odds.solve_time(*point)
    over = bound.refusal(size, predicted, max_seconds, states_bound)
    planned = []
    for chip in chips or ():
        chip_size = sized((chip, balance, goal, max_loss), (names[4], *names[1:4]))
        eligible = chip <= goal and chip <= balance and chip <= max_loss
        planned.append(Chip(chip, eligible, chip_size, eligible and bound.admits(chip_size)))
    table_plans = tuple(at_table.plan(point, table, bound, max_seconds, states_bound) for table in tables)
    return Plan(tuple(point), size, predicted, over, bound, runs, seed, tuple(planned), table_plans)


@dataclass
class Odds:
    report: dict  # the figures as plain values
    solution: object  # the exact Solution, None where the chain is past the bound


def _timed(function, *arguments, **keywords):
    started = time.perf_counter()
    result = function(*arguments, **keywords)
    return result, time.perf_counter() - started


def build(plan: Plan, step=lambda text: None) -> Odds:
    """Computes the report. `step(text)` hears what is being computed."""
    import Brevant_Odds as odds

    from brevant.host import import_brevant

    bound, point = plan.bound, plan.point
    report = {"base_unit": point[0], "initial_balance": point[1], "goal": point[2], "max_loss": point[3],
              "seed": plan.seed, "bound": {"memory_limit": bound.memory_limit, "max_states": bound.max_states},
              "chain": {"states": plan.size.states, "bytes": plan.size.bytes, "fits": plan.exact,
                        "predicted_seconds": plan.predicted_seconds, "over": plan.over}}
    solution = None
    if plan.exact:
        predicted = plan.predicted_seconds
        step(f"Solving the exact chain ({plan.size.states:,} states, predicted {predicted:.3g} s) ...")

        def progress(done, groups, seconds):
            left = seconds * (groups - done) / done if done else predicted - seconds
            step(f"Solving the exact chain: {done:,} of {groups:,} groups, about {max(left, 0):.0f} s left ...")

        try:
            solution, seconds = _timed(odds.solve, *point, memory_limit=bound.memory_limit, progress=progress)
        except odds.ChainTooLarge as error:
            size = ChainSize(error.states, error.bytes)
            report["chain"].update(states=size.states, bytes=size.bytes, fits=False, over=bound.describe(size))
    report["exact"] = None if solution is None else {
        "percentage": solution.percentage, "goal_probability": solution.goal_probability,
        "below_start_probability": solution.below_start_probability,
        "expected_spins": solution.expected_spins, "expected_final_balance": solution.expected_final_balance,
        "expected_loss": solution.expected_loss, "highest_level": solution.highest_level,
        "states": solution.states, "seconds": seconds,
        "distribution": [list(pair) for pair in solution.distribution]}

    brevant = import_brevant()
    step(f"Brevant_Percentage: {PERCENTAGE_RUNS:,} runs ...")
    random.seed(plan.seed)  # the strategy's estimate draws from the shared generator: the seed replays it
    percentage, seconds = _timed(brevant.Brevant_Percentage, *point, USERNAME, True)
    low, high = odds.wilson_interval(round(percentage * PERCENTAGE_RUNS / 100), PERCENTAGE_RUNS)
    report["brevant_percentage"] = {"percentage": percentage, "runs": PERCENTAGE_RUNS, "low": low, "high": high,
                                    "seconds": seconds}

    step(f"Native estimate: {plan.runs:,} runs ...")
    guess, seconds = _timed(odds.estimate, *point, runs=plan.runs, seed=plan.seed)
    report["estimate"] = {"percentage": guess.percentage, "low": guess.low, "high": guess.high,
                          "standard_error": guess.standard_error, "successes": guess.successes,
                          "runs": guess.runs, "seed": guess.seed, "threads": guess.threads, "seconds": seconds}
    if plan.tables:
        report["tables"] = [at_table.figures(point, table, bound, plan.runs, plan.seed, step) for table in plan.tables]
    if plan.chips:
        report["chips"] = _chips(plan, brevant, step)
    return Odds(report, solution)


def _chip_figures(plan: Plan, step) -> list[dict]:
    """Every chip's figure: exact where its chain is within the bound, an estimate (marked) where not."""
    import Brevant_Odds as odds

    _, balance, goal, max_loss = plan.point
    values = [chip.value for chip in plan.chips]
    if all(chip.exact or not chip.eligible for chip in plan.chips):
        step(f"Solving the exact chains of {sum(chip.eligible for chip in plan.chips)} eligible chips ...")
        best = odds.best_base_unit(values, balance, goal, max_loss, memory_limit=plan.bound.memory_limit)
        return [{"chip": value, "percentage": percentage, "method": "exact", "eligible": chip.eligible}
                for (value, percentage), chip in zip(best.figures, plan.chips)]
    figures = []
    for chip in plan.chips:
        entry = {"chip": chip.value, "eligible": chip.eligible, "method": "exact", "percentage": 0.0}
        point = (chip.value, balance, goal, max_loss)
        if chip.exact:
            step(f"Solving the exact chain of chip {chip.value} ...")
            entry["percentage"] = odds.exact_goal_probability(*point, memory_limit=plan.bound.memory_limit)
        elif chip.eligible:
            step(f"Estimating chip {chip.value} ({plan.runs:,} runs) ...")
            guess = odds.estimate(*point, runs=plan.runs, seed=plan.seed)
            entry.update(method="estimate", percentage=guess.percentage, low=guess.low, high=guess.high)
        figures.append(entry)
    return figures


def _chips(plan: Plan, brevant, step) -> dict:
    figures = _chip_figures(plan, step)
    top = max(entry["percentage"] for entry in figures)
    best = next(entry for entry in figures if entry["percentage"] == top)
    _, balance, goal, max_loss = plan.point
    import Tablehand

    step(f"Brevant_Optimal_Base_Unit: {PERCENTAGE_RUNS:,} runs per eligible chip ...")
    with tempfile.TemporaryDirectory(prefix="brevant-odds-") as folder:
        Tablehand.configure(chips={CURRENCY: tuple(chip.value for chip in plan.chips)}, data_dir=folder)
        # It announces itself on standard output; the report says what it found instead.
        with contextlib.redirect_stdout(io.StringIO()):
            (chip, chip_percentage), seconds = _timed(brevant.Brevant_Optimal_Base_Unit, CASINO, TABLE, CURRENCY,
                                                      balance, goal, max_loss, USERNAME)
    picked = next(entry for entry in figures if entry["chip"] == chip)
    return {"figures": figures,
            "best_exact": {"base_unit": best["chip"], "percentage": best["percentage"], "method": best["method"]},
            "best_estimate": {"base_unit": chip, "percentage": chip_percentage, "runs": PERCENTAGE_RUNS,
                              "exact_percentage": picked["percentage"] if picked["method"] == "exact" else None,
                              "seconds": seconds}}
