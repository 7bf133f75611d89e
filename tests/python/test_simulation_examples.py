"""Worked runs of fibo, Brevant_Simulator and Brevant_Percentage on scripted spins, and how the simulation treats
integers, other numeric types and non-numbers (always measured against the plain-Python transcription)."""

import random
import sys
from decimal import Decimal, InvalidOperation
from fractions import Fraction

import pytest

from reference import simulation as reference
from support.covered_numbers import CORNER_NUMBERS, STREET_NUMBERS, WINNING_NUMBERS

WAIT_LINE = "Please wait while calculating the probability ...\n"


class ScriptedRandom:
    """Stands in for the `random` module: every randint(0, 36) hands out the next scripted spin."""

    def __init__(self, spins):
        self.spins = list(spins)
        self.drawn = 0

    def randint(self, a, b):
        assert (a, b) == (0, 36), f"randint called with ({a!r}, {b!r}) instead of (0, 36)"
        if self.drawn == len(self.spins):
            pytest.fail(f"the run wanted more than the {len(self.spins)} scripted spins")
        spin = self.spins[self.drawn]
        self.drawn += 1
        return spin

    def assert_used_up(self):
        assert self.drawn == len(self.spins), f"the run drew {self.drawn} of {len(self.spins)} scripted spins"


@pytest.fixture
def script(brevant, monkeypatch):
    """Puts a ScriptedRandom with the given spins into the module namespace and returns it."""

    def install(spins):
        scripted = ScriptedRandom(spins)
        monkeypatch.setattr(brevant, "random", scripted)
        return scripted

    return install


def outcome(call):
    """What a call did, in a form two implementations can be compared by: its value or its exception."""
    try:
        value = call()
    except ValueError as error:
        # The base_unit rejection is ours; only its naming of base_unit is fixed, not the whole text.
        assert "base_unit" in str(error), str(error)
        return ("raises", ValueError, "base_unit")
    except Exception as error:
        return ("raises", type(error), str(error))
    return ("returns", type(value), value)


# ---------------------------------------------------------------------------------------------------------------
# fibo

FIBO_TABLE = [(-3, 1), (0, 1), (1, 1), (2, 2), (3, 3), (4, 5), (5, 8), (6, 13), (7, 21), (8, 34), (9, 55),
              (10, 89), (11, 144), (12, 233), (40, 165580141)]


@pytest.mark.parametrize(("n", "expected"), FIBO_TABLE)
def test_fibo_table(brevant, n, expected):
    value = brevant.fibo(n)
    assert value == expected and type(value) is int


# Beyond 64 bits on limbs of its own: 1000 within the first stretch the call keeps the interpreter for,
# 30_000 mostly with it released.
@pytest.mark.parametrize("n", [91, 92, 93, 200, 1000, 30_000])
def test_fibo_is_exact_beyond_64_bits(brevant, n):
    assert brevant.fibo(n) == reference.fibo(n)


@pytest.mark.parametrize("n", [True, False])
def test_fibo_of_a_bool_counts_it_as_an_integer(brevant, n):
    assert brevant.fibo(n) == 1


@pytest.mark.parametrize("n", [2.0, "3", None, Fraction(3), Decimal(3), 3 + 0j])
def test_fibo_rejects_non_integers_as_the_runtime_does(brevant, n):
    expected = outcome(lambda: reference.fibo(n))
    assert expected[0] == "raises" and expected[1] is TypeError
    assert outcome(lambda: brevant.fibo(n)) == expected


# ---------------------------------------------------------------------------------------------------------------
# Brevant_Simulator on scripted spins

