"""The inverse question: the smallest loss limit (or balance) whose exact goal probability reaches a target.

The search runs over whole cents and relies on the figure being non-decreasing in the amount it moves:
- in the loss limit, at a fixed balance: a run with a larger limit plays the very same spins as one with a
  smaller limit until the smaller one stops; that stop is a "no" unless the goal was reached, which stops both.
  More room can only turn a "no" into a "yes".
- in the balance, with the whole balance as the loss limit: a run depends on the balance only through the
  room it leaves above the floor (every amount is whole cents), so this is the loss limit again.
Every figure the search computes is checked against that order afterwards, and a violation is reported with
the answer rather than trusted.
"""
from __future__ import annotations

from dataclasses import dataclass, field

from .points import Bound

MAX_LOSS = "max-loss"
BALANCE = "balance"

# The balance search grows its bracket by doubling up to here (a hundred million in the table's currency)
# unless the exact chain's bound stops it first.
BALANCE_CEILING_CENTS = 10**10


def cents_amount(cents: int):
    """Whole cents as the amount a user would type: 500 for 50000 cents, 123.45 for 12345."""
    return cents // 100 if cents % 100 == 0 else cents / 100


def to_cents(value) -> int:
    return int(round(round(value, 2) * 100))


@dataclass
class SearchSpec:
    solve_for: str  # MAX_LOSS or BALANCE
    base_unit: object
    goal: object
    initial_balance: object = None  # the fixed balance of a loss limit search
    target: float = 50.0

    def point(self, cents: int) -> tuple:
        amount = cents_amount(cents)
        if self.solve_for == MAX_LOSS:
            return (self.base_unit, self.initial_balance, self.goal, amount)
        return (self.base_unit, amount, self.goal, amount)

    def first_stake_cents(self) -> int:
        # Below the level-1 stake no spin is played, so nothing smaller can reach a positive target.
        return max(1, to_cents(6 * self.base_unit))


@dataclass
class SearchResult:
    spec: SearchSpec
    answer_cents: int | None  # None: the target is not reached within the bracket
    percentage: float | None  # the figure at the answer (or at the top of the bracket when not reached)
    below: float | None  # the figure one cent below the answer, when it was computed
    top_cents: int  # the largest amount the search could try
    limited_by: str  # why the bracket ends there: "balance", "chain bound" or "ceiling"
    figures: dict = field(default_factory=dict)  # cents -> percentage, every figure computed
    violations: list = field(default_factory=list)  # (cents, percentage, cents, percentage) out of order

    @property
    def answer(self):
        return None if self.answer_cents is None else cents_amount(self.answer_cents)


def ceiling_cents(spec: SearchSpec, bound: Bound) -> tuple[int, str]:
    """The largest amount worth searching: the balance itself for a loss limit, and for either search no more
    than the largest amount whose exact chain fits the bound. Found from chain sizes alone, nothing solved."""
    low = spec.first_stake_cents()
    if spec.solve_for == MAX_LOSS:
        top, reason = to_cents(spec.initial_balance), "balance"
    else:
        top, reason = BALANCE_CEILING_CENTS, "ceiling"
    if top < low or bound.fits(spec.point(top)):
        return top, reason
    if not bound.fits(spec.point(low)):
        return low - 1, "chain bound"
    good, bad = low, top
    # Doubling first keeps the bisection's chain sizes near the answer, then bisection over cents.
    while good * 2 < bad and bound.fits(spec.point(good * 2)):
        good *= 2
    bad = min(bad, good * 2)
    while bad - good > 1:
        middle = (good + bad) // 2
        if bound.fits(spec.point(middle)):
            good = middle
        else:
            bad = middle
    return good, "chain bound"


def search(spec: SearchSpec, top: int, width: int):
    """Generator: yields lists of cents to evaluate and is sent {cents: percentage} for each list; returns
    (answer cents or None, figures). Grows a bracket by doubling from the first stake, then narrows it with
    `width` probes per round."""
    figures: dict[int, float] = {}

    def ask(values):
        wanted = [value for value in values if value not in figures]
        if wanted:
            figures.update((yield wanted))

    low = spec.first_stake_cents()
    if top < low:
        return None, figures
    # Doubling: find `high` with f(high) >= target, `below` the last amount known to fall short.
    below, high = low - 1, low
    while True:
        yield from ask([high])
        value = figures[high]
        if value is None:
            return None, figures
        if value >= spec.target:
            break
        if high >= top:
            return None, figures
        below, high = high, min(high * 2, top)
    # Narrowing: the answer lies in (below, high].
    while high - below > 1:
        span = high - below
        count = min(width, span - 1)
        probes = sorted({below + span * (i + 1) // (count + 1) for i in range(count)} - {below, high})
        yield from ask(probes)
        for cents in probes:
            value = figures[cents]
            if value is None:
                return None, figures
            if value >= spec.target:
                high = cents
                break
            below = cents
    return high, figures


# Two exact figures that are equal in truth may differ in their last bits (the chain sums its probabilities
# in floating point, to about 1e-12 absolute): only a fall larger than this, in percentage points, breaks the
# order.
ORDER_TOLERANCE = 1e-9


def order_violations(figures: dict) -> list:
    """Pairs of neighbouring amounts whose figures fall as the amount rises."""
    ordered = sorted((cents, value) for cents, value in figures.items() if value is not None)
    return [(a, fa, b, fb) for (a, fa), (b, fb) in zip(ordered, ordered[1:]) if fb < fa - ORDER_TOLERANCE]


def finish(spec: SearchSpec, answer: int | None, figures: dict, top: int, limited_by: str) -> SearchResult:
    at = answer if answer is not None else (top if top in figures else None)
    below = figures.get(answer - 1) if answer is not None else None
    return SearchResult(spec, answer, figures.get(at) if at is not None else None, below, top, limited_by,
                        dict(figures), order_violations(figures))

