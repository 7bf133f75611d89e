"""argparse types shared by the subcommands, beside the amounts: whole numbers with a lower bound and lengths
of time."""
import argparse
import math


def whole_number(minimum: int, noun: str = "whole number"):
    """A type for integers of at least `minimum`; `noun` names what is expected in the messages."""

    def parse(text: str) -> int:
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"not a {noun}: {text!r}") from None
        if value < minimum:
            raise argparse.ArgumentTypeError(f"must be {minimum} or more, not {text!r}")
        return value

    parse.__name__ = noun.replace(" ", "_")  # argparse names the type in its messages
    return parse


def seconds(text: str) -> float:
    """A positive, finite number of seconds."""
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number of seconds: {text!r}") from None
    if not math.isfinite(value) or value <= 0:
        raise argparse.ArgumentTypeError(f"must be a positive number of seconds, not {text!r}")
    return value


def seconds_or_zero(text: str) -> float:
    """Seconds, where 0 is allowed too."""
    try:
        if float(text) == 0:
            return 0.0
    except ValueError:
        pass
    return seconds(text)


def png_file(text: str):
    """A file name for a PNG chart: it must end in .png, so that nobody gets PNG bytes in a .jpg."""
    from pathlib import Path

    path = Path(text)
    if path.suffix.lower() != ".png":
        raise argparse.ArgumentTypeError(f"charts are written as PNG: give a file name ending in .png, not {text!r}")
    return path
