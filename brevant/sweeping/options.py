"""Argument types shared by `brevant odds` and `brevant sweep`: lists and ranges of amounts, run counts,
memory sizes and target percentages, each refusing bad text the way argparse reports it (exit status 2)."""
from __future__ import annotations

import argparse
import math
from decimal import Decimal, InvalidOperation

from brevant.amounts import positive_amount

# A range is expanded before anything runs; past this it is almost surely a typo (a step of 0.0001).
MAX_RANGE_VALUES = 10_000

_SIZE_UNITS = {"": 1, "K": 1024, "M": 1024**2, "G": 1024**3, "T": 1024**4}


def amount_values(text: str) -> list:
    """One positive amount, or an inclusive range START:STOP:STEP of them (100:1000:100)."""
    if ":" not in text:
        return [positive_amount(text)]
    parts = text.split(":")
    if len(parts) != 3:
        raise argparse.ArgumentTypeError(f"a range is START:STOP:STEP, not {text!r}")
    start, stop, step = (positive_amount(part) for part in parts)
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


def flatten_axis(groups) -> tuple:
    """The values of a repeated amount option, ascending, each once (1 and 1.0 are the same amount)."""
    seen = {}
    for group in groups or ():
        for value in group:
            seen.setdefault(value, value)
    return tuple(sorted(seen.values()))


def _whole(text: str) -> int:
    """A whole number written as 1000000, 1_000_000 or 1e6."""
    try:
        return int(text)
    except ValueError:
        number = float(text)  # a ValueError here is the caller's "not a number"
        if not math.isfinite(number) or number != int(number):
            raise ValueError(text) from None
        return int(number)


def run_count(text: str) -> int:
    """A positive whole number of runs: 1000000, 1_000_000 or 1e6."""
    return _number(text, _whole, "a whole number of runs", lambda value: value > 0,
                   "the number of runs must be positive")


def state_count(text: str) -> int:
    return _number(text, _whole, "a whole number of states", lambda value: value > 0,
                   "the number of states must be positive")


def memory_size(text: str) -> int:
    """Bytes, with an optional binary suffix: 2G, 512M, 1.5G, 1048576."""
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
    return int(number * _SIZE_UNITS[unit])


def _number(text: str, convert, what: str, acceptable, rule: str):
    """`text` converted, or argparse's error saying it is not `what` or breaks `rule`."""
    try:
        value = convert(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not {what}: {text!r}") from None
    if not acceptable(value):
        raise argparse.ArgumentTypeError(f"{rule}, not {text!r}")
    return value


def target_percentage(text: str) -> float:
    return _number(text, float, "a percentage", lambda value: 0 < value <= 100,
                   "the target must lie above 0 and at most 100 (percent)")


def seed_value(text: str) -> int:
    return _number(text, int, "a whole number", lambda value: 0 <= value < 2**63,
                   "a seed lies from 0 to 2**63 - 1")


def worker_count(text: str) -> int:
    return _number(text, int, "a number of workers", lambda value: value > 0,
                   "the number of workers must be positive")


def seconds(text: str) -> float:
    return _number(text, float, "a number of seconds", lambda value: 0 < value < math.inf,
                   "the time must be positive and finite")


def add_figure_options(parser, *, runs_help: str, seed_help: str, memory_help: str) -> None:
    """--memory-limit, --max-states, --runs and --seed: what decides between the exact chain and an estimate,
    and the estimate's size and seed."""
    from .points import DEFAULT_MAX_STATES

    parser.add_argument("--memory-limit", type=memory_size, default=None, metavar="SIZE",
                        help=f"bound on the exact chain's memory, e.g. 512M or 4G (default: 2G); {memory_help}")
    parser.add_argument("--max-states", type=state_count, default=DEFAULT_MAX_STATES, metavar="N",
                        help="bound on the exact chain's states, since the time to solve it grows with them "
                             "(a few minutes for the default here): past it as past the memory bound "
                             "(default: %(default)s)")
    parser.add_argument("--runs", type=run_count, default=1_000_000, help=f"{runs_help} (default: %(default)s)")
    parser.add_argument("--seed", type=seed_value, default=None, help=seed_help)


def amount_text(value) -> str:
    """How an amount is written in files and tables: as given (100, 0.1), never 100.00000000000001."""
    return repr(value)


def format_bytes(count: int) -> str:
    for unit, size in (("TiB", 1024**4), ("GiB", 1024**3), ("MiB", 1024**2), ("KiB", 1024)):
        if count >= size:
            return f"{count / size:.1f} {unit}"
    return f"{count} bytes"
