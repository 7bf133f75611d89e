"""`brevant sweep`: the goal probability over a grid of base units, balances, goals and loss limits, run on
Dask distributed, written to CSV as it goes (a rerun resumes), drawn as a heatmap and line plots; and the
inverse question, the smallest loss limit or balance that reaches a target probability. It parses and checks
the options, lets the engine's Sweep (brevant.engine.sweep) compute and store, and shows what it finds."""
from __future__ import annotations

import argparse
import json
import sys
from pathlib import Path

from brevant import argtypes
from brevant.engine.grid import AXES, LABELS, OPTIONS, PLURALS, TABLE_AXIS, TABLE_AXES
from brevant.errors import Failed, UsageError

# Up to this many points the summary lists them all; past it, the best ones.
LISTED_POINTS = 30
BEST_POINTS = 10

AXIS_NAMES = {"base-unit": "base_unit", "balance": "initial_balance", "goal": "goal", "max-loss": "max_loss",
              "table-limit": TABLE_AXIS}

DESCRIPTION = f"""\
The goal probability of a Brevant run over a grid of amounts: every combination of the given base units,
balances, goals and loss limits (points whose loss limit exceeds their balance are skipped). Each point is
solved exactly, or estimated where its chain would exceed the memory bound (marked ~). Points run on Dask
distributed: a local cluster of one worker process per core, or the workers of --scheduler. Results go to
OUT/points.csv as they finish; rerunning the same command resumes an interrupted sweep. The summary lists every
point of a grid up to {LISTED_POINTS}, else the {BEST_POINTS} best. Plots: OUT/heatmap.png (when two axes vary)
and OUT/lines.png.

With --target, also the smallest loss limit (at each balance) or balance (risking all of it) whose exact
probability reaches the target, found by a search over whole cents (OUT/inverse.csv, OUT/inverse.png).

With --table-limit, a fifth axis: every point is played at a table with each of those limits (a sixth of the
stake must be within it), and its figure is the chance that a Brevant_Strategy run there ends "Won".

Amounts are given as lists and ranges: --goal 50 100 200 --max-loss 100:1000:100."""

EPILOG = """\
exit status: 0 done; 1 the cluster could not be reached or a point failed, or a file of the folder could not
be written (every finished point is kept: run the same command again to resume); 2 bad options, or a folder
that cannot be used (another grid, another sweep at work, unreadable files); 130 interrupted."""

AMOUNT_TYPES = {"base_unit": argtypes.base_unit, "initial_balance": argtypes.money, "goal": argtypes.money,
                "max_loss": argtypes.money, TABLE_AXIS: argtypes.positive_amount}


def register(subparsers) -> argparse.ArgumentParser:
    parser = subparsers.add_parser("sweep", help="goal probability over a grid of amounts, on Dask", allow_abbrev=False,
                                   description=DESCRIPTION, epilog=EPILOG,
                                   formatter_class=argparse.RawDescriptionHelpFormatter)
    grid = parser.add_argument_group("the grid (values or START:STOP:STEP ranges)")
    for name in AXES:
        grid.add_argument(OPTIONS[name], dest=name, type=argtypes.amount_values(AMOUNT_TYPES[name]), nargs="+",
                          action="extend", metavar="AMOUNT", help=f"{LABELS[name]} values")
    grid.add_argument(OPTIONS[TABLE_AXIS], dest=TABLE_AXIS, type=argtypes.amount_values(AMOUNT_TYPES[TABLE_AXIS]),
                      nargs="+", action="extend", metavar="AMOUNT",
                      help="table limit values: the figure of each point becomes the percentage \"Won\" of a run "
                           "at a table with that limit")
    search = parser.add_argument_group("the inverse search")
    search.add_argument("--target", type=argtypes.target_percentage, metavar="PERCENT",
                        help="the goal probability to reach, in percent")
    search.add_argument("--solve-for", choices=("max-loss", "balance"), default="max-loss",
                        help="what to search: the loss limit at each balance, or the balance with all of it as "
                             "the loss limit (default: %(default)s)")
    files = parser.add_argument_group("files")
    files.add_argument("--out", type=Path, default=Path("brevant-sweep"), metavar="DIR",
                       help="folder of the CSV files and plots (default: %(default)s)")
    files.add_argument("--restart", action="store_true",
                       help="discard the grid results the folder holds instead of resuming them (the search's "
                            "exact figures in search.csv stay: they never change)")
    files.add_argument("--axes", nargs=2, choices=tuple(AXIS_NAMES), metavar=("ACROSS", "DOWN"),
                       help="the plots' axes, from base-unit, balance, goal, max-loss, table-limit (default: "
                            "the two with the most values)")
    files.add_argument("--no-plots", action="store_true", help="draw no PNG files")
    files.add_argument("--json", action="store_true", help="print the summary as one JSON object")
    cluster = parser.add_argument_group("computing")
    cluster.add_argument("--scheduler", metavar="ADDRESS",
                         help="an existing Dask scheduler, e.g. tcp://10.0.0.5:8786 (default: a local cluster)")
    cluster.add_argument("--connect-timeout", type=argtypes.seconds, default=20.0, metavar="SECONDS",
                         help="how long to try reaching --scheduler, its handshake included (default: %(default)s)")
    cluster.add_argument("--workers", type=argtypes.worker_count, metavar="N",
                         help="worker processes of the local cluster (default: one per core)")
    argtypes.add_figure_options(cluster, runs_help="runs of each estimated point",
                                memory_help="a point past it is estimated",
                                seed_help="seed of the estimates (default: a fresh one, kept in OUT/sweep.json)")
    parser.set_defaults(func=main)
    return parser


