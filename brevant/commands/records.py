"""`brevant records`: the runs stored in a data folder's record store, one of them in detail, or its chart.
The listing reads each run's summary and the length of its lists, never their points; one run is read alone."""
from __future__ import annotations

import argparse
import json
import sys
from decimal import Decimal
from pathlib import Path

from brevant import argtypes
from brevant.errors import Failed, Refused, UsageError

DATABASE = "records.sqlite3"

LISTED_RUNS = 50  # the listing's runs unless --last or --all says otherwise: the latest

# The listing's columns: heading and alignment.
COLUMNS = (("Run", ">"), ("Date", "<"), ("Casino", "<"), ("Base unit", ">"), ("Start", ">"), ("Goal", ">"),
           ("Final", ">"), ("Outcome", "<"), ("Duration", ">"), ("Points", ">"), ("Seed", ">"))
GAP = "   "


def register(subparsers) -> argparse.ArgumentParser:
    from brevant.datadir import default_data_dir

    parser = subparsers.add_parser(
        "records", help="list the stored runs of a data folder, show or plot one", allow_abbrev=False,
        description="Lists the runs stored in a data folder's record store (the host's records.sqlite3), "
                    "shows one in detail with --run, and saves its balance chart with --plot.",
        epilog="exit status: 0 done (also when nothing is stored); 1 the chart could not be written, or the run "
               "has no histories to draw; 2 bad options, no such run, a chart file that cannot be written, or a "
               "store that cannot be read (not one of ours, or damaged).")
    parser.add_argument("--data-dir", type=Path, default=None, metavar="DIR",
                        help=f"the data folder (default: the per-user folder, {default_data_dir()})")
    parser.add_argument("--run", type=argtypes.whole_number(1, "run number"), default=None, metavar="ID",
                        help="show this run in detail (default with --plot: the latest run)")
    parser.add_argument("--plot", type=argtypes.png_file, default=None, metavar="FILE.png",
                        help="save the run's balance chart as PNG, no display needed (default: no chart)")
    shown = parser.add_mutually_exclusive_group()
    shown.add_argument("--last", type=argtypes.whole_number(1, "number of runs"), default=None, metavar="N",
                       help=f"list the latest N runs (default: the latest {LISTED_RUNS}; with --json every run)")
    shown.add_argument("--all", action="store_true", help="list every run")
    parser.add_argument("--json", action="store_true", help="print the runs as JSON, for scripts")
    parser.set_defaults(func=main)
    return parser


def main(args) -> None:
    from brevant.datadir import default_data_dir
    from brevant.host import use_virtual_host

    data_dir = (args.data_dir or default_data_dir()).expanduser()
    if args.plot is not None:
        from brevant.outputs import check_file

        check_file(args.plot, "--plot")
    use_virtual_host()
    from roulette.records import RecordStore
    from roulette.stores import StoreError

    store = RecordStore(data_dir / DATABASE)
    try:
        if args.run is not None or args.plot is not None:
            _one(args, store, data_dir)
        else:
            _listing(args, store, data_dir)
    except StoreError as error:
        raise Refused(str(error)) from None


def _listing(args, store, data_dir: Path) -> None:
    """The selected runs, read alone: the latest ones through the store's key, their entries through theirs."""
    from brevant.console import console
    from brevant.live import runinfo

    last = args.last or (None if args.all or args.json else LISTED_RUNS)
    runs = store.listing(last)
    infos = runinfo.load_all(data_dir, runs)
    if args.json:
        sys.stdout.write(json.dumps([_as_dict(run, run.points, infos.get(run.id)) for run in runs], indent=2,
                                    default=str) + "\n")
        return
    if not runs:
        console.print(f"No runs stored in {data_dir}", soft_wrap=True)
    else:
        console.file.write(_table(runs, infos, f"Runs stored in {data_dir / DATABASE}"))
        console.file.flush()
        total = store.count() if last is not None and len(runs) == last else len(runs)
        if total > len(runs):
            console.print(f"The latest {len(runs):,} of {total:,} runs (--last N or --all for more, --run ID for "
                          "one)", soft_wrap=True)
    orphans = store.orphan_count()
    if orphans:
        console.print(f"Kept apart: {orphans} histor{'y' if orphans == 1 else 'ies'} of runs that ended before "
                      "their summary was stored (linked to no run)", soft_wrap=True)


def _one(args, store, data_dir: Path) -> None:
    from brevant.console import console
    from brevant.live import runinfo

    span = store.id_range()
    if span is None:
        raise UsageError(f"no runs are stored in {data_dir}")
    wanted = args.run if args.run is not None else span[1]
    chosen = store.run(wanted)
    if chosen is None:
        raise UsageError(f"no run {wanted} in {data_dir / DATABASE} (runs {span[0]} to {span[1]})")
    info = runinfo.load(data_dir, chosen.id, chosen.record)
    points = len(chosen.histories.get("spins", []))
    if args.json:
        sys.stdout.write(json.dumps([_as_dict(chosen, points, info)], indent=2, default=str) + "\n")
    else:
        console.print(_detail(chosen, info, data_dir))
        if info is not None:
            console.print(f"Replay: {_replay(chosen, info)}", soft_wrap=True)  # one line, whole for copying
    if args.plot is not None:
        _plot(args.plot, chosen, info, console)


