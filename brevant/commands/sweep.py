"""`brevant sweep`: the goal probability over a grid of base units, balances, goals and loss limits, run on
Dask distributed, written to CSV as it goes (a rerun resumes), drawn as a heatmap and line plots; and the
inverse question, the smallest loss limit or balance that reaches a target probability."""
from __future__ import annotations

import argparse
import contextlib
import itertools
import json
import os
import random
import sys
from pathlib import Path

from brevant import exitcodes
from brevant.sweeping.grid import AXES, LABELS, OPTIONS, PLURALS, Grid
from brevant.sweeping.options import add_figure_options, amount_values, flatten_axis, seconds, \
    target_percentage, worker_count

POINTS_CSV, MANIFEST, SEARCH_CSV, INVERSE_CSV = "points.csv", "sweep.json", "search.csv", "inverse.csv"
HEATMAP_PNG, LINES_PNG, INVERSE_PNG = "heatmap.png", "lines.png", "inverse.png"

# Up to this many points the summary lists them all; past it, the best ones.
LISTED_POINTS = 30
BEST_POINTS = 10
MAX_SEARCH_WIDTH = 16

AXIS_NAMES = {"base-unit": "base_unit", "balance": "initial_balance", "goal": "goal", "max-loss": "max_loss"}

DESCRIPTION = """\
The goal probability of a Brevant run over a grid of amounts: every combination of the given base units,
balances, goals and loss limits (points whose loss limit exceeds their balance are skipped). Each point is
solved exactly, or estimated where its chain would exceed the memory bound (marked ~). Points run on Dask
distributed: a local cluster of one worker process per core, or the workers of --scheduler. Results go to
OUT/points.csv as they finish; rerunning the same command resumes an interrupted sweep. Plots: OUT/heatmap.png
and OUT/lines.png.

With --target, also the smallest loss limit (at each balance) or balance (risking all of it) whose exact
probability reaches the target, found by a search over whole cents (OUT/inverse.csv, OUT/inverse.png).

Amounts are given as lists and ranges: --goal 50 100 200 --max-loss 100:1000:100."""

_parser: argparse.ArgumentParser | None = None


def register(subparsers) -> argparse.ArgumentParser:
    global _parser
    parser = subparsers.add_parser("sweep", help="goal probability over a grid of amounts, on Dask",
                                   description=DESCRIPTION, formatter_class=argparse.RawDescriptionHelpFormatter)
    grid = parser.add_argument_group("the grid (values or START:STOP:STEP ranges)")
    for name in AXES:
        grid.add_argument(OPTIONS[name], dest=name, type=amount_values, nargs="+", action="extend",
                          metavar="AMOUNT", help=f"{LABELS[name]} values")
    search = parser.add_argument_group("the inverse search")
    search.add_argument("--target", type=target_percentage, metavar="PERCENT",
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
                       help="the plots' axes, from base-unit, balance, goal, max-loss (default: the two with "
                            "the most values)")
    files.add_argument("--no-plots", action="store_true", help="draw no PNG files")
    files.add_argument("--json", action="store_true", help="print the summary as one JSON object")
    cluster = parser.add_argument_group("computing")
    cluster.add_argument("--scheduler", metavar="ADDRESS",
                         help="an existing Dask scheduler, e.g. tcp://10.0.0.5:8786 (default: a local cluster)")
    cluster.add_argument("--connect-timeout", type=seconds, default=20.0, metavar="SECONDS",
                         help="how long to try reaching --scheduler (default: %(default)s)")
    cluster.add_argument("--workers", type=worker_count, metavar="N",
                         help="worker processes of the local cluster (default: one per core)")
    add_figure_options(cluster, runs_help="runs of each estimated point", memory_help="a point past it is estimated",
                       seed_help="seed of the estimates (default: a fresh one, kept in OUT/sweep.json)")
    parser.set_defaults(func=main)
    _parser = parser
    return parser


def _refuse(message: str) -> int:
    _parser.error(message)
    return exitcodes.USAGE


def _axes(args) -> dict:
    return {name: flatten_axis(getattr(args, name)) for name in AXES}


