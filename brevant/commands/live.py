"""`brevant live`: plays one live run of the strategy at the stand-in host's virtual table and shows it. It
parses and checks everything before the run (the amounts, the table, the stores, the chart file), lets
brevant.live.play play it, shows it as it goes and at its end, and ends as the run did."""
from __future__ import annotations

import argparse
import secrets
import traceback
from decimal import Decimal
from pathlib import Path

from brevant import argtypes
from brevant.errors import BalancesDiffer, Failed, MailKept, Refused, UsageError
from brevant.lines import stake_fits

DEFAULTS = dict(casino="Virtual Casino", table="table-1", currency="USD", base_unit=1, balance=1000, goal=100,
                max_loss=500, number=2, wait="2", to="player@example.org", window_seconds=3.0, placement="auto")

EPILOG = """\
exit status: 0 the run ended and the table's balance agrees with the strategy's account; 1 the run failed
(an error of the strategy or the host), or the run's entry or its chart could not be written; 2 bad options,
or a data folder or chart file that the run could not write (checked before anything is played); 3 the two
balances differ; 4 the run was played and stored, but SMTP did not take its result mail, which waits in the
outbox; 130 interrupted.

Records and the result mail go to the data folder: --data-dir, else the per-user folder (%(data)s).
With --number 0 the settings file is written to a temporary settings folder of the run's own, never under
your APPDATA. The stand-in host's other settings come from BREVANT_VH_* environment variables
(docs/virtual_host.md)."""


def register(subparsers) -> argparse.ArgumentParser:
    from brevant.datadir import default_data_dir

    d = DEFAULTS
    parser = subparsers.add_parser(
        "live", help="play one live run at the virtual table and show it as it happens", allow_abbrev=False,
        description="Plays one live run of the Brevant strategy (Brevant_Strategy) at the stand-in host's "
                    "virtual roulette table: a line per settled spin, a live panel on a terminal, then a summary "
                    "with the table's own balance against the strategy's account.",
        epilog=EPILOG % {"data": default_data_dir()}, formatter_class=argparse.RawDescriptionHelpFormatter)
    money = parser.add_argument_group("amounts (in the table's currency; above zero, at most 1e12; the balance, "
                                      "the goal and the loss limit in whole cents)")
    money.add_argument("--base-unit", type=argtypes.base_unit, default=d["base_unit"], metavar="AMOUNT",
                       help="the unit stake: each street carries level x base unit, each corner fibo(level) x "
                            "base unit; whole cents the table's chips can make (default: %(default)s)")
    money.add_argument("--balance", type=argtypes.money, default=d["balance"], metavar="AMOUNT",
                       help="starting balance, also the player's balance at the table (default: %(default)s)")
    money.add_argument("--goal", type=argtypes.money, default=d["goal"], metavar="AMOUNT",
                       help="profit sought: the run is won at balance + goal (default: %(default)s)")
    money.add_argument("--max-loss", type=argtypes.money, default=d["max_loss"], metavar="AMOUNT",
                       help="loss limit, at most the balance: no spin is played whose stake could take the "
                            "balance below balance - loss limit (default: %(default)s)")
    table = parser.add_argument_group("the table")
    table.add_argument("--casino", type=argtypes.name, default=d["casino"],
                       help="casino name; \"Stake_us\" plays its own shorter rounds and pauses (default: %(default)s)")
    table.add_argument("--table", type=argtypes.name, default=d["table"],
                       help="table identifier (default: %(default)s)")
    table.add_argument("--currency", default=d["currency"], help="the table's currency (default: %(default)s)")
    table.add_argument("--betting-seconds", type=argtypes.seconds, default=None, metavar="SECONDS",
                       help="how long each betting window stays open (default: the table's own, 15; 10 at Stake_us)")
    table.add_argument("--spin-seconds", type=argtypes.seconds, default=None, metavar="SECONDS",
                       help="from the close of betting to the result, the wheel's spin (default: the table's "
                            "own, 10; 5 at Stake_us)")
    table.add_argument("--placement", choices=("auto", "old", "double"), default=d["placement"],
                       help="the host's placement plans: chips and double presses when that takes fewer clicks "
                            "(auto), chip by chip (old) or always doubling (double) (default: %(default)s)")
    table.add_argument("--seed", type=argtypes.seed, default=None,
                       help="seed of the virtual wheel, to replay a run (default: a fresh one, printed)")
    table.add_argument("--wall-clock", action="store_true",
                       help="play in real time, with the betting window's countdown (default: the virtual "
                            "clock, on which a run takes moments)")
    run = parser.add_argument_group("the run")
    run.add_argument("--number", type=int, default=d["number"],
                     help="scan length: results in a row outside the strategy's numbers to wait for before each "
                          "bet; 0 takes it from the host's settings file, written with --wait; below 0: no wait "
                          "(default: %(default)s)")
    run.add_argument("--wait", default=d["wait"],
                     help="the settings file's \"wait\" when --number is 0 (default: %(default)s)")
    run.add_argument("--to", type=argtypes.mail_address, default=d["to"], metavar="ADDRESS",
                     help="recipient of the result mail (default: %(default)s)")
    run.add_argument("--data-dir", type=Path, default=None, metavar="DIR",
                     help="folder of the record store (records.sqlite3) and the mail outbox (default: the "
                          "per-user data folder below)")
    show = parser.add_argument_group("what to show")
    show.add_argument("--live-stats", action="store_true",
                      help="open the live statistics window (needs a display; else its updates go to the console)")
    show.add_argument("--window-seconds", type=argtypes.seconds_or_zero, default=d["window_seconds"],
                      metavar="SECONDS", help="how long the window stays up after the run (default: %(default)s)")
    show.add_argument("--keep-window", action="store_true",
                      help="keep the window up after the run until you close it")
    show.add_argument("--plot", type=argtypes.png_file, default=None, metavar="FILE.png",
                      help="save the run's balance chart as PNG, no display needed (default: no chart)")
    show.add_argument("--traceback", action="store_true", help="show the full traceback when the run fails")
    parser.set_defaults(func=main)
    return parser


