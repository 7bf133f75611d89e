"""argparse types for amounts in the table's currency: an int for integer text, else a float, never a
non-finite value."""
import argparse
import math


def amount(text: str) -> int | float:
    """An amount: `int` for integer text ("100"), `float` otherwise ("2.5", "1e3"); refuses what is not a
    number and what is not finite ("nan", "inf")."""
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
    """An amount above zero."""
    value = amount(text)
    if value <= 0:
        raise argparse.ArgumentTypeError(f"must be above zero, not {text!r}")
    return value