def _check(args, axes: dict) -> None:
    """Refuses what stops the sweep before it starts."""
    from brevant.engine.points import sized

    grid_axes = [name for name in AXES if not axes[name]]
    if args.target is None and grid_axes:
        raise UsageError(f"the grid needs {', '.join(OPTIONS[name] for name in grid_axes)} "
                         "(or give --target for the inverse search alone)")
    needed = ["base_unit", "goal"] + (["initial_balance"] if args.solve_for == "max-loss" else [])
    missing = [OPTIONS[name] for name in needed if not axes[name]]
    if args.target is not None and missing:
        raise UsageError(f"the search for the smallest {args.solve_for} needs {', '.join(missing)}")
    if args.axes and args.axes[0] == args.axes[1]:
        raise UsageError(f"--axes needs two different axes, not {args.axes[0]} twice")
    if axes[TABLE_AXIS] and args.target is not None:
        raise UsageError("--target searches the goal probability without a table; leave out --table-limit")
    if args.axes and "table-limit" in args.axes and not axes[TABLE_AXIS]:
        raise UsageError("--axes table-limit needs --table-limit values")
    for unit in axes["base_unit"]:  # the base unit's own refusals, for the inverse search too
        sized((unit, 1, 1, 1), (OPTIONS["base_unit"], "", "", ""))


def main(args) -> None:
    from brevant import outputs
    from brevant.engine.points import Bound
    from brevant.engine.sweep import Sweep, SweepRequest

    axes = {name: argtypes.flatten_axis(getattr(args, name)) for name in TABLE_AXES}
    _check(args, axes)
    request = SweepRequest(axes, args.out, Bound.of(args.memory_limit, args.max_states), args.runs, args.seed,
                           restart=args.restart, target=args.target, solve_for=args.solve_for,
                           scheduler=args.scheduler, connect_timeout=args.connect_timeout, workers=args.workers)
    sweep = Sweep(request)
    if sweep.grid is not None and not sweep.points:
        raise UsageError("every point of the grid has its loss limit above its balance: nothing to sweep")
    sweep.size_points(tuple(OPTIONS[name] for name in TABLE_AXES))
    outputs.check_folder(args.out, "--out")
    with sweep:
        _Show(args, sweep).run()