def validate(args) -> None:
    """Refuses, as a usage error, what would play nothing sensible: checked before anything is played."""
    if args.max_loss > args.balance:
        raise UsageError(f"the loss limit {args.max_loss} is above the balance {args.balance}: "
                         "the table could not cover it")
    from brevant.engine.points import sized

    sized((args.base_unit, 1, 1, 1), ("--base-unit", "", "", ""))  # the strategy's own refusal of a base unit
    first_stake = round(6 * args.base_unit, 2)
    if not stake_fits(args.balance, args.max_loss, first_stake):
        raise UsageError(f"the first stake {first_stake} (6 x base unit) does not fit within the loss limit "
                         f"{args.max_loss}: no spin could be played")
    from brevant.host import use_virtual_host

    use_virtual_host()
    from roulette.config import Config
    from roulette.money import to_cents
    from roulette.planning import UnmakeableAmount, fewest_chips

    try:
        config = Config.from_env()
    except ValueError as error:
        raise UsageError(f"the stand-in host's settings: {error}") from None
    chips = config.for_casino(args.casino).chips
    if args.currency not in chips:
        raise UsageError(f"currency {args.currency!r}: the table offers {', '.join(sorted(chips))}")
    values = chips[args.currency]
    try:
        fewest_chips(to_cents(args.base_unit), tuple(to_cents(chip) for chip in values))
    except (ValueError, UnmakeableAmount):
        raise UsageError(f"base unit {args.base_unit} cannot be made from the table's {args.currency} chips "
                         f"({', '.join(map(str, values))})") from None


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


def check_storage(settings) -> None:
    """Refuses, before anything is played, a data folder where the run's records could not be stored."""
    from brevant.live import runinfo
    from brevant.live.play import host_config
    from roulette.records import RecordStore
    from roulette.stores import StoreError

    try:
        RecordStore(host_config(settings).database_path).check_writable()
        runinfo.check_writable(settings.data_dir)
    except StoreError as error:
        raise Refused(f"the run could not be stored: {error}") from None


