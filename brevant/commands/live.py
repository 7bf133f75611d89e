"""`brevant live`: plays one live run of the strategy at the stand-in host's virtual table and shows it."""
from __future__ import annotations

import argparse
import math
import secrets
import time
import traceback
from decimal import Decimal
from pathlib import Path

from brevant import exitcodes
from brevant.amounts import positive_amount, stake_fits
from brevant.argtypes import png_file, seconds, seconds_or_zero, whole_number

DEFAULTS = dict(casino="Virtual Casino", table="table-1", currency="USD", base_unit=1, balance=1000, goal=100,
                max_loss=500, number=2, wait="2", to="player@example.org", window_seconds=3.0, placement="auto")

EPILOG = """\
exit status: 0 the run ended and the table's balance agrees with the strategy's account; 1 the run failed
(an error of the strategy or the host) or its result mail could not be sent; 2 bad options, or a data folder
whose records the run could not store (checked before anything is played); 3 the two balances differ;
130 interrupted.

Records and the result mail go to the data folder: --data-dir, else the per-user folder (%(data)s).
A result mail that SMTP does not take is kept in the outbox there (exit status 1). With --number 0 the
settings file is written to a temporary settings folder of the run's own, never under your APPDATA.
The stand-in host's other settings come from BREVANT_VH_* environment variables (docs/virtual_host.md)."""


seed = whole_number(0, "seed")


def register(subparsers) -> argparse.ArgumentParser:
    from brevant.datadir import default_data_dir

    d = DEFAULTS
    parser = subparsers.add_parser(
        "live", help="play one live run at the virtual table and show it as it happens",
        description="Plays one live run of the Brevant strategy (Brevant_Strategy) at the stand-in host's "
                    "virtual roulette table: a line per settled spin, a live panel on a terminal, then a summary "
                    "with the table's own balance against the strategy's account.",
        epilog=EPILOG % {"data": default_data_dir()}, formatter_class=argparse.RawDescriptionHelpFormatter)
    money = parser.add_argument_group("amounts (in the table's currency; integers or decimals, above zero)")
    money.add_argument("--base-unit", type=positive_amount, default=d["base_unit"], metavar="AMOUNT",
                       help="the unit stake: each street carries level x base unit, each corner fibo(level) x "
                            "base unit; whole cents the table's chips can make (default: %(default)s)")
    money.add_argument("--balance", type=positive_amount, default=d["balance"], metavar="AMOUNT",
                       help="starting balance, also the player's balance at the table (default: %(default)s)")
    money.add_argument("--goal", type=positive_amount, default=d["goal"], metavar="AMOUNT",
                       help="profit sought: the run is won at balance + goal (default: %(default)s)")
    money.add_argument("--max-loss", type=positive_amount, default=d["max_loss"], metavar="AMOUNT",
                       help="loss limit, at most the balance: no spin is played whose stake could take the "
                            "balance below balance - loss limit (default: %(default)s)")
    table = parser.add_argument_group("the table")
    table.add_argument("--casino", default=d["casino"],
                       help="casino name; \"Stake_us\" plays its own shorter rounds and pauses (default: %(default)s)")
    table.add_argument("--table", default=d["table"], help="table identifier (default: %(default)s)")
    table.add_argument("--currency", default=d["currency"], help="the table's currency (default: %(default)s)")
    table.add_argument("--betting-seconds", type=seconds, default=None, metavar="SECONDS",
                       help="how long each betting window stays open (default: the table's own, 15; 10 at Stake_us)")
    table.add_argument("--spin-seconds", type=seconds, default=None, metavar="SECONDS",
                       help="from the close of betting to the result, the wheel's spin (default: the table's "
                            "own, 10; 5 at Stake_us)")
    table.add_argument("--placement", choices=("auto", "old", "double"), default=d["placement"],
                       help="the host's placement plans: chips and double presses when that takes fewer clicks "
                            "(auto), chip by chip (old) or always doubling (double) (default: %(default)s)")
    table.add_argument("--seed", type=seed, default=None,
                       help="seed of the virtual wheel, to replay a run (default: a fresh one, printed)")
    table.add_argument("--wall-clock", action="store_true",
                       help="play in real time, with the betting window's countdown (default: the virtual "
                            "clock, on which a run takes moments)")
    run = parser.add_argument_group("the run")
    run.add_argument("--number", type=int, default=d["number"],
                     help="scan length: results in a row outside the strategy's numbers to wait for before each "
                          "bet; 0 or less: no wait; 0 reads it from the host's settings file, written with --wait "
                          "(default: %(default)s)")
    run.add_argument("--wait", default=d["wait"],
                     help="the settings file's \"wait\" when --number is 0 (default: %(default)s)")
    run.add_argument("--to", default=d["to"], metavar="ADDRESS",
                     help="recipient of the result mail (default: %(default)s)")
    run.add_argument("--data-dir", type=Path, default=None, metavar="DIR",
                     help="folder of the record store (records.sqlite3) and the mail outbox (default: the "
                          "per-user data folder below)")
    show = parser.add_argument_group("what to show")
    show.add_argument("--live-stats", action="store_true",
                      help="open the live statistics window (needs a display; else its updates go to the console)")
    show.add_argument("--window-seconds", type=seconds_or_zero, default=d["window_seconds"],
                      metavar="SECONDS", help="how long the window stays up after the run (default: %(default)s)")
    show.add_argument("--keep-window", action="store_true",
                      help="keep the window up after the run until you close it")
    show.add_argument("--plot", type=png_file, default=None, metavar="FILE.png",
                      help="save the run's balance chart as PNG, no display needed (default: no chart)")
    show.add_argument("--traceback", action="store_true", help="show the full traceback when the run fails")
    parser.set_defaults(func=main, parser=parser)
    return parser