def _plot(path: Path, run, info, console) -> None:
    from brevant.outputs import Writes
    from brevant.render import plots

    spins, balances = run.histories.get("spins", []), run.histories.get("balances", [])
    if not spins or len(spins) != len(balances):
        raise Failed(f"run {run.id} has no complete histories to plot; no chart written to {path}")
    figure = plots.run_chart(spins, balances, run.record[4], goal=run.record[5],
                             max_loss=None if info is None else info.max_loss,
                             title=f"Brevant run {run.id} at {run.record[1]}",
                             currency=None if info is None else info.currency)
    writes = Writes()
    if writes.write(path, plots.png(figure)):
        console.print(f"Chart of run {run.id} saved to {path}", soft_wrap=True)
    writes.finish("the run is shown above")


def _as_dict(run, points: int, info) -> dict:
    from roulette.records import RECORD_FIELDS

    entry = {"id": run.id, **dict(zip(RECORD_FIELDS, run.record)), "points": points}
    if info is not None:
        entry.update(seed=info.seed, table=info.table, currency=info.currency, max_loss=info.max_loss,
                     table_spins=info.table_spins, spins_bet=info.spins_bet,
                     table_balance=_number(info.table_balance))
    return entry


def _number(text: str) -> int | float:
    """The table's exact balance ("1033.00") as a JSON number, as the record's own balance is one."""
    value = Decimal(text)
    return int(value) if value == value.to_integral_value() else float(value)


def _money(value) -> str:
    if isinstance(value, (int, float)):
        return f"{value:.2f}"
    return str(value)


def _width(text: str) -> int:
    if text.isascii():
        return len(text)
    from rich.cells import cell_len

    return cell_len(text)


def _table(runs, infos, title: str) -> str:
    """The listing as aligned text, a line per run: formatted directly, since a table of a hundred thousand
    runs is more than a rich Table lays out in good time, and whole lines are what a pager or grep wants."""
    rows = []
    for run in runs:
        date, casino, _strategy, base_unit, initial, goal, balance, outcome, duration = run.record
        info = infos.get(run.id)
        rows.append((str(run.id), str(date), str(casino), str(base_unit), _money(initial), _money(goal),
                     _money(balance), str(outcome), str(duration), str(run.points),
                     "-" if info is None else str(info.seed)))
    headings = [heading for heading, _ in COLUMNS]
    widths = [max(_width(heading), *(_width(row[i]) for row in rows)) for i, heading in enumerate(headings)]

    def line(cells) -> str:
        parts = []
        for cell, width, (_, align) in zip(cells, widths, COLUMNS):
            pad = " " * (width - _width(cell))
            parts.append(pad + cell if align == ">" else cell + pad)
        return " " + GAP.join(parts).rstrip()

    rule = " " + "─" * (sum(widths) + len(GAP) * (len(widths) - 1))
    return "\n".join([title, "", line(headings), rule, *map(line, rows)]) + "\n"


def _detail(run, info, data_dir):
    from rich.table import Table

    from roulette.records import RECORD_FIELDS

    table = Table(title=f"Run {run.id} of {data_dir / DATABASE}", show_header=False, title_justify="left",
                  box=None, padding=(0, 2))
    table.add_column(style="bold")
    table.add_column()
    labels = {"date": "Date", "casino": "Casino", "strategy": "Strategy", "base_unit": "Base unit",
              "initial_balance": "Start", "goal": "Goal", "balance": "Final balance", "outcome": "Outcome",
              "duration": "Duration"}
    for name, value in zip(RECORD_FIELDS, run.record):
        table.add_row(labels.get(name, name), str(value))
    spins, balances = run.histories.get("spins", []), run.histories.get("balances", [])
    table.add_row("Points", f"{len(spins)} (spins {spins[0]} to {spins[-1]})" if spins else "none")
    if balances:
        table.add_row("Balance range", f"{_money(min(balances))} to {_money(max(balances))}")
    if info is not None:
        table.add_row("Table", f"{info.table} ({info.currency}), {info.clock} clock")
        table.add_row("Loss limit", _money(info.max_loss))
        table.add_row("Spins", f"{info.table_spins} of the table, {info.spins_bet} bet")
        table.add_row("Table balance", info.table_balance)
        table.add_row("Seed", str(info.seed))
    return table


def _replay(run, info) -> str:
    from brevant.live.runinfo import replay_command

    _, casino, _, base_unit, initial, goal, *_ = run.record
    return replay_command(seed=info.seed, casino=casino, table=info.table, currency=info.currency,
                          base_unit=base_unit, balance=initial, goal=goal, max_loss=info.max_loss,
                          number=info.number, wait=info.wait, placement=info.placement,
                          betting_seconds=info.betting_seconds, spin_seconds=info.spin_seconds,
                          wall_clock=info.clock == "wall")
