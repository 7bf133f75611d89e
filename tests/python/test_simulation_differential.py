"""Brevant_Simulator and Brevant_Percentage against the plain-Python transcription on the shared generator: from
the same seed both must give the same answers and leave the generator in the same state."""

import math
import random

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from reference import simulation as reference

# The module is loaded once per session; hypothesis need not rebuild it per example.
PROPERTY = dict(deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture, HealthCheck.too_slow])

BASE_UNITS = [0.1, 0.5, 1, 2, 5, 25]


def outcome(call, *args):
    try:
        value = call(*args)
    except Exception as error:
        return ("raises", type(error), str(error))
    return ("returns", type(value), value)


def interlude(kind):
    """Python's own use of the shared generator between two runs, so that both sides must hand its state over."""
    if kind == "gauss":
        random.gauss(0.0, 1.0)  # leaves gauss_next set, which a run must keep
    elif kind == "bits":
        random.getrandbits(40)
    elif kind == "float":
        random.random()


def play(simulate, seed, runs, between):
    random.seed(seed)
    answers = []
    for amounts in runs:
        answers.append(outcome(simulate, *amounts))
        interlude(between)
    return answers, random.getstate()


def assert_same_as_reference(brevant, seed, runs, between=None):
    module_answers, module_state = play(brevant.Brevant_Simulator, seed, runs, between)
    reference_answers, reference_state = play(reference.Brevant_Simulator, seed, runs, between)
    assert module_answers == reference_answers
    assert module_state == reference_state


seeds = st.integers(min_value=0, max_value=2**64)


CENT_SHAPES = {
    "cents": lambda k: k / 100,
    "half cent": lambda k: 0.005 * (2 * k + 1),
    "ulp above": lambda k: math.nextafter(k / 100, math.inf),
    "ulp below": lambda k: math.nextafter(k / 100, -math.inf),
}
SHAPES = ["int", *CENT_SHAPES, "edge", "any"]
EDGE_FRACTIONS = [0.125, 0.375, 0.675, 0.005, 0.015, 0.285, 0.565, 0.995]


@st.composite
def amount(draw, unit, low, high):
    """An amount of low to high base units as the host may pass it: an integer, a whole number of cents, a cent
    and a half, one ulp beside a cent, on a known rounding edge, or any float."""
    cents = round(draw(st.integers(low, high)) * unit * 100) + draw(st.integers(0, 99))
    shape = draw(st.sampled_from(SHAPES))
    if shape == "int":
        return cents // 100
    if shape == "edge":
        return cents // 100 + draw(st.sampled_from(EDGE_FRACTIONS))
    if shape == "any":
        return cents / 100 + draw(st.floats(-0.01, 0.01))
    return CENT_SHAPES[shape](cents)


@st.composite
def run_amounts(draw, base_units):
    # Goal and loss limit are measured in base units, so that runs stay a few hundred spins at most.
    base_unit = draw(base_units)
    unit = float(base_unit)
    return (base_unit, draw(amount(unit, -10, 3000)), draw(amount(unit, -3, 150)), draw(amount(unit, -3, 1500)))


usual_base_units = st.one_of(st.sampled_from(BASE_UNITS), st.sampled_from([float(u) for u in BASE_UNITS]),
                             st.integers(1, 40), st.floats(0.1, 30.0))

edge_base_units = st.one_of(
    st.sampled_from([0.125, 0.375, 2.675, 0.015, 0.005, 1.005]),
    st.builds(lambda k, shape: CENT_SHAPES[shape](k), st.integers(1, 1000), st.sampled_from(list(CENT_SHAPES))),
)


@settings(max_examples=5000, **PROPERTY)
@given(seed=seeds, first=run_amounts(usual_base_units), second=run_amounts(usual_base_units),
       between=st.sampled_from([None, "gauss", "bits", "float"]))
def test_simulator_matches_reference(brevant, seed, first, second, between):
    assert_same_as_reference(brevant, seed, [first, second], between)


@settings(max_examples=2500, **PROPERTY)
@given(seed=seeds, amounts=run_amounts(edge_base_units))
def test_simulator_matches_reference_on_cent_edges(brevant, seed, amounts):
    assert_same_as_reference(brevant, seed, [amounts])


NUDGES = {
    "itself": lambda v: v,
    "a cent below": lambda v: v - 0.01,
    "a cent above": lambda v: v + 0.01,
    "half a cent below": lambda v: v - 0.005,
    "half a cent above": lambda v: v + 0.005,
    "just under half a cent above": lambda v: v + 0.004,
    "an ulp below": lambda v: math.nextafter(v, -math.inf),
    "an ulp above": lambda v: math.nextafter(v, math.inf),
}