def validate(args) -> None:
    """Refuses, as a usage error, what would play nothing sensible: checked before anything is played."""
    parser = args.parser
    if args.max_loss > args.balance:
        parser.error(f"the loss limit {args.max_loss} is above the balance {args.balance}: "
                     "the table could not cover it")
    import Brevant_Odds

    try:  # the strategy's own refusal of a base unit no run can be played with
        Brevant_Odds.chain_size(args.base_unit, 1, 1, 1)
    except ValueError as error:
        parser.error(str(error))
    first_stake = round(6 * args.base_unit, 2)
    if not stake_fits(args.balance, args.max_loss, first_stake):
        parser.error(f"the first stake {first_stake} (6 x base unit) does not fit within the loss limit "
                     f"{args.max_loss}: no spin could be played")
    from brevant.host import use_virtual_host

    use_virtual_host()
    from roulette.config import Config
    from roulette.money import to_cents
    from roulette.planning import UnmakeableAmount, fewest_chips

    try:
        config = Config.from_env()
    except ValueError as error:
        parser.error(f"the stand-in host's settings: {error}")
    chips = config.for_casino(args.casino).chips
    if args.currency not in chips:
        parser.error(f"currency {args.currency!r}: the table offers {', '.join(sorted(chips))}")
    values = chips[args.currency]
    try:
        fewest_chips(to_cents(args.base_unit), tuple(to_cents(chip) for chip in values))
    except (ValueError, UnmakeableAmount):
        parser.error(f"base unit {args.base_unit} cannot be made from the table's {args.currency} chips "
                     f"({', '.join(map(str, values))})")


def settings_from(args):
    from brevant.datadir import default_data_dir
    from brevant.live.play import LiveSettings

    return LiveSettings(
        casino=args.casino, table=args.table, currency=args.currency, base_unit=args.base_unit,
        balance=args.balance, goal=args.goal, max_loss=args.max_loss, number=args.number, wait=args.wait,
        to_addr=args.to, seed=args.seed if args.seed is not None else secrets.randbelow(2**31),
        data_dir=(args.data_dir or default_data_dir()).expanduser().resolve(), live_stats=args.live_stats,
        window_seconds=None if args.keep_window else args.window_seconds, wall_clock=args.wall_clock,
        betting_seconds=args.betting_seconds, spin_seconds=args.spin_seconds, placement=args.placement)


def storage_problem(settings) -> str | None:
    """Why the run's records could not be stored, found before anything is played; None when they can."""
    from brevant.live import runinfo
    from brevant.live.play import host_config
    from roulette.records import LARGEST_INTEGER, RecordStore
    from roulette.stores import StoreError

    store = RecordStore(host_config(settings).database_path)
    amounts = [(f"{option} {value}", value) for option, value in (
        ("--base-unit", settings.base_unit), ("--balance", settings.balance), ("--goal", settings.goal))]
    if isinstance(settings.base_unit, int) and isinstance(settings.balance, int):
        # A whole balance with whole stakes stays whole through the run. No spin takes it below the floor or
        # adds more than twice its stake, and the last stake fits between the floor and the goal line: no
        # balance of the run reaches balance + goal + 2 x (goal + loss limit).
        goal, max_loss = math.ceil(settings.goal), math.ceil(settings.max_loss)
        highest = settings.balance + goal + 2 * (goal + max_loss)
        amounts.append((f"a balance of {highest}, which a run from --balance {settings.balance} toward --goal "
                        f"{settings.goal} can reach", highest))
    for what, value in amounts:
        if not store.can_hold(value):
            return (f"{what}: the record store keeps whole amounts as 64-bit integers (at most "
                    f"{LARGEST_INTEGER}), so the run could not be stored")
    try:
        store.check_writable()
        runinfo.check_writable(settings.data_dir)
    except StoreError as error:
        return f"the run could not be stored: {error}"
    return None