# (base_unit, initial_balance, goal, max_loss), every spin of the run, the answer. A run must draw exactly its
# script: drawing more fails inside ScriptedRandom, drawing fewer fails in assert_used_up.
EXAMPLE_RUNS = {
    "goal zero plays nothing": ((1, 100, 0, 100), [], "yes"),
    "negative goal plays nothing": ((1, 100, -5, 100), [], "yes"),
    "first stake does not fit": ((1, 100, 10, 5), [], "no"),
    "one spin fits, a miss ends it": ((1, 100, 10, 6), [0], "no"),
    "street hit reaches the goal": ((1, 100, 6, 100), [7], "yes"),
    # 94 at level 2, then 94 - 12 + 18 = 100 >= 100: a reset, so the misses stake 6, 12, 18, 26, 36 down to 2.
    "recovering corner hit resets": ((1, 100, 50, 100), [0, 11, 0, 0, 0, 0, 0], "no"),
    # 82 at level 3, then 82 - 18 + 36 = 100: back at the last balance is a reset too (stakes 6, 12, 18 follow).
    "hit back to the last balance resets": ((1, 100, 100, 50), [0, 0, 7, 0, 0, 0], "no"),
    # Resets at 1006 and 1009 raise the last balance, so the corner hit at level 3 (1000) falls short of it.
    "a reset raises the last balance": ((1, 1000, 20, 50), [7, 11, 0, 0, 11, 0, 0], "no"),
    # 91 < 100 after the hit, level 3 -> 2: misses from 91 stake 12, 18, 26, 36 down to -1 >= -10.
    "short corner hit steps down": ((1, 100, 50, 110), [0, 0, 11, 0, 0, 0, 0], "no"),
    # Six misses leave 852 at level 7; the corner hit gives 971, level 6, and (971 - 70) + 117 = 1018 > 1000
    # takes it to 5: stakes 36, 50, 70, 100, 146, 218, 332 then leave 19.
    "second lowering": ((1, 1000, 100, 1000), [0] * 6 + [11] + [0] * 7, "no"),
    # 915 at level 6 (last balance 1003): the corner hit gives 982, level 5, and (982 - 50) + 72 = 1004 > 1003
    # takes it to 4 (stake 26, not 36), which the misses down to the floor of 800 show.
    "second lowering from level 5": ((1, 1000, 50, 200), [11, 0, 0, 0, 0, 11, 0, 0, 11, 0, 0, 0, 0], "no"),
    # 911 at level 6: the corner hit gives 978, level 5, and (978 - 50) + 72 = 1000 is not above 1000.
    "second lowering is strict": ((1, 1000, 200, 500), [0, 0, 0, 7, 0, 7, 0, 11, 0, 0, 0, 11] + [0] * 5, "no"),
    # 902 at level 6: the corner hit gives 969, level 5; the test takes the stake just played, 50:
    # (969 - 50) + 72 = 991, so it stays 5 (with the next stake, 36, it would be 1005).
    "second lowering with the old stake": ((1, 1000, 100, 200), [0, 0, 0, 0, 0, 11, 0, 7, 0, 0], "no"),
    # 888 at level 6: the corner hit gives 955, level 5; the credit is taken at the lowered level, 72:
    # (955 - 50) + 72 = 977, so it stays 5 (at level 6, 117, it would be 1022).
    "second lowering at the lowered level": ((1, 1000, 50, 200), [0, 0, 0, 0, 0, 7, 0, 11, 0, 0], "no"),
    # Balances after the hits 962, 981, 990, 996, 999 at levels 4, 3, 2, 1, 1; the misses from 999 then
    # stake 6, 12, ... 218 down to 317.
    "hits step down to level 1": ((1, 1000, 100, 1000), [0, 0, 0, 0, 7, 11, 11, 11, 11] + [0] * 10, "no"),
    # Rounded to cents the start is 100.12 and the target 106.12, which one street hit reaches exactly.
    "start rounded to cents": ((1, 100.125, 6, 100), [7], "yes"),
    # An integer start stays exact: 2**60 + 6 is short of 2**60 + 7, so it takes a second hit.
    "integers stay exact": ((1, 2**60, 7, 6), [7, 7], "yes"),
    # Sums of amounts are compared in cents. 1.1 + 0.3 is 1.4000000000000001 as a float; the corner hit to
    # 1.1 - 0.6 + 0.9 = 1.40 reaches the goal line of 1.40.
    "goal line in cents": ((0.1, 1.1, 0.3, 0.6), [11], "yes"),
    # (1.7 - 0.6) + 0.6 is 1.7000000000000002: the first stake of 0.60 fits above the floor of 1.10 exactly.
    "floor with the stake in cents": ((0.1, 1.7, 0.3, 0.6), [0], "no"),
    # 29.40 at level 6, last balance 38.30: the corner hit gives 36.10, level 5, and (36.1 - 5.0) + 7.2 is
    # 38.300000000000004, in cents 38.30, not above 38.30: it stays 5, so the misses stake 3.60 and 5.00 down to
    # 27.50, below the floor of 23.70 with the stake of 7.00.
    "second lowering in cents": ((0.1, 37.7, 1.3, 14), [7, 0, 0, 0, 0, 11, 0, 7, 11, 0, 0, 0, 11, 0, 0], "no"),
}