@st.composite
def near_one_stake(draw):
    # Goals and loss limits that decide on the first spins whether a stake still fits or the goal is reached.
    base_unit = draw(st.one_of(st.sampled_from(BASE_UNITS), edge_base_units))
    stake = round(6 * base_unit, 2)
    initial_balance = draw(amount(float(base_unit), 0, 2000))
    goal = NUDGES[draw(st.sampled_from(list(NUDGES)))](draw(st.sampled_from([0, 1, 2])) * stake)
    max_loss = NUDGES[draw(st.sampled_from(list(NUDGES)))](draw(st.sampled_from([1, 3, 6])) * stake)
    return base_unit, initial_balance, goal, max_loss


@settings(max_examples=1500, **PROPERTY)
@given(seed=seeds, amounts=near_one_stake())
def test_simulator_matches_reference_near_one_stake(brevant, seed, amounts):
    assert_same_as_reference(brevant, seed, [amounts])


INTEGER_EDGES = [2**31, 2**53 - 1, 2**53, 2**53 + 1, 2**62, 2**63 - 200, 2**63 - 1, 2**63, 2**64 + 1,
                 -2**63, -2**63 + 100, 10**20, 10**30]


@st.composite
def wide_integers(draw):
    # Integers that a 64-bit model cannot hold, or only just: alone, scaled up, or next to a float.
    kind = draw(st.sampled_from(["balance", "scaled", "mixed"]))
    offset = st.integers(-300, 300)
    if kind == "balance":
        base_unit = draw(st.sampled_from([1, 2, 5, 25]))
        initial_balance = draw(st.sampled_from(INTEGER_EDGES)) + draw(offset)
        return base_unit, initial_balance, draw(st.integers(-5, 150 * base_unit)), draw(
            st.integers(-5, 1500 * base_unit))
    if kind == "scaled":
        scale = draw(st.sampled_from([2**40, 10**15, 2**58, 2**61, 10**19, 10**25]))
        units = draw(st.tuples(st.integers(1, 25), st.integers(0, 3000), st.integers(-5, 150), st.integers(-5, 1500)))
        return tuple(u * scale for u in units)
    base_unit = draw(st.sampled_from([0.5, 1.0, 0.1, 25.0]))
    initial_balance = draw(st.sampled_from(INTEGER_EDGES)) + draw(offset)
    return base_unit, initial_balance, draw(amount(base_unit, -5, 150)), draw(amount(base_unit, -5, 1500))


@settings(max_examples=1000, **PROPERTY)
@given(seed=seeds, amounts=wide_integers())
def test_simulator_matches_reference_on_wide_integers(brevant, seed, amounts):
    assert_same_as_reference(brevant, seed, [amounts])


@st.composite
def estimate_amounts(draw):
    # Small goals and loss limits: an estimate is a thousand runs.
    base_unit = draw(st.one_of(st.sampled_from(BASE_UNITS), st.sampled_from([0.125, 2.675, 0.015])))
    unit = float(base_unit)
    return (base_unit, draw(amount(unit, 0, 500)), draw(amount(unit, -2, 60)), draw(amount(unit, 0, 300)))


@settings(max_examples=40, **PROPERTY)
@given(seed=seeds, amounts=estimate_amounts())
def test_percentage_matches_reference(brevant, seed, amounts):
    random.seed(seed)
    module_answer = outcome(brevant.Brevant_Percentage, *amounts, "u", True)
    module_state = random.getstate()
    random.seed(seed)
    reference_answer = outcome(reference.Brevant_Percentage, *amounts, "u", True)
    assert module_answer == reference_answer
    assert random.getstate() == module_state


@pytest.mark.parametrize("seed", [0, 7, 2**40 + 3])
def test_a_replaced_generator_gives_the_spins(brevant, monkeypatch, seed):
    random.seed(99)
    shared_state = random.getstate()
    mine = random.Random(seed)
    monkeypatch.setattr(brevant, "random", mine)
    module_answers = [brevant.Brevant_Simulator(1, 1000, 100, 1000) for _ in range(30)]
    module_answers.append(brevant.Brevant_Percentage(0.5, 200, 20, 100, "u", True))

    theirs = random.Random(seed)
    reference_answers = [reference.Brevant_Simulator(1, 1000, 100, 1000, rng=theirs) for _ in range(30)]
    reference_answers.append(reference.Brevant_Percentage(0.5, 200, 20, 100, "u", True, rng=theirs))

    assert module_answers == reference_answers
    assert mine.getstate() == theirs.getstate()
    assert random.getstate() == shared_state  # the shared generator was not used


def test_a_replaced_randint_on_the_random_module_is_honoured(brevant, monkeypatch):
    drawn = []
    source = random.Random(3)

    def randint(a, b):
        drawn.append((a, b))
        return source.randint(a, b)

    monkeypatch.setattr(random, "randint", randint)
    answers = [brevant.Brevant_Simulator(1, 1000, 100, 1000) for _ in range(10)]
    module_draws = len(drawn)

    source = random.Random(3)
    drawn.clear()
    assert answers == [reference.Brevant_Simulator(1, 1000, 100, 1000, rng=random) for _ in range(10)]
    assert module_draws == len(drawn) and set(drawn) == {(0, 36)}
