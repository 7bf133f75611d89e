"""Every argparse type of the `brevant` command, in one place, and the option group that `odds` and `sweep`
share. Each type refuses bad text the way argparse reports it, `argument --goal: ...` under the subcommand's
usage (exit status 2), so every message names the option as the user typed it.

Amounts follow one rule in every subcommand: a positive, finite number of at most MAX_AMOUNT. A run rounds the
amounts of money (balance, goal, loss limit) to cents before its first spin, and a table keeps nothing finer, so
each of them must be at least a cent once rounded; the base unit, a multiplier of the stakes, is used as given."""
from __future__ import annotations

import argparse
import math
import unicodedata
from decimal import Decimal, InvalidOperation
from email.errors import HeaderParseError
from email.headerregistry import Address
from pathlib import Path

# The odds module's own bound on every amount. A live run stays exact in cents far beyond it: doubles hold
# whole cents exactly up to 2**53 / 100 (about 9e13), and no balance of a run passes balance + goal +
# 2 x (goal + loss limit).
MAX_AMOUNT = 10**12

# A range is expanded before anything runs; past this it is almost surely a typo (a step of 0.0001).
MAX_RANGE_VALUES = 10_000

LONGEST_SCAN = 100  # the expected wait grows as (37/17)**length: past it, beyond any table's life
LARGEST_SEED = 2**63 - 1  # what every seed of the command fits in: the odds module's and the wheel's

_SIZE_UNITS = {"": 1, "K": 1024, "M": 1024**2, "G": 1024**3, "T": 1024**4}

# Characters no record store, mail header or terminal line carries as text: controls (a line break would
# split a mail header), lone surrogates (text that is no longer characters) and the Unicode line breaks.
_UNCARRIED = {"Cc", "Cs", "Zl", "Zp"}


# --- amounts -----------------------------------------------------------------------------------------------

def amount(text: str) -> int | float:
    """A number as typed: `int` for integer text ("100"), `float` otherwise ("2.5", "1e3"); never a non-finite
    value ("nan", "inf")."""
    cleaned = text.strip()
    try:
        return int(cleaned)
    except ValueError:
        pass
    try:
        value = float(cleaned)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number: {text!r}") from None
    if not math.isfinite(value):
        raise argparse.ArgumentTypeError(f"must be a finite number, not {text!r}")
    return value


def positive_amount(text: str) -> int | float:
    """An amount above zero and at most MAX_AMOUNT."""
    value = amount(text)
    if value <= 0:
        raise argparse.ArgumentTypeError(f"must be above zero, not {text!r}")
    if value > MAX_AMOUNT:
        raise argparse.ArgumentTypeError(f"must be at most {MAX_AMOUNT:.0e}, not {text!r}".replace("e+", "e"))
    return value


def base_unit(text: str) -> int | float:
    """The unit stake (also a chip value): a positive amount, to any precision."""
    return positive_amount(text)


def money(text: str) -> int | float:
    """An amount of money, balance, goal or loss limit: a positive amount that is still one in cents."""
    value = positive_amount(text)
    if round(value, 2) == 0:
        raise argparse.ArgumentTypeError(f"rounds to 0.00 in cents, as the run counts it, not {text!r}")
    return value


def amount_values(kind):
    """A type for one amount of `kind` (base_unit or money), or an inclusive range START:STOP:STEP of them
    (100:1000:100)."""

    def parse(text: str) -> list:
        if ":" not in text:
            return [kind(text)]
        parts = text.split(":")
        if len(parts) != 3:
            raise argparse.ArgumentTypeError(f"a range is START:STOP:STEP, not {text!r}")
        start, stop, step = (kind(part) for part in parts)
        if stop < start:
            raise argparse.ArgumentTypeError(f"the range {text!r} ends below its start")
        # Decimal steps, so that 0.1:0.5:0.1 gives 0.3 and not 0.30000000000000004.
        first, last, by = (Decimal(part.strip()) for part in parts)
        count = int((last - first) / by) + 1
        if count > MAX_RANGE_VALUES:
            raise argparse.ArgumentTypeError(f"the range {text!r} has {count} values, more than {MAX_RANGE_VALUES}")
        integral = all(isinstance(value, int) for value in (start, stop, step))
        values = [first + by * i for i in range(count)]
        return [int(value) if integral else float(value) for value in values]

    return parse