@pytest.mark.parametrize(("amounts", "spins", "answer"), EXAMPLE_RUNS.values(), ids=EXAMPLE_RUNS.keys())
def test_example_run(brevant, script, amounts, spins, answer):
    reference_script = ScriptedRandom(spins)
    assert reference.Brevant_Simulator(*amounts, rng=reference_script) == answer
    reference_script.assert_used_up()

    scripted = script(spins)
    result = brevant.Brevant_Simulator(*amounts)
    assert result == answer and type(result) is str
    scripted.assert_used_up()


@pytest.mark.parametrize("number", range(37))
def test_every_number_hits_or_misses_as_covered(brevant, script, number):
    # From 100 with goal 3 and floor 94 there is room for one spin: any hit reaches 103, a miss leaves 94.
    scripted = script([number])
    assert brevant.Brevant_Simulator(1, 100, 3, 6) == ("yes" if number in WINNING_NUMBERS else "no")
    scripted.assert_used_up()


# Goal 5: a street hit (+6) reaches it in one spin; a corner hit (+3) leaves 103, and after a miss to 97 the floor
# of 91 leaves no room for the level-2 stake.
PAYOUTS = ([pytest.param([n], "yes", id=f"street number {n}") for n in STREET_NUMBERS]
           + [pytest.param([n, 0], "no", id=f"corner number {n}") for n in CORNER_NUMBERS])


@pytest.mark.parametrize("spins, answer", PAYOUTS)
def test_streets_pay_twelve_and_corners_nine(brevant, script, spins, answer):
    scripted = script(spins)
    assert brevant.Brevant_Simulator(1, 100, 5, 9) == answer
    scripted.assert_used_up()


def test_keyword_arguments_bind_by_name(brevant, script):
    scripted = script([0])
    assert brevant.Brevant_Simulator(max_loss=6, goal=10, initial_balance=100, base_unit=1) == "no"
    scripted.assert_used_up()


# ---------------------------------------------------------------------------------------------------------------
# Integers, other numeric types and non-numbers

def test_integer_amounts_give_the_same_answers_as_floats(brevant):
    for seed in range(20):
        random.seed(seed)
        as_integers = [brevant.Brevant_Simulator(1, 1000, 100, 1000) for _ in range(20)]
        state_after_integers = random.getstate()
        random.seed(seed)
        as_floats = [brevant.Brevant_Simulator(1.0, 1000.0, 100.0, 1000.0) for _ in range(20)]
        assert as_integers == as_floats
        assert random.getstate() == state_after_integers


class Money(float):
    """A float subclass that changes nothing."""


class TenthsRounding(float):
    """A float subclass whose own rounding keeps one decimal only: an implementation must call it."""

    def __round__(self, ndigits=None):
        return TenthsRounding(float.__round__(float(self), 1))


class RoundOnly:
    """Has a rounding and nothing else, so it fails at the first arithmetic."""

    def __round__(self, ndigits=None):
        return self


