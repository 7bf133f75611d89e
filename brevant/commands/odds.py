"""`brevant odds`: the exact goal probability of one run and its statistics beside the strategy's own
1000-run estimate and a large native estimate; with chips, the best base unit by either. It parses, plans and
checks everything before any work, lets the engine build the report (brevant.engine.report) and shows it. With
--table-limit, also the odds at tables with those limits: the four outcomes, the spins and the time there."""
from __future__ import annotations

import argparse
import json
import random
import sys

from brevant import argtypes
from brevant.engine import report
from brevant.errors import UsageError

DESCRIPTION = """\
The odds of one Brevant run reaching its goal before its loss limit stops it: the exact probability from
the run's Markov chain (with the run's expected length, final balance and loss), beside the 1000-run estimate
of Brevant_Percentage and a large native estimate, each with its 95 % interval. With --chips, the best base
unit among those chip values by the exact odds and by Brevant_Optimal_Base_Unit's estimates. With --table-limit,
the odds of one Brevant_Strategy run at a table with that limit (or each of several), which stops the run once a sixth of the stake
is over it: the chance of each outcome ("Won", "Lost", "Table Limit", "Tied"), the expected spins bet and spins
of the table (with the scan's waits) and the expected time at the table."""

EPILOG = """\
exit status: 0 the figures are shown (and the plot written); 1 a computation failed, or the plot could not be
written (the figures are shown all the same); 2 bad options or amounts, or a plot file that cannot be written
(checked before anything is computed); 130 interrupted."""

NAMES = ("BASE_UNIT", "BALANCE", "GOAL", "MAX_LOSS", "--chips")  # the amounts as the usage names them


def register(subparsers) -> argparse.ArgumentParser:
    parser = subparsers.add_parser("odds", help="exact and estimated goal probability of one run", allow_abbrev=False,
                                   description=DESCRIPTION, epilog=EPILOG,
                                   formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("base_unit", type=argtypes.base_unit, metavar="BASE_UNIT", help="the unit stake")
    parser.add_argument("balance", type=argtypes.money, metavar="BALANCE", help="the balance at the start")
    parser.add_argument("goal", type=argtypes.money, metavar="GOAL", help="the profit sought")
    parser.add_argument("max_loss", type=argtypes.money, metavar="MAX_LOSS", help="the loss limit, at most the balance")
    parser.add_argument("--chips", type=argtypes.base_unit, nargs="+", metavar="CHIP",
                        help="chip values a table offers, in its order: also find the best base unit among them "
                             "(the first of equal best wins)")
    argtypes.add_figure_options(parser, runs_help="runs of the native estimate",
                                seed_help="seed of the estimates, to replay them (default: a fresh seed, printed)",
                                memory_help="past it the exact figures are left out and the estimates stand alone")
    parser.add_argument("--max-seconds", type=argtypes.seconds_or_zero, default=report.DEFAULT_MAX_SECONDS,
                        metavar="SECONDS",
                        help="past this predicted solve time the exact figures are left out and the estimates "
                             f"stand alone (default {report.DEFAULT_MAX_SECONDS:g}); the states bound then applies "
                             "only where --max-states is given")
    argtypes.add_table_options(parser, limit_help="also the odds at a table with this limit (its street maximum, "
                                                  "the live run's table limit), exact or estimated like the goal "
                                                  "probability; several limits side by side")
    parser.add_argument("--json", action="store_true", help="print the figures as one JSON object")
    parser.add_argument("--plot", type=argtypes.png_file, metavar="FILE.png",
                        help="draw the exact distribution of the final balance into a PNG file")
    parser.set_defaults(func=main)
    return parser


def main(args) -> None:
    from brevant import outputs
    from brevant.engine.points import DEFAULT_MAX_STATES, Bound

    if args.max_loss > args.balance:
        raise UsageError(f"the loss limit {args.max_loss} exceeds the balance {args.balance}")
    seed = random.SystemRandom().getrandbits(63) if args.seed is None else args.seed
    point = (args.base_unit, args.balance, args.goal, args.max_loss)
    bound = Bound.of(args.memory_limit, args.max_states)
    tables = argtypes.tables_of(args)
    plan = report.plan(point, args.chips, bound, args.runs, seed, NAMES, max_seconds=args.max_seconds,
                       states_bound=args.max_states != DEFAULT_MAX_STATES, tables=tables)
    if args.plot:
        if not plan.exact:
            raise UsageError(f"--plot draws the exact distribution, but {plan.over}; raise the bound or leave out "
                             "--plot")
        outputs.check_file(args.plot, "--plot")

    from brevant.console import console

    if args.json:
        odds = report.build(plan)
    else:
        with console.status("Computing the odds ...") as status:
            odds = report.build(plan, status.update)
    writes = outputs.Writes()
    if args.plot and odds.solution is None:
        writes.failed.append(f"{args.plot} ({odds.report['chain']['over']})")  # found only while solving
    elif args.plot:
        from brevant.render import plots

        if writes.write(args.plot, plots.png(plots.distribution(odds.solution))):
            odds.report["plot"] = str(args.plot)
    if args.json:
        sys.stdout.write(json.dumps(odds.report, indent=2) + "\n")
    else:
        from brevant.render.tables import show_odds

        show_odds(console, odds.report)
        if "plot" in odds.report:
            console.print(f"Final-balance distribution drawn in {args.plot}", soft_wrap=True)
    writes.finish("the figures are shown above" if not args.json else "the figures are printed above")
