"""A sweep's two stages on the cluster: the grid's points, each written to the CSV as it finishes and skipped
when a resumed sweep finds it there, and the inverse searches, whose figures are kept in a CSV of their own
so that a rerun replays them instead of solving again."""
from __future__ import annotations

from dataclasses import dataclass

from .cluster import run_jobs
from .grid import AXES, point_key
from .inverse import SearchSpec, ceiling_cents, finish, search
from .points import EXACT, Bound, Settings, evaluate, exact_percentage
from .store import PointStore

GRID_COLUMNS = ("method", "percentage", "low", "high", "expected_spins", "expected_loss", "below_start",
                "states", "chain_bytes", "seconds")

SEARCH_COLUMNS = ("percentage",)


def grid_store(path, axes=AXES) -> PointStore:
    """The grid's CSV, keyed by the grid's `axes`: a row's figures are numbers (an estimate's interval and an
    exact point's statistics may be empty), its percentage always (at a table: the percentage "Won")."""
    return PointStore(path, GRID_COLUMNS, numbers=GRID_COLUMNS[2:], required=("percentage",),
                      remedy="mend or remove that line, or pass --restart to start the sweep afresh", axes=axes)


def search_store(path) -> PointStore:
    """The inverse search's exact figures; an empty percentage is a point whose chain was past the bound."""
    return PointStore(path, SEARCH_COLUMNS, numbers=SEARCH_COLUMNS,
                      remedy="mend or remove that line; a figure removed is solved again")


def run_grid(session, points: list[tuple], sizes: dict, settings: Settings, store: PointStore, on_point) -> int:
    """Evaluates the points the store does not hold yet, each with its chain's size (`sizes`, taken before the
    sweep started); returns how many were already there."""
    todo = [point for point in points if point_key(point) not in store.rows]

    def done(point, row):
        store.add(point_key(point), row)
        on_point(point, row)

    run_jobs(session, [(point, "point", evaluate, (point, settings, sizes[point])) for point in todo], done)
    return len(points) - len(todo)


@dataclass
class GridRow:
    point: tuple
    method: str
    percentage: float
    low: float | None
    high: float | None

    @property
    def exact(self) -> bool:
        return self.method == EXACT


def grid_rows(store: PointStore, points: list[tuple]) -> list[GridRow]:
    """The finished points of the grid, in grid order, typed."""
    rows = []
    for point in points:
        cells = store.rows.get(point_key(point))
        if cells is None:
            continue
        low, high = (float(cells[name]) if cells[name] else None for name in ("low", "high"))
        rows.append(GridRow(point, cells["method"], float(cells["percentage"]), low, high))
    return rows


def stored_exact(stores: list[PointStore], point: tuple) -> float | None:
    key = point_key(point)
    for store in stores:
        cells = store.rows.get(key)
        if cells and cells.get("method", EXACT) == EXACT and cells["percentage"]:
            return float(cells["percentage"])
    return None


def run_searches(session, specs: list[SearchSpec], bound: Bound, cache: PointStore, known: list[PointStore],
                 width: int, on_figure) -> list:
    """Runs every search at once on the cluster, each advancing as soon as its own probes are done.
    Exact figures already in `cache` or in the `known` stores are not solved again."""
    results = [None] * len(specs)
    searches, tops, waiting, collected = {}, {}, {}, {}
    stores = [cache, *known]

    def advance(index, sent):
        spec = specs[index]
        while True:
            try:
                wanted = searches[index].send(sent)
            except StopIteration as stop:
                answer, figures = stop.value
                results[index] = finish(spec, answer, figures, *tops[index])
                return []
            sent = {}
            for cents in wanted:
                value = stored_exact(stores, spec.point(cents))
                if value is not None:
                    sent[cents] = value
            missing = [cents for cents in wanted if cents not in sent]
            if missing:
                collected[index], waiting[index] = sent, set(missing)
                return [((index, cents), "search", exact_percentage, (spec.point(cents), bound))
                        for cents in missing]

    def done(name, value):
        index, cents = name
        if value is not None:
            cache.add(point_key(specs[index].point(cents)), {"percentage": value})
        on_figure()
        collected[index][cents] = value
        waiting[index].discard(cents)
        if not waiting[index]:
            return advance(index, collected.pop(index))
        return None

    jobs = []
    for index, spec in enumerate(specs):
        tops[index] = ceiling_cents(spec, bound)
        searches[index] = search(spec, tops[index][0], width)
        jobs.extend(advance(index, None))
    run_jobs(session, jobs, done)
    return results

