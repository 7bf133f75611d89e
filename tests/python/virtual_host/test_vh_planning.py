"""Placement planning of the virtual table: exact chip combinations, doubling plans, and amounts refused."""
from decimal import Decimal
from fractions import Fraction

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import Tablehand
from roulette.config import Config
from roulette.money import to_cents
from roulette.planning import replay

CASINO, TABLE = "Evo", 3
DEFAULT_CHIPS = (0.1, 0.5, 1, 2, 5, 10, 25, 100, 500)
# Greedy is wrong here: 0.8 is 0.4 + 0.4, not 0.5 + 0.1 + 0.1 + 0.1.
AWKWARD_CHIPS = (0.1, 0.4, 0.5, 3)


def fewest_by_search(cents, chips_cents):
    best = [0] + [None] * cents
    for value in range(1, cents + 1):
        options = [best[value - c] for c in chips_cents if c <= value and best[value - c] is not None]
        best[value] = min(options) + 1 if options else None
    return best[cents]


def configured(tmp_path, **changes):
    Tablehand.configure(Config(seed=1, data_dir=tmp_path, **changes))
    return Tablehand


@pytest.mark.parametrize("amount, cents", [
    (1, 100), (True, 100), (0.1, 10), (2.675, 267.5), (0.07, 7), (12.3, 1230), (Fraction(1, 4), 25),
    (Decimal("4.10"), 410), (0, 0),
])
def test_amounts_are_read_as_exact_cents(amount, cents):
    if cents != int(cents):
        with pytest.raises(ValueError, match="whole number of cents"):
            to_cents(amount)
    else:
        assert to_cents(amount) == cents


@pytest.mark.parametrize("amount, error", [(float("nan"), ValueError), ("5", TypeError), (None, TypeError)])
def test_non_amounts_are_refused(amount, error):
    with pytest.raises(error):
        to_cents(amount)


@pytest.mark.parametrize("chips, stake", [(DEFAULT_CHIPS, 8.7), (DEFAULT_CHIPS, 1234.5), (AWKWARD_CHIPS, 0.8),
                                          (AWKWARD_CHIPS, 6.8)])
def test_best_combination_is_exact_fewest_and_largest_first(tmp_path, chips, stake):
    host = configured(tmp_path, chips={"USD": chips})
    combination = host.find_best_combination(CASINO, TABLE, "USD", stake, 1)
    chips_cents = [to_cents(c) for c in chips]
    assert sum(to_cents(chip) * count for chip, count in combination.items()) == to_cents(stake)
    assert sum(combination.values()) == fewest_by_search(to_cents(stake), chips_cents)
    assert list(combination) == sorted(combination, reverse=True)
    assert all(chip in chips for chip in combination) and all(count > 0 for count in combination.values())


@settings(max_examples=150, deadline=None)
@given(units=st.integers(min_value=1, max_value=3000), awkward=st.booleans())
def test_every_multiple_of_the_smallest_chip_is_made_exactly_with_fewest_chips(tmp_path_factory, units, awkward):
    chips = AWKWARD_CHIPS if awkward else DEFAULT_CHIPS
    host = configured(tmp_path_factory.mktemp("plan"), chips={"USD": chips})
    stake = round(units * chips[0], 2)
    combination = host.find_best_combination(CASINO, TABLE, "USD", stake, 1)
    assert sum(to_cents(chip) * count for chip, count in combination.items()) == units * 10
    assert sum(combination.values()) == fewest_by_search(units * 10, [to_cents(c) for c in chips])
    assert host.find_best_combination(CASINO, TABLE, "USD", stake, 1) == combination


@settings(max_examples=150, deadline=None)
@given(units=st.integers(min_value=1, max_value=2000), policy=st.sampled_from(["auto", "double"]),
       awkward=st.booleans())
def test_street_plans_leave_exactly_a_quarter_on_each_street(tmp_path_factory, units, policy, awkward):
    chips = AWKWARD_CHIPS if awkward else DEFAULT_CHIPS
    host = configured(tmp_path_factory.mktemp("plan"), chips={"USD": chips}, placement=policy)
    street_total = round(4 * units * chips[0], 2)
    answer = host.optimize_bet_placement(CASINO, TABLE, "USD", 4, street_total, 1)
    if answer == "Old way":
        assert policy == "auto"
        return
    bets, doubles = answer
    assert len(bets) == len(doubles) and all(chip in chips for chip in bets)
    assert replay(zip([to_cents(b) for b in bets], doubles)) == units * 10
    # The same plan, clicked on the table, leaves exactly that on the four streets.
    host.can_I_bet(CASINO, TABLE)
    for chip, presses in zip(bets, doubles):
        host.click_at_base_unit(CASINO, TABLE, "USD", chip, 1000, 1000, 1)
        for street in (3, 6, 7, 10):
            host.click_on_triple(CASINO, TABLE, street)
        for _ in range(presses):
            host.click_at_double(CASINO, TABLE, 1000, 1)
    layout = host.table_state(CASINO, TABLE).layout
    assert layout == {("street", s): Decimal(units * 10) / 100 for s in (3, 6, 7, 10)}


@pytest.mark.parametrize("policy, street_total, expected", [
    ("auto", 4, "Old way"),  # one chip of 1 on each street: nothing beats it
    ("auto", 16, ([2], [1])),  # 2 then a double: 5 clicks instead of 8
    ("auto", 3.2, ([0.1], [3])),  # 0.1 doubled three times is 0.8 per street
    ("old", 16, "Old way"),
    ("double", 4, ([1], [0])),
])
def test_placement_policy(tmp_path, policy, street_total, expected):
    host = configured(tmp_path, placement=policy)
    assert host.optimize_bet_placement(CASINO, TABLE, "USD", 4, street_total, 1) == expected


@pytest.mark.parametrize("call, match", [
    (lambda h: h.find_best_combination(CASINO, TABLE, "USD", 0.05, 1), "cannot be made"),
    (lambda h: h.find_best_combination(CASINO, TABLE, "USD", 0.333, 1), "whole number of cents"),
    (lambda h: h.find_best_combination(CASINO, TABLE, "USD", -1, 1), "negative"),
    (lambda h: h.find_best_combination(CASINO, TABLE, "XYZ", 1, 1), "no chips in currency"),
    (lambda h: h.optimize_bet_placement(CASINO, TABLE, "USD", 4, 0.2, 1), "cannot be made"),
    (lambda h: h.optimize_bet_placement(CASINO, TABLE, "USD", 4, 0.3, 1), "equal whole-cent"),
    (lambda h: h.optimize_bet_placement(CASINO, TABLE, "USD", 0, 4, 1), "positive integer"),
])
def test_amounts_no_chips_can_make_are_refused(tmp_path, call, match):
    host = configured(tmp_path, placement="double")
    with pytest.raises(ValueError, match=match):
        call(host)


def test_old_way_is_refused_too_when_its_stake_cannot_be_made(tmp_path):
    host = configured(tmp_path, placement="old")
    with pytest.raises(ValueError, match="cannot be made"):
        host.optimize_bet_placement(CASINO, TABLE, "USD", 4, 0.2, 1)
