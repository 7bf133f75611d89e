"""`brevant records`: the runs stored in a data folder's record store, one of them in detail, or its chart."""
from __future__ import annotations

import argparse
import json
from pathlib import Path

from brevant import exitcodes
from brevant.argtypes import png_file, whole_number

DATABASE = "records.sqlite3"


run_id = whole_number(1, "run number")


def register(subparsers) -> argparse.ArgumentParser:
    from brevant.datadir import default_data_dir

    parser = subparsers.add_parser(
        "records", help="list the stored runs of a data folder, show or plot one",
        description="Lists the runs stored in a data folder's record store (the host's records.sqlite3), "
                    "shows one in detail with --run, and saves its balance chart with --plot.",
        epilog="exit status: 0 done (also when nothing is stored); 2 bad options, no such run, or a store that "
               "cannot be read (not one of ours, or damaged).")
    parser.add_argument("--data-dir", type=Path, default=None, metavar="DIR",
                        help=f"the data folder (default: the per-user folder, {default_data_dir()})")
    parser.add_argument("--run", type=run_id, default=None, metavar="ID",
                        help="show this run in detail (default with --plot: the latest run)")
    parser.add_argument("--plot", type=png_file, default=None, metavar="FILE.png",
                        help="save the run's balance chart as PNG, no display needed (default: no chart)")
    parser.add_argument("--json", action="store_true", help="print the runs as JSON, for scripts")
    parser.set_defaults(func=main, parser=parser)
    return parser


def _store(data_dir: Path):
    from brevant.host import use_virtual_host

    use_virtual_host()
    from roulette.records import RecordStore

    return RecordStore(data_dir / DATABASE)


def _as_dict(run, info) -> dict:
    from roulette.records import RECORD_FIELDS

    entry = {"id": run.id, **dict(zip(RECORD_FIELDS, run.record))}
    entry["points"] = len(run.histories.get("spins", []))
    if info is not None:
        entry.update(seed=info.seed, table=info.table, currency=info.currency, max_loss=info.max_loss,
                     table_spins=info.table_spins, spins_bet=info.spins_bet, table_balance=info.table_balance)
    return entry


def main(args) -> int:
    from rich.table import Table

    from brevant.console import console, refuse
    from brevant.datadir import default_data_dir
    from brevant.live import runinfo

    parser = args.parser
    data_dir = (args.data_dir or default_data_dir()).expanduser()
    store = _store(data_dir)
    from roulette.stores import StoreError  # the stand-in host is on the path from here

    try:
        runs = store.runs()
        orphans = store.orphan_count()
        infos = {run.id: runinfo.load(data_dir, run.id, run.record) for run in runs}
    except StoreError as error:
        return refuse("records", str(error))

    chosen = None
    if args.run is not None or args.plot is not None:
        if not runs:
            parser.error(f"no runs are stored in {data_dir}")
        wanted = args.run if args.run is not None else runs[-1].id
        chosen = next((run for run in runs if run.id == wanted), None)
        if chosen is None:
            parser.error(f"no run {wanted} in {data_dir / DATABASE} (runs {runs[0].id} to {runs[-1].id})")

    if args.json:
        selected = [chosen] if chosen is not None else runs
        print(json.dumps([_as_dict(run, infos[run.id]) for run in selected], indent=2, default=str))
    elif chosen is not None:
        console.print(_detail(chosen, infos[chosen.id], data_dir))
    elif not runs:
        console.print(f"No runs stored in {data_dir}", soft_wrap=True)
    else:
        from rich import box

        table = Table(title=f"Runs stored in {data_dir / DATABASE}", title_justify="left", box=box.SIMPLE_HEAD)
        for name, justify in (("Run", "right"), ("Date", "left"), ("Casino", "left"), ("Base unit", "right"),
                              ("Start", "right"), ("Goal", "right"), ("Final", "right"), ("Outcome", "left"),
                              ("Duration", "right"), ("Points", "right"), ("Seed", "right")):
            table.add_column(name, justify=justify)
        for run in runs:
            date, casino, _strategy, base_unit, initial, goal, balance, outcome, duration = run.record
            info = infos[run.id]
            table.add_row(str(run.id), str(date), str(casino), str(base_unit), _money(initial), _money(goal),
                          _money(balance), str(outcome), str(duration), str(len(run.histories.get("spins", []))),
                          "-" if info is None else str(info.seed))
        console.print(table)
    if orphans and chosen is None and not args.json:
        console.print(f"Kept apart: {orphans} histor{'y' if orphans == 1 else 'ies'} of runs that ended before "
                      "their summary was stored (linked to no run)", soft_wrap=True)

    if args.plot is not None:
        from brevant.plots import save_run_chart

        spins, balances = chosen.histories.get("spins", []), chosen.histories.get("balances", [])
        if not spins or len(spins) != len(balances):
            console.print(f"Run {chosen.id} has no complete histories to plot", soft_wrap=True)
            return exitcodes.RUN_FAILED
        info = infos[chosen.id]
        save_run_chart(args.plot, spins, balances, chosen.record[4], goal=chosen.record[5],
                       max_loss=None if info is None else info.max_loss,
                       title=f"Brevant run {chosen.id} at {chosen.record[1]}",
                       currency=None if info is None else info.currency)
        console.print(f"Chart of run {chosen.id} saved to {args.plot}", soft_wrap=True)
    return exitcodes.OK


def _money(value) -> str:
    if isinstance(value, (int, float)):
        return f"{value:.2f}"
    return str(value)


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
        table.add_row("Seed", f"{info.seed} (replay: brevant live --seed {info.seed} ...)")
    return table