class NoRounding:
    """A number for arithmetic that cannot be rounded."""

    def __mul__(self, other):
        return self

    __rmul__ = __mul__


NAN = float("nan")
INF = float("inf")

# Each row runs the module and the transcription on the same scripted spins; the values, the exceptions (type
# and text) and the number of spins drawn must agree. Where the row names an exception type, both must raise it.
TYPED_AMOUNTS = {
    "fraction base unit": ((Fraction(1, 2), 100, 10, 50), None),
    "fraction third": ((Fraction(1, 3), 100, 10, 50), None),
    "fraction amounts": ((1, Fraction(201, 2), Fraction(10), Fraction(101, 3)), None),
    "fraction and float": ((Fraction(1, 2), 100.0, 10.5, 50.25), None),
    "decimal everywhere": ((Decimal("0.5"), Decimal("100"), Decimal("10"), Decimal("50")), None),
    "decimal cents": ((Decimal("0.125"), Decimal("100.005"), Decimal("2.675"), Decimal("30.015")), None),
    "decimal with ints": ((Decimal("1"), 100, 10, 50), None),
    "decimal with a float": ((Decimal("1"), 100.0, 10, 50), None),
    "decimal with a fraction": ((1, Decimal("100"), 10, Fraction(50)), None),
    # Decimal signals on an ordering comparison with NaN before the positivity test can decide anything.
    "decimal nan base unit": ((Decimal("NaN"), 100, 10, 50), InvalidOperation),
    "bool base unit": ((True, 100, 10, 50), None),
    "bool amounts": ((1, True, True, True), None),
    "bool goal false": ((1, 100, False, 50), None),
    "float subclass": ((Money(0.5), Money(100.0), Money(10.0), Money(50.0)), None),
    "float subclass base unit": ((Money(1.0), 100, 10, 50), None),
    "own rounding": ((TenthsRounding(0.35), TenthsRounding(100.04), TenthsRounding(10.06), TenthsRounding(50.0)),
                     None),
    "huge int with a float": ((0.5, 10**400, 10, 50), None),
    "huge ints": ((10**30, 10**33, 10**31, 10**32), None),
    "nan start": ((1, NAN, 10, 50), None),
    "nan goal": ((1, 100, NAN, 50), None),
    "nan max loss": ((1, 100, 10, NAN), None),
    "infinite goal": ((1, 100, INF, 50), None),
    "infinite max loss": ((1, 100, 10, INF), None),
    "infinite start": ((1, INF, 10, 50), None),
    "negative infinite max loss": ((1, 100, 10, -INF), None),
    "infinite base unit": ((INF, 100, 10, 50), None),
    "str base unit": (("1", 100, 10, 50), TypeError),
    "none base unit": ((None, 100, 10, 50), TypeError),
    "str start": ((1, "100", 10, 50), TypeError),
    "none goal": ((1, 100, None, 50), TypeError),
    "list max loss": ((1, 100, 10, [50]), TypeError),
    "complex goal": ((1, 100, 1j, 50), TypeError),
    "round-only max loss": ((1, 100, 10, RoundOnly()), TypeError),
    "round-only goal": ((1, 100, RoundOnly(), 50), TypeError),
    "round-only goal, no spin": ((1, 100, RoundOnly(), 5), TypeError),
    "unroundable base unit": ((NoRounding(), 100, 10, 50), TypeError),
    # Amounts fail in their rounding before the base unit is tested.
    "str start and zero base unit": ((0, "100", 10, 50), TypeError),
}
SPINS = random.Random(2024).choices(range(37), k=4000)


@pytest.mark.parametrize("amounts, raises", TYPED_AMOUNTS.values(), ids=TYPED_AMOUNTS.keys())
def test_numeric_types_behave_as_in_the_transcription(brevant, script, amounts, raises):
    reference_script = ScriptedRandom(SPINS)
    expected = outcome(lambda: reference.Brevant_Simulator(*amounts, rng=reference_script))
    scripted = script(SPINS)
    assert outcome(lambda: brevant.Brevant_Simulator(*amounts)) == expected
    assert scripted.drawn == reference_script.drawn
    if raises is not None:
        assert expected[:2] == ("raises", raises)