class _Show:
    """What one sweep prints, as it goes and at its end."""

    def __init__(self, args, sweep):
        from brevant.console import console, error_console

        self.args, self.sweep = args, sweep
        # The summary is the JSON on standard output; progress then goes to standard error.
        self.console = error_console if args.json else console

    def run(self) -> None:
        sweep = self.sweep
        try:
            with sweep.session(self._announce) as session:
                if self.args.scheduler:
                    self._open(session)  # a wrong address shows at once, and the search needs its threads
                if sweep.grid is not None:
                    self._grid(session)
                results = self._searches(session) if self.args.target is not None else None
        except KeyboardInterrupt:
            self.console.print(f"Interrupted. {sweep.kept()}.", soft_wrap=True)
            raise
        except Failed as error:
            raise Failed(f"{error}; {sweep.kept()}") from None
        self._finish(results)

    def _open(self, session) -> None:
        with self.console.status(f"Connecting to {self.args.scheduler} ..." if self.args.scheduler
                                 else "Starting the Dask cluster ..."):
            session.client()

    def _announce(self, client, threads: int) -> None:
        from brevant.render.tables import counted

        where = self.args.scheduler or "a local cluster"
        workers = len(client.nthreads())
        waiting = "" if workers else " (no worker connected yet: the points wait for one)"
        self.console.print(f"Running on {where}: {counted(workers, 'worker')}, {counted(threads, 'thread')}{waiting}",
                           soft_wrap=True)

    def _progress(self):
        from rich.progress import BarColumn, MofNCompleteColumn, Progress, TextColumn, TimeElapsedColumn, \
            TimeRemainingColumn

        return Progress(TextColumn("{task.description}"), BarColumn(), MofNCompleteColumn(), TimeElapsedColumn(),
                        TimeRemainingColumn(), console=self.console, transient=False)

    def _grid(self, session) -> None:
        sweep, axes = self.sweep, self.sweep.request.axes
        sizes = " × ".join(f"{len(axes[name])} {(LABELS if len(axes[name]) == 1 else PLURALS)[name]}"
                           for name in sweep.grid.names)
        line = f"Grid of {sweep.grid.size()} points ({sizes})"
        if sweep.skipped:
            line += f", {len(sweep.skipped)} skipped (loss limit above the balance)"
        done_before = sweep.done_before()
        if done_before:
            line += f"; resuming: {done_before} already in {sweep.store.path}"
        self.console.print(line, soft_wrap=True)
        if done_before < len(sweep.points):
            self._open(session)
        with self._progress() as progress:
            task = progress.add_task("points", total=len(sweep.points), completed=done_before)
            sweep.run_grid(session, lambda point, row: progress.advance(task))

    def _searches(self, session):
        specs = self.sweep.search_specs()
        self.console.print(f"Searching the smallest {LABELS[AXIS_NAMES[self.args.solve_for]]} reaching "
                           f"{self.args.target:g} % for {len(specs)} combination{'s' if len(specs) != 1 else ''}")
        with self._progress() as progress:
            task = progress.add_task("exact figures", total=None)
            return self.sweep.run_searches(session, lambda: progress.advance(task))

    # --- the end ----------------------------------------------------------------------------------------------

    def _finish(self, results) -> None:
        from brevant import outputs
        from brevant.engine import sweep as engine
        from brevant.render import tables

        args, sweep = self.args, self.sweep
        summary: dict = {"out": str(sweep.out)}
        files, notes = {}, []
        writes = outputs.Writes()
        if sweep.grid is not None:
            rows = sweep.rows()
            exact = sum(1 for row in rows if row.exact)
            summary.update(points=len(sweep.points), exact=exact, estimated=len(rows) - exact,
                           skipped=len(sweep.skipped), resumed=sweep.resumed, seed=sweep.seed)
            files["points"] = str(sweep.store.path)
            if not args.no_plots:
                notes += self._grid_plots(rows, writes, files)
            if not args.json:
                self._show_rows(tables, rows)
        if results is not None:
            label = LABELS[AXIS_NAMES[args.solve_for]]
            if writes.write(sweep.out / engine.INVERSE_CSV, lambda file: file.write(engine.inverse_csv(results))):
                files["inverse"] = str(sweep.out / engine.INVERSE_CSV)
            if not args.no_plots:
                from brevant.render import plots

                figure = plots.inverse(results, label, args.target)
                if figure is None:
                    notes.append("no inverse plot: no combination reaches the target")
                elif writes.write(sweep.out / engine.INVERSE_PNG, plots.png(figure)):
                    files["inverse plot"] = str(sweep.out / engine.INVERSE_PNG)
            summary["inverse"] = [engine.inverse_record(result) for result in results]
            if not args.json:
                self.console.print(tables.inverse_table(results, label, args.target))
                self._warn_order(results)
        summary["files"] = files
        summary["notes"] = notes
        if args.json:
            sys.stdout.write(json.dumps(summary, indent=2) + "\n")
        else:
            for name, path in files.items():
                self.console.print(f"{name}: {path}", soft_wrap=True)
            for note in notes:
                self.console.print(note, soft_wrap=True)
        writes.finish("every finished point is kept in the folder's CSV files")

    def _grid_plots(self, rows, writes, files) -> list[str]:
        """Draws the heatmap and the line plots that the grid allows; returns why one is not drawn."""
        from brevant.engine import sweep as engine
        from brevant.render import plots

        chosen = tuple(AXIS_NAMES[name] for name in self.args.axes) if self.args.axes else None
        choice = plots.PlotChoice(self.sweep.request.axes, chosen)
        notes = []
        for name, file, figure in (("heatmap", engine.HEATMAP_PNG, plots.heatmap(rows, choice)),
                                   ("lines", engine.LINES_PNG, plots.lines(rows, choice))):
            if figure is None:
                varying = "only one axis varies" if choice.x else "no axis varies"
                notes.append(f"no {name}: it needs {'two axes' if name == 'heatmap' else 'an axis'} with more "
                             f"than one value, and {varying}")
            elif writes.write(self.sweep.out / file, plots.png(figure)):
                files[name] = str(self.sweep.out / file)
        return notes

    def _show_rows(self, tables, rows) -> None:
        estimated = sum(1 for row in rows if not row.exact)
        figure = "Won at the table" if self.sweep.grid.at_table else "Goal probability"
        if len(rows) <= LISTED_POINTS:
            shown, title = rows, figure
        else:
            shown = sorted(rows, key=lambda row: -row.percentage)[:BEST_POINTS]
            title = f"The {BEST_POINTS} best of {len(rows)} points"
        self.console.print(tables.sweep_points_table(shown, title, self.sweep.grid.names))
        if estimated:
            self.console.print(f"~ {estimated} point{'s' if estimated != 1 else ''} estimated with "
                               f"{self.args.runs:,} runs each: their exact chains exceed the bound "
                               "(--memory-limit, --max-states)")

    def _warn_order(self, results) -> None:
        from rich.text import Text

        for result in results:
            for a, fa, b, fb in result.violations:
                self.console.print(Text(f"Not monotone: {fa:.6f} % at {a / 100:g} but {fb:.6f} % at {b / 100:g} "
                                        f"(base unit {result.spec.base_unit}, goal {result.spec.goal}): the "
                                        "search's answer there is not proven smallest", style="red"))