def main(args) -> None:
    validate(args)
    from brevant import outputs
    from brevant.console import console, error_console
    from brevant.live import display, play
    from brevant.live.watch import RunWatch

    settings = settings_from(args)
    if args.plot is not None:
        outputs.check_file(args.plot, "--plot")
    outputs.check_folder(settings.data_dir, "--data-dir", probe=False)  # the stores' own check says the rest
    check_storage(settings)
    console.print(display.opening(settings, seed_given=args.seed is not None), soft_wrap=True)
    odds = _odds_before(settings, console)
    console.print(display.odds_before(odds), soft_wrap=True)
    watch = RunWatch(settings.casino, settings.table, Decimal(str(settings.base_unit)),
                     on_spin=lambda view: console.print(display.spin_line(view)),
                     on_message=lambda text: console.print(display.table_light(text)))

    def showing(clock):
        from contextlib import nullcontext

        from rich.live import Live

        if not console.is_terminal:
            return nullcontext()
        return Live(display.LivePanel(watch, settings, clock), console=console, refresh_per_second=4,
                    transient=True)

    played = play.play_run(settings, watch, showing)
    database = settings.data_dir / "records.sqlite3"
    console.print(display.closing(settings, watch, table_balance=played.state.balance,
                                  real_seconds=played.real_seconds, error=played.error, database=database,
                                  agree=played.agree, odds=odds), soft_wrap=True)
    if played.state.layout:
        error_console.print(display.chips_left(played.state), soft_wrap=True)
    writes = outputs.Writes()
    if args.plot is not None:
        _save_plot(args.plot, settings, watch, console, writes)
    _end(args, played, watch, writes)


def _odds_before(settings, console) -> dict:
    """The odds of this run at its own table, exact within a quick bound, else estimated, else why not."""
    from brevant.engine import table as at_table
    from brevant.live import play

    table, why = play.table_of(settings)
    if table is None:
        return {"table_limit": None, "scan_length": None, "casino": settings.casino, "method": None, "why": why}
    point = (settings.base_unit, settings.balance, settings.goal, settings.max_loss)
    with console.status("Computing the odds at this table ..."):
        return at_table.quick(point, table, settings.seed)


def _end(args, played, watch, writes) -> None:
    """Ends the command as the run ended: the first of these that holds decides, the others are told first."""
    from brevant.console import error_console

    endings = []
    error = played.error
    if isinstance(error, KeyboardInterrupt):
        raise error
    if error is not None:
        if args.traceback:
            error_console.print("".join(traceback.format_exception(error)), soft_wrap=True)
        endings.append(Failed(f"the run failed: {type(error).__name__}: {error} (--traceback shows where)"))
    if played.entry_failure is not None:
        endings.append(Failed(f"the run's seed and table could not be kept beside its record: "
                              f"{played.entry_failure}"))
    if played.agree is False:
        endings.append(BalancesDiffer("the table's balance differs from the strategy's account"))
    try:
        writes.finish("the run is stored")
    except Failed as not_written:
        endings.append(not_written)
    if watch.mail_failure is not None:
        endings.append(MailKept(f"the result mail was not sent ({watch.mail_failure}); it is kept in the outbox"))
    for ending in endings[1:]:
        error_console.print(f"brevant live: {ending}", soft_wrap=True)
    if endings:
        raise endings[0]


def _save_plot(path, settings, watch, console, writes) -> None:
    import Tablehand

    from brevant.render import plots

    stored = None if watch.run_id is None else Tablehand.stored_run(watch.run_id)
    if stored is None or not stored.histories.get("spins"):
        writes.failed.append(f"{path} (the run stored no histories to draw)")
        return
    figure = plots.run_chart(stored.histories["spins"], stored.histories["balances"], stored.record[4],
                             goal=stored.record[5], max_loss=settings.max_loss,
                             title=f"Brevant at {settings.casino} / {settings.table}", currency=settings.currency)
    if writes.write(path, plots.png(figure)):
        console.print(f"Chart of the run saved to {path}", soft_wrap=True)