@pytest.mark.parametrize("base_unit", [0, 0.0, -0.0, -1, -0.5, -INF, NAN, False, Fraction(0), Fraction(-1, 2),
                                       Decimal("0"), Decimal("-0.01"), Money(-1.0)])
@pytest.mark.parametrize("goal", [10, 0])
def test_a_base_unit_that_is_not_positive_is_rejected(brevant, script, base_unit, goal):
    scripted = script([])
    with pytest.raises(ValueError, match="base_unit"):
        brevant.Brevant_Simulator(base_unit, 100, goal, 50)
    scripted.assert_used_up()


@pytest.mark.parametrize("base_unit", [1e-5, 1e-6, 1e-300, 5e-324, Fraction(1, 100000), Decimal("0.00001")])
@pytest.mark.parametrize("scripted_spins", [True, False], ids=["generic model", "as loaded"])
def test_a_base_unit_whose_spins_move_nothing_up_to_level_9_is_rejected(brevant, script, base_unit, scripted_spins):
    # Such a run would not end in practice. The shared generator lets the native model answer.
    if scripted_spins:
        scripted = script([])
    state = random.getstate()
    for estimate in (lambda: brevant.Brevant_Simulator(base_unit, 100, 10, 50),
                     lambda: brevant.Brevant_Percentage(base_unit, 100, 10, 50, "u", True)):
        with pytest.raises(ValueError) as caught:
            estimate()
        assert str(caught.value) == reference.TOO_SMALL.format(base_unit)
    if scripted_spins:
        scripted.assert_used_up()
    assert random.getstate() == state


@pytest.mark.parametrize("base_unit", [0.0009, Decimal("0.00084")])
def test_a_base_unit_whose_first_stake_is_a_cent_is_accepted(brevant, script, base_unit):
    script([])
    assert brevant.Brevant_Simulator(base_unit, 100, 0, 50) == "yes"


def test_the_refusal_falls_where_the_transcription_puts_it(brevant):
    # Base units from 1e-6 to 1e-3, through the first levels at which a spin moves the balance: the module refuses
    # exactly those the transcription refuses, with its text, on either model.
    refused = 0
    for k in range(300):
        for base_unit in (10 ** (-6 + k / 100), Fraction(10 ** (-6 + k / 100))):
            try:
                reference.Brevant_Simulator(base_unit, 100, 0, 50)
                expected = "yes"
            except ValueError as error:
                expected = str(error)
                refused += 1
            try:
                answer = brevant.Brevant_Simulator(base_unit, 100, 0, 50)
            except ValueError as error:
                answer = str(error)
            assert answer == expected, base_unit
    assert 0 < refused < 600


@pytest.mark.parametrize("amounts", [
    (0.0008, 1, 0.2, 0.6),                                            # stakes 0.00 at level 1, credits a cent
    (Fraction(1, 1250), Fraction(1), Fraction(1, 5), Fraction(3, 5)),
    (Decimal("0.0008"), Decimal("1"), Decimal("0.2"), Decimal("0.6")),
    (1.5e-5, 0.1, 0.02, 0.05),                                        # level 9 is the first that moves the balance
])
def test_a_base_unit_whose_first_stake_is_zero_plays_runs_that_end(brevant, amounts):
    random.seed(5)
    answers = [brevant.Brevant_Simulator(*amounts) for _ in range(40)]
    state = random.getstate()
    random.seed(5)
    assert answers == [reference.Brevant_Simulator(*amounts) for _ in range(40)]
    assert random.getstate() == state
    assert {"yes", "no"} <= set(answers)


