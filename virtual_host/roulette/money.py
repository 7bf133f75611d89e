"""Exact money for the virtual table: amounts held as integer cents.

The strategy hands over ints and floats that it has already rounded to cents; a float is read by its shortest
repr (0.1 is ten cents, not the binary value just below it), so no cent is ever lost or invented.
"""
from __future__ import annotations

import math
from decimal import Decimal
from fractions import Fraction
from numbers import Rational


def to_cents(amount) -> int:
    """The amount as whole cents; ValueError when it is not a whole number of cents."""
    if isinstance(amount, float):
        if not math.isfinite(amount):
            raise ValueError(f"amount {amount!r} is not a finite number")
        exact = Fraction(repr(amount))
    elif isinstance(amount, (Rational, Decimal)):  # int and bool are Rational
        if isinstance(amount, Decimal) and not amount.is_finite():
            raise ValueError(f"amount {amount!r} is not a finite number")
        exact = Fraction(amount)
    else:
        raise TypeError(f"amount must be a number, not {type(amount).__name__}")
    cents = exact * 100
    if cents.denominator != 1:
        raise ValueError(f"amount {amount!r} is not a whole number of cents")
    return cents.numerator


def from_cents(cents: int) -> Decimal:
    return Decimal(cents).scaleb(-2)


def format_cents(cents: int) -> str:
    sign = "-" if cents < 0 else ""
    whole, part = divmod(abs(cents), 100)
    return f"{sign}{whole}.{part:02d}"
