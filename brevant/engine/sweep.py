"""One sweep in its folder: the folder's lock, its grid record and CSV stores, the cluster session, the two
stages (the grid's points, the inverse searches), the finished rows and the inverse answers' CSV. It computes
and stores; what is shown, and how, is the command's."""
from __future__ import annotations

import csv
import io
import itertools
import os
import random
from dataclasses import dataclass
from pathlib import Path

from brevant.outputs import reason

from .grid import AXES, Grid, point_key
from .inverse import MAX_LOSS, SearchSpec
from .points import Bound, Settings, sized
from .stages import grid_rows, grid_store, run_grid, run_searches, search_store
from .store import FolderLock, SweepFileError, claim_folder, read_manifest

POINTS_CSV, MANIFEST, SEARCH_CSV, INVERSE_CSV = "points.csv", "sweep.json", "search.csv", "inverse.csv"
HEATMAP_PNG, LINES_PNG, INVERSE_PNG = "heatmap.png", "lines.png", "inverse.png"

MAX_SEARCH_WIDTH = 16

# What each search is for, as an axis of the grid.
SEARCHED_AXIS = {"max-loss": "max_loss", "balance": "initial_balance"}


@dataclass(frozen=True)
class SweepRequest:
    axes: dict  # axis name -> ascending tuple of amounts (empty: not given)
    out: Path
    bound: Bound
    runs: int
    seed: int | None  # None: the folder's own seed, else a fresh one
    restart: bool = False
    target: float | None = None
    solve_for: str = MAX_LOSS
    scheduler: str | None = None
    connect_timeout: float = 20.0
    workers: int | None = None


class Sweep:
    """A sweep of `request`: `open()` takes the folder (its lock first), the stages run on a cluster session,
    `close()` lets the folder go. A `with` block does both."""

    def __init__(self, request: SweepRequest):
        self.request = request
        self.out = Path(request.out)
        axes = request.axes
        self.grid = Grid(axes) if all(axes[name] for name in AXES) else None
        self.points, self.skipped = self.grid.playable() if self.grid else ([], [])
        self.seed = request.seed
        self.sizes: dict = {}  # point -> ChainSize, taken once before the sweep starts
        self.store = self.search_store = None
        self.lock = None
        self.resumed = 0

    def size_points(self, names) -> None:
        """Sizes every point's chain, once, before anything starts: amounts that the odds module refuses are a
        UsageError told with `names`, the options of the four amounts."""
        self.sizes = {point: sized(point, names) for point in self.points}

    # --- the folder ----------------------------------------------------------------------------------------

    def __enter__(self):
        self.open()
        return self

    def __exit__(self, *exc_info):
        self.close()
        return False

    def open(self) -> None:
        """Takes the folder: its lock before anything in it is read or changed (a sweep writing there goes on
        undisturbed, whatever this one was asked, --restart included), then the grid record and the stores.
        Refuses (SweepFileError) a folder that this sweep cannot use as it stands."""
        request = self.request
        try:
            self.lock = FolderLock(self.out)
            self.lock.acquire()
            if self.grid is not None:
                held = None if request.restart else read_manifest(self.out / MANIFEST)
                if self.seed is None:
                    self.seed = held["seed"] if held and isinstance(held.get("seed"), int) \
                        else random.SystemRandom().getrandbits(63)
                record = {"grid": self.grid.describe(), "memory_limit": request.bound.memory_limit,
                          "max_states": request.bound.max_states, "runs": request.runs, "seed": self.seed}
                claim_folder(self.out / MANIFEST, record, request.restart,
                             [self.out / name for name in (POINTS_CSV, HEATMAP_PNG, LINES_PNG)])
                self.store = grid_store(self.out / POINTS_CSV, self.grid.names)
                self.store.open()
            if request.target is not None:
                self.search_store = search_store(self.out / SEARCH_CSV)
                self.search_store.open()
        except SweepFileError:
            self.close()
            raise
        except OSError as error:
            self.close()
            raise SweepFileError(f"cannot use {self.out}: {reason(error)}") from None

    def close(self) -> None:
        """Closes the stores and lets the folder go (after the plots and the inverse answers are written)."""
        for store in (self.store, self.search_store):
            if store is not None:
                store.close()
        if self.lock is not None:
            self.lock.release()
            self.lock = None

    # --- the stages ----------------------------------------------------------------------------------------

    def session(self, on_open=None):
        from .cluster import Session

        request = self.request
        return Session(request.scheduler, request.workers, on_open, connect_timeout=request.connect_timeout)

    def done_before(self) -> int:
        """How many of the grid's points its CSV holds already."""
        return sum(1 for point in self.points if point_key(point) in self.store.rows)

    def run_grid(self, session, on_point) -> None:
        settings = Settings(self.request.bound, self.request.runs, self.seed)
        self.resumed = run_grid(session, self.points, self.sizes, settings, self.store, on_point)

    def search_specs(self) -> list[SearchSpec]:
        request, axes = self.request, self.request.axes
        balances = axes["initial_balance"] if request.solve_for == MAX_LOSS else [None]
        return [SearchSpec(request.solve_for, unit, goal, balance, request.target)
                for unit, goal, balance in itertools.product(axes["base_unit"], axes["goal"], balances)]

    def run_searches(self, session, on_figure) -> list:
        specs = self.search_specs()
        threads = session.threads if session.opened else (self.request.workers or os.cpu_count() or 1)
        width = max(1, min(MAX_SEARCH_WIDTH, threads // len(specs)))
        return run_searches(session, specs, self.request.bound, self.search_store,
                            [self.store] if self.store else [], width, on_figure)

    # --- what it holds -------------------------------------------------------------------------------------

    def rows(self) -> list:
        return grid_rows(self.store, self.points)

    def kept(self) -> str:
        """What the folder holds of the grid, for a sweep that ends early: "5 of 90 points are in ..."."""
        if self.store is None:
            return "the exact figures found so far are in " + str(self.out / SEARCH_CSV)
        try:
            written = self.store.written_keys()
        except OSError as error:
            return f"{self.store.path} cannot be read ({reason(error)})"
        kept = sum(1 for point in self.points if point_key(point) in written)
        return f"{kept} of {len(self.points)} points are in {self.store.path}; run the same command again to resume"


def inverse_record(result) -> dict:
    spec = result.spec
    return {"solve_for": spec.solve_for, "target": spec.target, "base_unit": spec.base_unit,
            "initial_balance": spec.initial_balance, "goal": spec.goal, "answer": result.answer,
            "percentage": result.percentage, "one_cent_less": result.below,
            "searched_up_to": result.top_cents / 100, "limited_by": result.limited_by,
            "figures": len(result.figures), "monotone": not result.violations}


def inverse_csv(results) -> bytes:
    """The inverse answers as the CSV file inverse.csv holds."""
    records = [inverse_record(result) for result in results]
    buffer = io.StringIO()
    writer = csv.DictWriter(buffer, fieldnames=list(records[0]), lineterminator="\n")
    writer.writeheader()
    writer.writerows(records)
    return buffer.getvalue().encode("utf-8")