@pytest.mark.parametrize("amounts", [
    (Fraction(1, 2), 100, 5, 20), (Decimal("0.5"), Decimal("100.005"), Decimal("5"), Decimal("20")),
    (True, 100, 5.5, 20), (Money(0.5), 100, 5, 20.0),
])
def test_estimate_of_other_numeric_types_matches_the_transcription(brevant, amounts):
    random.seed(11)
    result = brevant.Brevant_Percentage(*amounts, "u", True)
    state = random.getstate()
    random.seed(11)
    assert result == reference.Brevant_Percentage(*amounts, "u", True) and type(result) is float
    assert random.getstate() == state


class Traced(float):
    """A float subclass that notes every operation made on it, to compare the order of the arithmetic."""

    log = []

    def _note(self, name, *operands):
        Traced.log.append((name, float(self)) + tuple(float(o) if isinstance(o, (int, float)) else o
                                                      for o in operands))

    def __round__(self, ndigits=None):
        self._note("round", ndigits)
        return Traced(float.__round__(float(self), ndigits))

    def __add__(self, other):
        self._note("+", other)
        return Traced(float(self) + other)

    def __radd__(self, other):
        self._note("r+", other)
        return Traced(other + float(self))

    def __sub__(self, other):
        self._note("-", other)
        return Traced(float(self) - other)

    def __rsub__(self, other):
        self._note("r-", other)
        return Traced(other - float(self))

    def __mul__(self, other):
        self._note("*", other)
        return Traced(float(self) * other)

    def __rmul__(self, other):
        self._note("r*", other)
        return Traced(other * float(self))

    def __ge__(self, other):
        self._note(">=", other)
        return float(self) >= other

    def __gt__(self, other):
        self._note(">", other)
        return float(self) > other

    def __lt__(self, other):
        self._note("<", other)
        return float(self) < other

    def __le__(self, other):
        self._note("<=", other)
        return float(self) <= other

    def __eq__(self, other):
        self._note("==", other)
        return float(self) == other

    __hash__ = float.__hash__


@pytest.mark.parametrize("amounts", [
    (Traced(1.0), Traced(100.0), Traced(20.0), Traced(60.0)),
    (Traced(0.5), 100, 10.0, 50),
    (1, Traced(100.0), 10, Traced(30.0)),
])
def test_arithmetic_on_other_types_runs_in_the_same_order(brevant, script, amounts):
    reference_script = ScriptedRandom(SPINS)
    Traced.log = []
    expected = reference.Brevant_Simulator(*amounts, rng=reference_script)
    expected_log = Traced.log
    script(SPINS)
    Traced.log = []
    assert brevant.Brevant_Simulator(*amounts) == expected
    assert Traced.log == expected_log


# ---------------------------------------------------------------------------------------------------------------
# Brevant_Percentage

@pytest.mark.parametrize("goal", [0, -1, 0.004, -0.5])
def test_estimate_with_no_goal_is_100(brevant, script, goal):
    # 0.004 rounds to a goal of 0.00, already reached.
    scripted = script([])
    result = brevant.Brevant_Percentage(1, 100, goal, 100, "u", True)
    assert result == 100.0 and type(result) is float
    scripted.assert_used_up()


@pytest.mark.parametrize(("base_unit", "max_loss"), [(1, 5), (1, 5.99), (1, 5.994), (2.5, 14.99), (0.5, 2.99)])
def test_estimate_with_no_room_for_one_stake_is_0(brevant, script, base_unit, max_loss):
    scripted = script([])
    result = brevant.Brevant_Percentage(base_unit, 100, 10, max_loss, "u", True)
    assert result == 0.0 and type(result) is float
    scripted.assert_used_up()


@pytest.mark.parametrize("quiet", [True, 1, "yes", [0]])
def test_quiet_estimate_prints_nothing(brevant, capsys, quiet):
    brevant.Brevant_Percentage(1, 100, 0, 100, "u", quiet)
    assert capsys.readouterr() == ("", "")


@pytest.mark.parametrize("quiet", [False, 0, "", None, []])
def test_estimate_prints_one_line_unless_quiet(brevant, capsys, quiet):
    brevant.Brevant_Percentage(1, 100, 0, 100, "u", quiet)
    assert capsys.readouterr() == (WAIT_LINE, "")


