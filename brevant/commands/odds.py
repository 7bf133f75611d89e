"""`brevant odds`: the exact goal probability of one run and its statistics beside the strategy's own
1000-run estimate and a large native estimate; with chips, the best base unit by either."""
from __future__ import annotations

import argparse
import contextlib
import io
import json
import math
import random
import sys
import tempfile
import time
from pathlib import Path

from brevant import exitcodes
from brevant.amounts import positive_amount
from brevant.sweeping.options import add_figure_options

# The virtual table that Brevant_Optimal_Base_Unit asks for its chips.
CASINO, TABLE, CURRENCY, USERNAME = "Virtual Casino", "odds", "USD", "brevant"

PERCENTAGE_RUNS = 1000  # what Brevant_Percentage always plays
DEFAULT_MAX_SECONDS = 120.0  # the longest exact solve chosen by default, by its predicted time
Z95 = 1.959963984540054  # the 97.5th percentile of the normal distribution

DESCRIPTION = """\
The odds of one Brevant run reaching its goal before its loss limit stops it: the exact probability from
the run's Markov chain (with the run's expected length, final balance and loss), beside the 1000-run estimate
of Brevant_Percentage and a large native estimate, each with its 95 % interval. With --chips, the best base
unit among those chip values by the exact odds and by Brevant_Optimal_Base_Unit's estimates."""

_parser: argparse.ArgumentParser | None = None