def main(args) -> int:
    validate(args)
    from rich.live import Live

    from brevant.console import console, error_console, refuse
    from brevant.live import display, play
    from brevant.live.watch import RunWatch

    settings = settings_from(args)
    problem = storage_problem(settings)
    if problem:
        return refuse("live", problem)
    console.print(display.opening(settings, seed_given=args.seed is not None), soft_wrap=True)
    brevant, tablehand = play.prepare(settings)
    watch = RunWatch(settings.casino, settings.table, Decimal(str(settings.base_unit)),
                     on_spin=lambda view: console.print(display.spin_line(view)),
                     on_message=lambda text: console.print(f"[yellow]table light:[/] {text}"))
    unsubscribe = watch.subscribe()
    error = None
    started = time.monotonic()
    live = None
    if console.is_terminal:
        live = Live(display.LivePanel(watch, settings, tablehand.get_clock()), console=console,
                    refresh_per_second=4, transient=True)
    try:
        if live is not None:
            live.start()
        play.play(brevant, settings)
    except KeyboardInterrupt as interrupt:
        error = interrupt
    except Exception as failure:  # an error of the strategy or the host ends the run
        error = failure
    finally:
        if live is not None:
            live.stop()
        unsubscribe()
    real_seconds = time.monotonic() - started

    state = tablehand.table_state(settings.casino, settings.table)
    strategy = watch.strategy_balance
    agree = None
    if watch.record is not None and strategy is not None:
        agree = state.balance == Decimal(str(strategy))
    database = settings.data_dir / "records.sqlite3"
    if watch.run_id is not None:
        from brevant.live import runinfo

        runinfo.save(settings.data_dir, watch.run_id, watch.record, runinfo.RunInfo(
            seed=settings.seed, table=str(settings.table), currency=settings.currency,
            max_loss=settings.max_loss, number=settings.number, clock="wall" if settings.wall_clock else "virtual",
            table_spins=len(watch.spins), spins_bet=watch.spins_bet, table_balance=str(state.balance)))
    console.print(display.closing(settings, watch, table_balance=state.balance, real_seconds=real_seconds,
                                  error=error, database=database, agree=agree), soft_wrap=True)
    if state.layout:
        error_console.print(f"[bold red]Chips left on the layout:[/] "
                            f"{display.money(sum(state.layout.values()))} "
                            f"({'betting open' if state.betting_open else 'in play'})")
    if args.plot is not None:
        _save_plot(args.plot, settings, watch, tablehand, console, error_console)

    if isinstance(error, KeyboardInterrupt):
        error_console.print("brevant live: interrupted")
        return exitcodes.INTERRUPTED
    if error is not None:
        if args.traceback:
            error_console.print("".join(traceback.format_exception(error)), markup=False, highlight=False)
        else:
            error_console.print(f"brevant live: the run failed: {type(error).__name__}: {error} "
                                "(--traceback shows where)", markup=False, soft_wrap=True)
        return exitcodes.RUN_FAILED
    if agree is False:
        error_console.print("brevant live: the table's balance differs from the strategy's account")
        return exitcodes.BALANCE_DISAGREEMENT
    if watch.mail_failure is not None:
        error_console.print(f"brevant live: the result mail was not sent ({watch.mail_failure}); it is kept in "
                            f"the outbox", markup=False, soft_wrap=True)
        return exitcodes.RUN_FAILED
    return exitcodes.OK


def _save_plot(path, settings, watch, tablehand, console, error_console) -> None:
    from brevant.plots import save_run_chart

    stored = next((run for run in tablehand.stored_runs() if run.id == watch.run_id), None)
    if stored is None or not stored.histories.get("spins"):
        error_console.print(f"No chart written to {path}: the run stored no histories", soft_wrap=True)
        return
    save_run_chart(path, stored.histories["spins"], stored.histories["balances"], stored.record[4],
                   goal=stored.record[5], max_loss=settings.max_loss,
                   title=f"Brevant at {settings.casino} / {settings.table}", currency=settings.currency)
    console.print(f"Chart of the run saved to {path}", soft_wrap=True)