def _check(args, axes: dict, odds) -> str | None:
    """What stops the sweep before it starts, or None."""
    grid_axes = [name for name in AXES if not axes[name]]
    if args.target is None and grid_axes:
        return (f"the grid needs {', '.join(OPTIONS[name] for name in grid_axes)} "
                "(or give --target for the inverse search alone)")
    needed = ["base_unit", "goal"] + (["initial_balance"] if args.solve_for == "max-loss" else [])
    missing = [OPTIONS[name] for name in needed if not axes[name]]
    if args.target is not None and missing:
        return f"the search for the smallest {args.solve_for} needs {', '.join(missing)}"
    if args.axes and args.axes[0] == args.axes[1]:
        return f"--axes needs two different axes, not {args.axes[0]} twice"
    for unit in axes["base_unit"]:
        try:
            odds.chain_size(unit, 1, 1, 1)
        except ValueError as error:
            return f"--base-unit {unit}: {error}"
    return None


def main(args) -> int:
    import Brevant_Odds as odds

    axes = _axes(args)
    problem = _check(args, axes, odds)
    if problem:
        return _refuse(problem)
    from brevant.sweeping.points import Bound

    args.memory_limit = args.memory_limit or odds.DEFAULT_MEMORY_LIMIT
    sweep = _Sweep(args, axes, Bound(args.memory_limit, args.max_states))
    try:
        problem = sweep.prepare()
        if problem:
            return _refuse(problem)
        return sweep.run()
    finally:
        sweep.release()  # after the plots and the inverse answers: the folder is ours until the very end