def register(subparsers) -> argparse.ArgumentParser:
    global _parser
    parser = subparsers.add_parser("odds", help="exact and estimated goal probability of one run",
                                   description=DESCRIPTION, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("base_unit", type=positive_amount, metavar="BASE_UNIT", help="the unit stake")
    parser.add_argument("balance", type=positive_amount, metavar="BALANCE", help="the balance at the start")
    parser.add_argument("goal", type=positive_amount, metavar="GOAL", help="the profit sought")
    parser.add_argument("max_loss", type=positive_amount, metavar="MAX_LOSS",
                        help="the loss limit, at most the balance")
    parser.add_argument("--chips", type=positive_amount, nargs="+", metavar="CHIP",
                        help="chip values a table offers, in its order: also find the best base unit among them "
                             "(the first of equal best wins)")
    add_figure_options(parser, runs_help="runs of the native estimate",
                       seed_help="seed of the estimates, to replay them (default: a fresh seed, printed)",
                       memory_help="past it the exact figures are left out and the estimates stand alone")
    parser.add_argument("--max-seconds", type=float, default=DEFAULT_MAX_SECONDS, metavar="S",
                        help="past this predicted solve time the exact figures are left out and the estimates "
                             f"stand alone (default {DEFAULT_MAX_SECONDS:g}); the states bound then applies only "
                             "where --max-states is given")
    parser.add_argument("--json", action="store_true", help="print the figures as one JSON object")
    parser.add_argument("--plot", type=Path, metavar="FILE.png",
                        help="draw the exact distribution of the final balance into a PNG file")
    parser.set_defaults(func=main)
    _parser = parser
    return parser


def wilson_interval(successes: int, runs: int) -> tuple[float, float]:
    """The 95 % Wilson score interval of a success share, in percent."""
    share = successes / runs
    centre = share + Z95 * Z95 / (2 * runs)
    spread = Z95 * math.sqrt(share * (1 - share) / runs + Z95 * Z95 / (4 * runs * runs))
    scale = 1 + Z95 * Z95 / runs
    # Clamped: at no success (or all) the rounding of the two sums can step a hair outside 0..100.
    return max(0.0, 100 * (centre - spread) / scale), min(100.0, 100 * (centre + spread) / scale)


def _refuse(message: str) -> int:
    _parser.error(message)  # exits with status 2, argparse's way
    return exitcodes.USAGE


def _check(args, odds) -> str | None:
    """What is wrong with the amounts together, or None. Each amount alone was checked while parsing."""
    if args.max_loss > args.balance:
        return f"the loss limit {args.max_loss} exceeds the balance {args.balance}"
    for name, unit in [("BASE_UNIT", args.base_unit), *(("--chips", chip) for chip in args.chips or ())]:
        try:
            odds.chain_size(unit, args.balance, args.goal, args.max_loss)
        except ValueError as error:
            return f"{name} {unit}: {error}"
    return None


def _timed(function, *arguments, **keywords):
    started = time.perf_counter()
    result = function(*arguments, **keywords)
    return result, time.perf_counter() - started


def _chip_figures(odds, args, bound, step):
    """Every chip's figure: exact where its chain is within the bound, an estimate (marked) where not."""
    eligible = [_eligible(chip, args) for chip in args.chips]
    within = [not ok or bound.admits((chip, args.balance, args.goal, args.max_loss))[0]
              for chip, ok in zip(args.chips, eligible)]
    if all(within):
        step(f"Solving the exact chains of {sum(eligible)} eligible chips ...")
        best = odds.best_base_unit(args.chips, args.balance, args.goal, args.max_loss,
                                   memory_limit=bound.memory_limit)
        return [{"chip": chip, "percentage": percentage, "method": "exact", "eligible": ok}
                for (chip, percentage), ok in zip(best.figures, eligible)]
    figures = []
    for chip, ok, exact in zip(args.chips, eligible, within):
        entry = {"chip": chip, "eligible": ok, "method": "exact", "percentage": 0.0}
        point = (chip, args.balance, args.goal, args.max_loss)
        if ok and exact:
            step(f"Solving the exact chain of chip {chip} ...")
            entry["percentage"] = odds.exact_goal_probability(*point, memory_limit=bound.memory_limit)
        elif ok:
            step(f"Estimating chip {chip} ({args.runs:,} runs) ...")
            guess = odds.estimate(*point, runs=args.runs, seed=args.seed)
            entry.update(method="estimate", percentage=guess.percentage, low=guess.low, high=guess.high)
        figures.append(entry)
    return figures


def _admitted(odds, args, bound, point):
    """Whether the exact chain of `point` is solved: within the memory bound, within --max-states where that is
    given, and predicted to take at most --max-seconds. With (states, bytes, predicted seconds, why not)."""
    from brevant.sweeping.points import DEFAULT_MAX_STATES

    within, states, size = bound.admits(point)
    predicted = odds.solve_time(*point)
    fits = size <= bound.memory_limit
    if not within and (not fits or args.max_states != DEFAULT_MAX_STATES):
        return False, states, size, predicted, bound.describe(states, size)
    if predicted > args.max_seconds:
        return False, states, size, predicted, (
            f"the exact chain of {states:,} states is predicted to take {predicted:.3g} s, over the bound of "
            f"{args.max_seconds:g} s (--max-seconds)")
    return True, states, size, predicted, None


def _eligible(chip, args) -> bool:
    return chip <= args.goal and chip <= args.balance and chip <= args.max_loss


def compute(args, bound, step):
    """The figures as a plain report, and the exact solution (None where its chain exceeds the bound).
    `step(text)` hears what is being computed."""
    import Brevant_Odds as odds

    point = (args.base_unit, args.balance, args.goal, args.max_loss)
    within, states, size, predicted, over = _admitted(odds, args, bound, point)
    report = {"base_unit": args.base_unit, "initial_balance": args.balance, "goal": args.goal,
              "max_loss": args.max_loss, "seed": args.seed,
              "bound": {"memory_limit": bound.memory_limit, "max_states": bound.max_states},
              "chain": {"states": states, "bytes": size, "fits": within, "predicted_seconds": predicted,
                        "over": over}}
    solution = None
    if within:
        step(f"Solving the exact chain ({states:,} states, predicted {predicted:.3g} s) ...")

        def progress(done, groups, seconds):
            left = seconds * (groups - done) / done if done else predicted - seconds
            step(f"Solving the exact chain: {done:,} of {groups:,} groups, about {max(left, 0):.0f} s left ...")

        try:
            solution, seconds = _timed(odds.solve, *point, memory_limit=bound.memory_limit, progress=progress)
        except odds.ChainTooLarge as error:
            report["chain"].update(states=error.states, bytes=error.bytes, fits=False,
                                   over=bound.describe(error.states, error.bytes))
    report["exact"] = None if solution is None else {
        "percentage": solution.percentage, "goal_probability": solution.goal_probability,
        "below_start_probability": solution.below_start_probability,
        "expected_spins": solution.expected_spins, "expected_final_balance": solution.expected_final_balance,
        "expected_loss": solution.expected_loss, "highest_level": solution.highest_level,
        "states": solution.states, "seconds": seconds,
        "distribution": [list(pair) for pair in solution.distribution]}

    from brevant.host import import_brevant

    brevant = import_brevant()
    step(f"Brevant_Percentage: {PERCENTAGE_RUNS:,} runs ...")
    random.seed(args.seed)
    percentage, seconds = _timed(brevant.Brevant_Percentage, *point, USERNAME, True)
    successes = round(percentage * PERCENTAGE_RUNS / 100)
    low, high = wilson_interval(successes, PERCENTAGE_RUNS)
    report["brevant_percentage"] = {"percentage": percentage, "runs": PERCENTAGE_RUNS, "low": low, "high": high,
                                    "seconds": seconds}

    step(f"Native estimate: {args.runs:,} runs ...")
    guess, seconds = _timed(odds.estimate, *point, runs=args.runs, seed=args.seed)
    report["estimate"] = {"percentage": guess.percentage, "low": guess.low, "high": guess.high,
                          "standard_error": guess.standard_error, "successes": guess.successes,
                          "runs": guess.runs, "seed": guess.seed, "threads": guess.threads, "seconds": seconds}

    if args.chips:
        figures = _chip_figures(odds, args, bound, step)
        top = max(entry["percentage"] for entry in figures)
        best = next(entry for entry in figures if entry["percentage"] == top)
        import Tablehand

        step(f"Brevant_Optimal_Base_Unit: {PERCENTAGE_RUNS:,} runs per eligible chip ...")
        with tempfile.TemporaryDirectory(prefix="brevant-odds-") as folder:
            Tablehand.configure(chips={CURRENCY: tuple(args.chips)}, data_dir=folder)
            # It announces itself on standard output; the report says what it found instead.
            with contextlib.redirect_stdout(io.StringIO()):
                (chip, chip_percentage), seconds = _timed(
                    brevant.Brevant_Optimal_Base_Unit, CASINO, TABLE, CURRENCY, args.balance, args.goal,
                    args.max_loss, USERNAME)
        picked = next(entry for entry in figures if entry["chip"] == chip)
        report["chips"] = {
            "figures": figures,
            "best_exact": {"base_unit": best["chip"], "percentage": best["percentage"], "method": best["method"]},
            "best_estimate": {"base_unit": chip, "percentage": chip_percentage, "runs": PERCENTAGE_RUNS,
                              "exact_percentage": picked["percentage"] if picked["method"] == "exact" else None,
                              "seconds": seconds}}
    return report, solution


def main(args) -> int:
    import Brevant_Odds as odds

    from brevant.sweeping.points import Bound

    problem = _check(args, odds)
    if problem:
        return _refuse(problem)
    bound = Bound(args.memory_limit or odds.DEFAULT_MEMORY_LIMIT, args.max_states)
    within, _, _, _, over = _admitted(odds, args, bound, (args.base_unit, args.balance, args.goal, args.max_loss))
    if args.plot and not within:
        return _refuse(f"--plot draws the exact distribution, but {over}; raise the bound or leave out --plot")
    if args.seed is None:
        args.seed = random.SystemRandom().getrandbits(63)

    from brevant.console import console

    if args.json:
        report, solution = compute(args, bound, lambda text: None)
    else:
        with console.status("Computing the odds ...") as status:
            report, solution = compute(args, bound, status.update)
    if args.plot:
        from brevant.sweeping.plots import distribution

        distribution(solution, args.plot)
        report["plot"] = str(args.plot)
    if args.json:
        sys.stdout.write(json.dumps(report, indent=2) + "\n")
    else:
        from brevant.sweeping.tables import show_odds

        show_odds(console, report)
    return exitcodes.OK