def flatten_axis(groups) -> tuple:
    """The values of a repeated amount option, ascending, each once (1 and 1.0 are the same amount)."""
    seen = {}
    for group in groups or ():
        for value in group:
            seen.setdefault(value, value)
    return tuple(sorted(seen.values()))


# --- whole numbers, seeds and counts -------------------------------------------------------------------------

def _number(text: str, convert, what: str, acceptable, rule: str):
    """`text` converted, or argparse's error saying it is not `what` or breaks `rule`."""
    try:
        value = convert(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not {what}: {text!r}") from None
    if not acceptable(value):
        raise argparse.ArgumentTypeError(f"{rule}, not {text!r}")
    return value


def _whole(text: str) -> int:
    """A whole number written as 1000000, 1_000_000 or 1e6."""
    try:
        return int(text)
    except ValueError:
        number = float(text)  # a ValueError here is the caller's "not a number"
        if not math.isfinite(number) or number != int(number):
            raise ValueError(text) from None
        return int(number)


def whole_number(minimum: int, noun: str = "whole number"):
    """A type for integers of at least `minimum`; `noun` names what is expected in the messages."""

    def parse(text: str) -> int:
        return _number(text, int, f"a {noun}", lambda value: value >= minimum, f"must be {minimum} or more")

    return parse


def scan_length(text: str) -> int:
    """The scan before each bet: results in a row outside the strategy's numbers, 0 for none, at most the
    longest scan the odds module takes on."""
    return _number(text, int, "a whole number", lambda value: 0 <= value <= LONGEST_SCAN,
                   f"must be from 0 to {LONGEST_SCAN}")


def seed(text: str) -> int:
    """A seed to replay a run, an estimate or a sweep."""
    return _number(text, int, "a seed", lambda value: 0 <= value <= LARGEST_SEED,
                   "must be 0 or more and below 2**63")


def run_count(text: str) -> int:
    """A positive whole number of runs: 1000000, 1_000_000 or 1e6."""
    return _number(text, _whole, "a whole number of runs", lambda value: value > 0,
                   "the number of runs must be positive")


def state_count(text: str) -> int:
    return _number(text, _whole, "a whole number of states", lambda value: value > 0,
                   "the number of states must be positive")


def worker_count(text: str) -> int:
    return _number(text, int, "a number of workers", lambda value: value > 0,
                   "the number of workers must be positive")


def target_percentage(text: str) -> float:
    return _number(text, float, "a percentage", lambda value: 0 < value <= 100,
                   "the target must lie above 0 and at most 100 (percent)")


def memory_size(text: str) -> int:
    """Bytes, with an optional binary suffix: 2G, 512M, 1.5G, 1048576; never a size that rounds to nothing."""
    cleaned = text.strip().upper().removesuffix("IB").removesuffix("B")
    unit = cleaned[-1:] if cleaned[-1:] in _SIZE_UNITS else ""
    try:
        number = Decimal(cleaned[: len(cleaned) - len(unit)])
    except InvalidOperation:
        raise argparse.ArgumentTypeError(f"not a memory size: {text!r} (bytes, or with K, M, G, T)") from None
    if not number.is_finite() or number <= 0:
        raise argparse.ArgumentTypeError(f"the memory size must be positive, not {text!r}")
    if number * _SIZE_UNITS[unit] > 2**63 - 1:  # Brevant_Odds takes counts up to there
        raise argparse.ArgumentTypeError(f"the memory size must be at most 2**63 - 1 bytes, not {text!r}")
    size = int(number * _SIZE_UNITS[unit])
    if size < 1:
        raise argparse.ArgumentTypeError(f"the memory size {text!r} is less than one byte")
    return size


# --- lengths of time ---------------------------------------------------------------------------------------

def seconds(text: str) -> float:
    """A positive, finite number of seconds."""
    return _number(text, float, "a number of seconds", lambda value: 0 < value < math.inf,
                   "must be a positive number of seconds")


def seconds_or_zero(text: str) -> float:
    """Seconds, where 0 is allowed too."""
    return _number(text, float, "a number of seconds", lambda value: 0 <= value < math.inf,
                   "must be 0 or a positive number of seconds")


# --- files, addresses and names ----------------------------------------------------------------------------

def png_file(text: str) -> Path:
    """A file name for a chart: every chart is written as PNG, so the name must end in .png (nobody gets PNG
    bytes in a .jpg)."""
    path = Path(text)
    if path.suffix.lower() != ".png":
        raise argparse.ArgumentTypeError(f"charts are written as PNG: give a file name ending in .png, not {text!r}")
    return path


def mail_address(text: str) -> str:
    """One mail address, local-part@domain, with nothing around it: no display name, no second address."""
    _carried(text)
    try:
        address = Address(addr_spec=text)
    except (HeaderParseError, ValueError, IndexError) as error:
        raise argparse.ArgumentTypeError(f"not one mail address ({error}): {text!r}") from None
    if not address.username or not address.domain or address.addr_spec != text:
        raise argparse.ArgumentTypeError(f"not one mail address of the form name@domain: {text!r}")
    return text


def name(text: str) -> str:
    """A casino or table name: any text a record store, a mail header and a terminal line carry as it is."""
    return _carried(text)


def _carried(text: str) -> str:
    for character in text:
        if unicodedata.category(character) in _UNCARRIED:
            raise argparse.ArgumentTypeError(f"{character!r} cannot be stored or mailed (a control character, "
                                             f"line break or broken character): {text!r}")
    return text


# --- the option group of odds and sweep --------------------------------------------------------------------

def add_table_options(parser, *, limit_type=positive_amount, limit_help: str) -> None:
    """--table-limit, --scan-length, --casino and --spin-seconds: the table a run is played at."""
    from brevant.engine.table import DEFAULT_SPIN_SECONDS

    parser.add_argument("--table-limit", type=limit_type, nargs="+", default=None, metavar="LIMIT", help=limit_help)
    parser.add_argument("--scan-length", type=scan_length, default=0, metavar="N",
                        help="with --table-limit: the scan before each bet, N results in a row outside the "
                             "strategy's numbers, as the live run's number (default: 0, no scan)")
    parser.add_argument("--casino", type=name, default=None, metavar="NAME",
                        help="with --table-limit: the casino, for the way its scan counts results (\"Stake_us\" "
                             "apart from the others; default: any other)")
    parser.add_argument("--spin-seconds", type=seconds, default=None, metavar="SECONDS",
                        help="with --table-limit: the seconds one spin of the table takes, betting included "
                             f"(default: {DEFAULT_SPIN_SECONDS:g}, a live dealer table's round)")


def tables_of(args) -> tuple:
    """The brevant.engine.table.Table of each limit of the options add_table_options adds, in the order given
    (each once); none without --table-limit, where the others given alone are a UsageError (they would change
    nothing)."""
    from brevant.engine.table import DEFAULT_SPIN_SECONDS, Table
    from brevant.errors import UsageError

    if args.table_limit is None:
        given = [option for option, value, default in (("--scan-length", args.scan_length, 0),
                                                        ("--casino", args.casino, None),
                                                        ("--spin-seconds", args.spin_seconds, None))
                 if value != default]
        if given:
            verb = "describes" if len(given) == 1 else "describe"
            raise UsageError(f"{' and '.join(given)} {verb} the table of --table-limit; give --table-limit too")
        return ()
    spin_seconds = DEFAULT_SPIN_SECONDS if args.spin_seconds is None else args.spin_seconds
    limits = dict.fromkeys(args.table_limit)  # 10 and 10.0 are one limit
    return tuple(Table(limit, args.scan_length, args.casino, spin_seconds) for limit in limits)


def add_figure_options(parser, *, runs_help: str, seed_help: str, memory_help: str) -> None:
    """--memory-limit, --max-states, --runs and --seed: what decides between the exact chain and an estimate,
    and the estimate's size and seed."""
    from brevant.engine.points import DEFAULT_MAX_STATES

    parser.add_argument("--memory-limit", type=memory_size, default=None, metavar="SIZE",
                        help=f"bound on the exact chain's memory, e.g. 512M or 4G (default: 2G); {memory_help}")
    parser.add_argument("--max-states", type=state_count, default=DEFAULT_MAX_STATES, metavar="N",
                        help="bound on the exact chain's states, since the time to solve it grows with them "
                             "(a few minutes for the default here): past it as past the memory bound "
                             "(default: %(default)s)")
    parser.add_argument("--runs", type=run_count, default=1_000_000, help=f"{runs_help} (default: %(default)s)")
    parser.add_argument("--seed", type=seed, default=None, help=seed_help)