class _Sweep:
    """One invocation: its folder, its stores, its cluster and what it prints."""

    def __init__(self, args, axes: dict, bound):
        from brevant.console import console, error_console

        self.args = args
        self.axes = axes
        self.bound = bound
        self.out: Path = args.out
        # The summary is the JSON on standard output; progress then goes to standard error.
        self.console = error_console if args.json else console
        self.errors = error_console
        self.grid = Grid(axes) if all(axes[name] for name in AXES) else None
        self.points, self.skipped = self.grid.playable() if self.grid else ([], [])
        self.store = self.search_store = None
        self.lock = None
        self.resumed = 0
        self.summary: dict = {"out": str(self.out)}

    def prepare(self) -> str | None:
        from brevant.sweeping.engine import GRID_COLUMNS, SEARCH_COLUMNS
        from brevant.sweeping.store import FolderLock, PointStore, SweepFileError, claim_folder, read_manifest

        args = self.args
        if self.grid is not None and not self.points:
            return "every point of the grid has its loss limit above its balance: nothing to sweep"
        try:
            # Nothing in the folder is read or changed before its lock is ours: a sweep writing there goes on
            # undisturbed, whatever this one was asked (--restart included).
            self.lock = FolderLock(self.out)
            self.lock.acquire()
            if self.grid is not None:
                held = None if args.restart else read_manifest(self.out / MANIFEST)
                if args.seed is None:
                    args.seed = held["seed"] if held and isinstance(held.get("seed"), int) \
                        else random.SystemRandom().getrandbits(63)
                record = {"grid": self.grid.describe(), "memory_limit": args.memory_limit,
                          "max_states": args.max_states, "runs": args.runs, "seed": args.seed}
                claim_folder(self.out / MANIFEST, record, args.restart,
                             [self.out / name for name in (POINTS_CSV, HEATMAP_PNG, LINES_PNG)])
                self.store = PointStore(self.out / POINTS_CSV, GRID_COLUMNS)
                self.store.open()
            if args.target is not None:
                self.search_store = PointStore(self.out / SEARCH_CSV, SEARCH_COLUMNS)
                self.search_store.open()
        except SweepFileError as error:
            self.close()
            return str(error)
        except OSError as error:
            self.close()
            return f"cannot use {self.out}: {error}"
        return None

    def close(self) -> None:
        for store in (self.store, self.search_store):
            if store is not None:
                store.close()

    def release(self) -> None:
        self.close()
        if self.lock is not None:
            self.lock.release()

    def run(self) -> int:
        from brevant.sweeping.cluster import ClusterError, PointFailed, Session

        try:
            with Session(self.args.scheduler, self.args.workers, self._announce,
                         connect_timeout=self.args.connect_timeout) as session:
                if self.args.scheduler:
                    self._open(session)  # a wrong address shows at once, and the search needs its threads
                if self.grid is not None:
                    self._run_grid(session)
                results = self._run_searches(session) if self.args.target is not None else None
        except KeyboardInterrupt:
            self._interrupted()
            return exitcodes.INTERRUPTED
        except (ClusterError, PointFailed) as error:
            from rich.markup import escape

            self.errors.print(f"[red]brevant sweep: {escape(str(error))}[/red]", soft_wrap=True)
            self._report_kept()
            return exitcodes.RUN_FAILED
        finally:
            self.close()
        self._finish(results)
        return exitcodes.OK

    # --- the stages ---------------------------------------------------------------------------------------

    def _open(self, session) -> None:
        with self.console.status(f"Connecting to {self.args.scheduler} ..." if self.args.scheduler
                                 else "Starting the Dask cluster ..."):
            session.client()

    def _announce(self, client, threads: int) -> None:
        where = self.args.scheduler or "a local cluster"
        workers = len(client.nthreads())
        waiting = "" if workers else " (no worker connected yet: the points wait for one)"
        self.console.print(f"Running on {where}: {workers} worker{'s' if workers != 1 else ''}, "
                           f"{threads} thread{'s' if threads != 1 else ''}{waiting}")

    def _progress(self):
        from rich.progress import BarColumn, MofNCompleteColumn, Progress, TextColumn, TimeElapsedColumn, \
            TimeRemainingColumn

        return Progress(TextColumn("{task.description}"), BarColumn(), MofNCompleteColumn(), TimeElapsedColumn(),
                        TimeRemainingColumn(), console=self.console, transient=False)

    def _run_grid(self, session) -> None:
        from brevant.sweeping.engine import run_grid
        from brevant.sweeping.points import Settings

        settings = Settings(self.bound, self.args.runs, self.args.seed)
        sizes = " × ".join(f"{len(self.axes[name])} {(LABELS if len(self.axes[name]) == 1 else PLURALS)[name]}"
                           for name in AXES)
        line = f"Grid of {self.grid.size()} points ({sizes})"
        if self.skipped:
            line += f", {len(self.skipped)} skipped (loss limit above the balance)"
        done_before = sum(1 for point in self.points if _key(point) in self.store.rows)
        if done_before:
            line += f"; resuming: {done_before} already in {self.store.path}"
        self.console.print(line)
        if done_before < len(self.points):
            self._open(session)
        with self._progress() as progress:
            task = progress.add_task("points", total=len(self.points), completed=done_before)
            self.resumed = run_grid(session, self.points, settings, self.store,
                                    lambda point, row: progress.advance(task))

    def _run_searches(self, session):
        from brevant.sweeping.engine import run_searches
        from brevant.sweeping.inverse import SearchSpec

        args = self.args
        balances = self.axes["initial_balance"] if args.solve_for == "max-loss" else [None]
        specs = [SearchSpec(args.solve_for, unit, goal, balance, args.target)
                 for unit, goal, balance in itertools.product(self.axes["base_unit"], self.axes["goal"], balances)]
        threads = session.threads if session.opened else (self.args.workers or os.cpu_count() or 1)
        width = max(1, min(MAX_SEARCH_WIDTH, threads // len(specs)))
        self.console.print(f"Searching the smallest {LABELS[_axis(args.solve_for)]} reaching {args.target:g} % "
                           f"for {len(specs)} combination{'s' if len(specs) != 1 else ''}")
        with self._progress() as progress:
            task = progress.add_task("exact figures", total=None)
            return run_searches(session, specs, self.bound, self.search_store,
                                [self.store] if self.store else [], width, lambda: progress.advance(task))

    # --- the end ------------------------------------------------------------------------------------------

    def _interrupted(self) -> None:
        self.console.print("[yellow]Interrupted.[/yellow]")
        self._report_kept()

    def _report_kept(self) -> None:
        if self.store is not None:
            written = self.store.written_keys()
            kept = sum(1 for point in self.points if _key(point) in written)
            self.console.print(f"{kept} of {len(self.points)} points are in {self.store.path}; "
                               "run the same command again to resume.")

    def _finish(self, results) -> None:
        from brevant.sweeping import tables

        summary = self.summary
        files = {}
        if self.grid is not None:
            from brevant.sweeping.engine import grid_rows

            rows = grid_rows(self.store, self.points)
            exact = sum(1 for row in rows if row.exact)
            summary.update(points=len(self.points), exact=exact, estimated=len(rows) - exact,
                           skipped=len(self.skipped), resumed=self.resumed, seed=self.args.seed)
            files["points"] = str(self.store.path)
            if not self.args.no_plots:
                files.update(self._plots(rows))
            if not self.args.json:
                self._show_rows(tables, rows)
        if results is not None:
            files.update(self._write_inverse(results))
            summary["inverse"] = [_inverse_record(result) for result in results]
            if not self.args.json:
                self.console.print(tables.inverse_table(results, LABELS[_axis(self.args.solve_for)],
                                                        self.args.target))
                self._warn_order(results)
        summary["files"] = files
        if self.args.json:
            sys.stdout.write(json.dumps(summary, indent=2) + "\n")
        else:
            for name, path in files.items():
                self.console.print(f"{name}: {path}")

    def _show_rows(self, tables, rows) -> None:
        estimated = sum(1 for row in rows if not row.exact)
        if len(rows) <= LISTED_POINTS:
            shown, title = rows, "Goal probability"
        else:
            shown = sorted(rows, key=lambda row: -row.percentage)[:BEST_POINTS]
            title = f"The {BEST_POINTS} best of {len(rows)} points"
        self.console.print(tables.sweep_points_table(shown, title))
        if estimated:
            self.console.print(f"~ {estimated} point{'s' if estimated != 1 else ''} estimated with "
                               f"{self.args.runs:,} runs each: their exact chains exceed the bound "
                               "(--memory-limit, --max-states)")

    def _plots(self, rows) -> dict:
        from brevant.sweeping import plots

        chosen = tuple(AXIS_NAMES[name] for name in self.args.axes) if self.args.axes else None
        choice = plots.PlotChoice(self.axes, chosen)
        drawn = {}
        if plots.heatmap(rows, choice, self.out / HEATMAP_PNG):
            drawn["heatmap"] = str(self.out / HEATMAP_PNG)
        if plots.lines(rows, choice, self.out / LINES_PNG):
            drawn["lines"] = str(self.out / LINES_PNG)
        return drawn

    def _write_inverse(self, results) -> dict:
        import csv

        path = self.out / INVERSE_CSV
        records = [_inverse_record(result) for result in results]
        with open(path, "w", newline="", encoding="utf-8") as file:
            writer = csv.DictWriter(file, fieldnames=list(records[0]), lineterminator="\n")
            writer.writeheader()
            writer.writerows(records)
        written = {"inverse": str(path)}
        if not self.args.no_plots:
            from brevant.sweeping import plots

            if plots.inverse(results, LABELS[_axis(self.args.solve_for)], self.args.target,
                             self.out / INVERSE_PNG):
                written["inverse plot"] = str(self.out / INVERSE_PNG)
        return written

    def _warn_order(self, results) -> None:
        for result in results:
            for a, fa, b, fb in result.violations:
                self.console.print(f"[red]Not monotone: {fa:.6f} % at {a / 100:g} but {fb:.6f} % at {b / 100:g} "
                                   f"(base unit {result.spec.base_unit}, goal {result.spec.goal}): the search's "
                                   "answer there is not proven smallest[/red]")


def _axis(solve_for: str) -> str:
    return AXIS_NAMES[solve_for]


def _key(point):
    from brevant.sweeping.grid import point_key

    return point_key(point)


def _inverse_record(result) -> dict:
    spec = result.spec
    return {"solve_for": spec.solve_for, "target": spec.target, "base_unit": spec.base_unit,
            "initial_balance": spec.initial_balance, "goal": spec.goal, "answer": result.answer,
            "percentage": result.percentage, "one_cent_less": result.below,
            "searched_up_to": result.top_cents / 100, "limited_by": result.limited_by,
            "figures": len(result.figures), "monotone": not result.violations}
