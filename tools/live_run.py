"""A live run of the Brevant strategy at the stand-in host's virtual roulette table.

Configures the virtual table, puts its clock into the strategy's namespace, plays one
run with Brevant_Strategy and reports the outcome, the stored record, the table's own
balance against the strategy's account, and where the result mail went.
"""
import argparse
import os
import sys
import tempfile
from decimal import Decimal
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "virtual_host"))


def amount(text):
    return int(text) if text.lstrip("-").isdigit() else float(text)


def parse(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--casino", default="Virtual Casino")
    p.add_argument("--table", default="table-1")
    p.add_argument("--currency", default="USD")
    p.add_argument("--base-unit", type=amount, default=1)
    p.add_argument("--balance", type=amount, default=1000, help="starting balance (also the table's bankroll)")
    p.add_argument("--goal", type=amount, default=100)
    p.add_argument("--max-loss", type=amount, default=500)
    p.add_argument("--number", type=int, default=2,
                   help="scan length; 0 takes it from the settings file (written with --wait)")
    p.add_argument("--wait", default="2", help="the settings file's \"wait\" when --number is 0")
    p.add_argument("--to", default="player@example.org", help="recipient of the result mail")
    p.add_argument("--seed", type=int, default=7, help="the virtual wheel's seed")
    p.add_argument("--data-dir", type=Path, default=None, help="records and outbox (default: a new temporary folder)")
    p.add_argument("--live-stats", action="store_true", help="open the live statistics window")
    p.add_argument("--window-seconds", type=float, default=3.0,
                   help="how long the window stays up at the end of the run")
    p.add_argument("--wall-clock", action="store_true", help="play in real time instead of on the virtual clock")
    return p.parse_args(argv)


def main(argv=None):
    args = parse(argv)
    data_dir = args.data_dir or Path(tempfile.mkdtemp(prefix="brevant-live-"))
    data_dir.mkdir(parents=True, exist_ok=True)

    import Tablehand

    Tablehand.configure(seed=args.seed, bankroll=args.balance, data_dir=str(data_dir),
                        clock="wall" if args.wall_clock else "virtual", auto_close=args.window_seconds)
    import Brevant

    Brevant.time = Tablehand.get_clock()
    if args.number == 0:
        os.environ.setdefault("APPDATA", str(data_dir / "appdata"))
        folder = Path(os.environ["APPDATA"]) / "Quillmark_Roulette"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "form_data.txt").write_text('{"wait": "%s"}' % args.wait)

    print(f"Playing Brevant at {args.casino} / {args.table}: base unit {args.base_unit}, balance {args.balance}, "
          f"goal {args.goal}, loss limit {args.max_loss}, scan length {args.number or args.wait}")
    Brevant.Brevant_Strategy(args.casino, args.table, args.currency, args.base_unit, args.balance, args.goal,
                             args.max_loss, args.number, args.to, 1, args.live_stats)

    run = Tablehand.stored_runs()[-1]
    date, casino, strategy, base_unit, initial, goal, balance, outcome, duration = run.record
    table = Tablehand.table_state(args.casino, args.table)
    print(f"Outcome: {outcome} after {len(table.settlements)} spins of the table, balance {balance} "
          f"(started at {initial}, goal {goal}), duration {duration} on the table's clock, {date}")
    agree = table.balance == Decimal(str(balance))
    print(f"The table's own balance: {table.balance} ({'agrees with' if agree else 'DIFFERS from'} the strategy's account)")
    print(f"Records: {data_dir / 'records.sqlite3'}; result mail in {data_dir / 'outbox'}")
    return 0 if agree else 1


if __name__ == "__main__":
    sys.exit(main())