def test_without_a_console_the_estimate_prints_nothing(brevant, monkeypatch):
    # A windowed host runs with sys.stdout None, where print() writes nothing.
    monkeypatch.setattr(sys, "stdout", None)
    assert brevant.Brevant_Percentage(1, 100, 0, 100, "u", False) == 100.0


def test_a_missing_sys_stdout_is_an_error_as_for_print(brevant, monkeypatch):
    monkeypatch.delattr(sys, "stdout")
    with pytest.raises(RuntimeError, match="^lost sys.stdout$"):
        brevant.Brevant_Percentage(1, 100, 0, 100, "u", False)


def test_line_stays_printed_when_a_run_fails(brevant, capsys):
    with pytest.raises(TypeError):
        brevant.Brevant_Percentage(1, "100", 10, 100, "u", False)
    assert capsys.readouterr().out == WAIT_LINE


def test_base_unit_rejection_reaches_the_estimate(brevant, script):
    script([])
    with pytest.raises(ValueError, match="base_unit"):
        brevant.Brevant_Percentage(0, 100, 10, 100, "u", True)


class Unanswerable:
    def __bool__(self):
        raise ZeroDivisionError("no truth here")


def test_quiet_without_a_truth_value_fails_before_any_run(brevant, script, capsys):
    scripted = script([])
    with pytest.raises(ZeroDivisionError, match="no truth here"):
        brevant.Brevant_Percentage(1, 100, 10, 100, "u", Unanswerable())
    scripted.assert_used_up()
    assert capsys.readouterr().out == ""


def test_estimate_of_integer_amounts_is_a_float(brevant):
    random.seed(5)
    result = brevant.Brevant_Percentage(1, 100, 10, 100, "u", True)
    assert type(result) is float
    random.seed(5)
    assert result == reference.Brevant_Percentage(1, 100, 10, 100, "u", True)


# Which calls of a replaced simulator answer, and the estimate they make. Only the exact text "yes" counts.
SIMULATOR_ANSWERS = {
    "every third": (lambda call: "yes" if call % 3 == 0 else "no", 33.4),
    "one in seven": (lambda call: "yes" if call % 7 == 0 else "no", 14.3),
    "all": (lambda call: "yes", 100.0),
    "none": (lambda call: "no", 0.0),
    "first half": (lambda call: "yes" if call < 500 else "no", 50.0),
    "not quite yes": (lambda call: "yes" if call % 2 else ["Yes", "yes ", b"yes", True, None][call // 2 % 5], 50.0),
}


@pytest.mark.parametrize(("answer", "expected"), SIMULATOR_ANSWERS.values(), ids=SIMULATOR_ANSWERS.keys())
def test_estimate_calls_the_simulator_in_the_namespace(brevant, monkeypatch, answer, expected):
    calls = []

    def simulator(*args, **kwargs):
        assert kwargs == {}
        calls.append(args)
        return answer(len(calls) - 1)

    monkeypatch.setattr(brevant, "Brevant_Simulator", simulator)
    amounts = (Fraction(1, 2), 200, 20.5, Decimal("100"))
    result = brevant.Brevant_Percentage(*amounts, "someone", True)
    assert result == expected and type(result) is float
    assert len(calls) == 1000
    assert all(args == amounts and all(a is b for a, b in zip(args, amounts)) for args in calls)


def test_a_failing_simulator_ends_the_estimate_at_once(brevant, monkeypatch):
    calls = []

    def simulator(*args):
        calls.append(args)
        if len(calls) == 10:
            raise KeyError("tenth run")
        return "yes"

    monkeypatch.setattr(brevant, "Brevant_Simulator", simulator)
    with pytest.raises(KeyError, match="tenth run"):
        brevant.Brevant_Percentage(1, 100, 10, 100, "u", True)
    assert len(calls) == 10
