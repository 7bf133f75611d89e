# The exact chain against brute force: every spin sequence of tiny runs, and one dense linear
# solve over every reachable state of small ones (integer and float amounts, sub-cent credits
# that need the grid of cents).
import math
from fractions import Fraction

import numpy as np
import pytest

import odds_oracle
from reference import simulation as reference

Brevant_Odds = pytest.importorskip("Brevant_Odds")

TINY = [
    (1, 10, 6, 18),
    (0.5, 20, 3, 9),
    (0.1, 5, 0.6, 1.8),
    (2, 100, 12, 40),
    (0.3, 7.5, 1.2, 5.4),
    (1, 20, 9, 20),
]


# Runs too long to enumerate, small enough for a dense solve of their whole chain.
SMALL = [
    (0.3, 20, 4.2, 15.3),
    (0.25, 40.5, 3.25, 12),
    (0.1, 10, 1.5, 4.5),
    (1, 40, 20, 50),
    (0.5, 30, 6, 25),
    (0.125, 10, 1.5, 4),   # corner credits of 1.125: balances on the grid of cents
    (0.015, 1, 0.2, 0.5),
    (0.0008, 0.5, 0.05, 0.1),  # a first stake of 0.00: level 1 moves the balance by its credits alone
    (0.0004, 0.2, 0.03, 0.06),  # level 2 is the first that moves it
]


@pytest.fixture(scope="module")
def enumeration():
    cache = {}

    def enumerate_case(case):
        if case not in cache:
            cache[case] = odds_oracle.enumerate_runs(*case, prune=1e-19)
        return cache[case]

    return enumerate_case


def assert_solution_matches(solution, expected, tolerance):
    assert solution.goal_probability == pytest.approx(expected.goal_probability, abs=tolerance)
    assert solution.percentage == pytest.approx(100 * expected.goal_probability, abs=100 * tolerance)
    assert solution.below_start_probability == pytest.approx(expected.below_start_probability, abs=tolerance)
    assert solution.expected_spins == pytest.approx(expected.expected_spins, abs=tolerance * 100)
    assert solution.expected_final_balance == pytest.approx(expected.expected_final_balance, abs=tolerance * 100)
    balances = [b for b, _ in solution.distribution]
    assert balances == sorted(expected.distribution)
    for b, p in solution.distribution:
        assert p == pytest.approx(expected.distribution[b], abs=tolerance)
    assert math.fsum(p for _, p in solution.distribution) == pytest.approx(1.0, abs=1e-12)
    assert solution.highest_level == expected.highest_level
    start = round(solution.initial_balance, 2)
    loss = math.fsum(p * (start - b) for b, p in expected.distribution.items())
    assert solution.expected_loss == pytest.approx(loss, abs=tolerance * 100)


@pytest.mark.parametrize("case", TINY)
def test_tiny_runs_equal_the_enumeration_of_every_spin_sequence(enumeration, case):
    expected = enumeration(case)
    assert expected.pruned < 1e-16
    solution = Brevant_Odds.solve(*case)
    assert_solution_matches(solution, expected, 1e-12)
    assert Brevant_Odds.exact_goal_probability(*case) == solution.percentage


# The two ways of solving the groups: `solve` takes the per-group path for chains as small as
# these, so each is also asked for by name.
METHODS = ["shared graph", "per group"]


def solved_by(method, case):
    return Brevant_Odds._solve_with(*case, Brevant_Odds.DEFAULT_MEMORY_LIMIT, method)


@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("case", SMALL)
def test_small_runs_equal_a_dense_solve_of_their_whole_chain(case, method):
    expected = odds_oracle.solve_densely(*case, largest=2500)
    assert_solution_matches(Brevant_Odds.solve(*case), expected, 1e-12)
    assert_solution_matches(solved_by(method, case), expected, 1e-12)


# Larger chains, the shared graph against every group explored with the run's own steps.
@pytest.mark.parametrize("case", [
    (0.1, 100, 10, 50),     # ties of the second lowering that some groups' doubles break the other way
    (0.7, 200, 20, 90),     # the same, in four transitions
    (0.2, 50, 12.6, 35.8),
    (1, 300, 300, 250),     # 300 groups: the last batch not full
    (2, 500, 40, 300),
    (5, 2000, 30, 200),     # one level: a group too small to coarsen
    (1, 100, 1, 50),        # a single group
    (0.125, 30, 5, 15),     # credits below a cent: no shared graph, the per-group path either way
])
def test_the_shared_graph_gives_the_figures_of_the_per_group_solve(case):
    shared, alone = solved_by("shared graph", case), solved_by("per group", case)
    assert shared.states == alone.states and shared.highest_level == alone.highest_level
    assert shared.goal_probability == pytest.approx(alone.goal_probability, abs=1e-12)
    assert shared.below_start_probability == pytest.approx(alone.below_start_probability, abs=1e-12)
    assert shared.expected_spins == pytest.approx(alone.expected_spins, rel=1e-11)
    assert shared.expected_final_balance == pytest.approx(alone.expected_final_balance, rel=1e-13)
    assert [b for b, _ in shared.distribution] == [b for b, _ in alone.distribution]
    for (_, p), (_, q) in zip(shared.distribution, alone.distribution):
        assert p == pytest.approx(q, abs=1e-12)


# The multigrid's passes take the stretches of places whose rows are one row shifted with the
# stretch's offsets and chances held, and the finest level's first sweep of a cycle reads none of
# the places ahead (zero yet); place by place they read each place's own, and the first sweep
# reads a cleared array. Every figure must be the same bit for bit: the cases with groups whose
# doubles break a tie the other way, a last batch not full, a single level, one group, and one at
# a table with a limit.
@pytest.mark.parametrize("case", [
    (0.1, 100, 10, 50),
    (0.7, 200, 20, 90),
    (1, 300, 300, 250),
    (5, 2000, 30, 200),
    (1, 100, 1, 50),
    (0.1, 500, 50, 250),
])
def test_the_stretches_give_the_figures_of_the_passes_place_by_place(case):
    assert solved_by("shared graph", case) == solved_by("shared graph, place by place", case)


def test_the_stretches_at_a_table_give_the_figures_of_the_passes_place_by_place():
    case = (1, 300, 40, 200, 8)
    by_stretches, by_places = (Brevant_Odds._table_odds_with(*case, 2, None, method)
                               for method in ("shared graph", "shared graph, place by place"))
    assert by_stretches == by_places


def test_the_figures_do_not_depend_on_the_threads():
    """The shared graph's batches run on as many threads as the bound leaves room for, each batch
    starting from the visits of a fixed lower one: the same figures, bit for bit, whatever the
    threads' timing, and on the fewest threads (a bound of the chain's own bytes)."""
    case = (0.2, 500, 50, 250)
    _, fewest_bytes = Brevant_Odds.chain_size(*case)
    first = Brevant_Odds.solve(*case)
    assert Brevant_Odds.solve(*case) == first
    assert Brevant_Odds.solve(*case, memory_limit=fewest_bytes) == first


def test_a_method_is_named():
    with pytest.raises(ValueError, match="method must be"):
        solved_by("sweeps", (1, 100, 20, 60))


@pytest.mark.parametrize("case", [*TINY, *SMALL, (1, 1000, 100, 1000)])
def test_the_states_are_the_grids_and_those_reached_those_of_the_dense_solve(case):
    # One figure for the chain's size: chain_size tells what solve reports, the grid's states counted one by one.
    # Those a run reaches from its start are the states at which the dense solve plays a spin.
    solution = Brevant_Odds.solve(*case)
    assert solution.states == Brevant_Odds.chain_size(*case)[0] == odds_oracle.grid_states(*case)
    assert 0 < solution.states_reached <= solution.states
    if solution.states_reached <= 2500:
        assert solution.states_reached == odds_oracle.solve_densely(*case, largest=2500).playing_states


def exact_mean(distribution):
    """The mean of the (balance, probability) pairs as a distribution (its mass, 1 to within the solve's
    tolerance, taken as 1), without rounding, rounded once."""
    pairs = [(Fraction(b), Fraction(p)) for b, p in distribution]
    return float(sum(b * p for b, p in pairs) / sum(p for _, p in pairs))


# Balances near the bound: the goal line passes 1e12 (every amount is within it), and at a balance of 1e11 start
# minus the expected final balance keeps no digit of a loss of cents.
LARGE_BALANCES = [(0.005, 1e11, 0.1, 0.2), (0.01, 1e12, 0.1, 0.3), (0.02, 10**12, 0.3, 0.5)]


@pytest.mark.parametrize("case", LARGE_BALANCES)
def test_balances_near_the_bound_equal_a_dense_solve_and_the_loss_is_summed_from_the_distribution(case):
    expected = odds_oracle.solve_densely(*case, largest=2500)
    solution = Brevant_Odds.solve(*case)
    start = round(case[1], 2)
    assert solution.goal_probability == pytest.approx(expected.goal_probability, abs=1e-12)
    assert dict(solution.distribution) == pytest.approx(expected.distribution, abs=1e-12)
    assert solution.expected_spins == pytest.approx(expected.expected_spins, rel=1e-12)
    loss = math.fsum(p * (start - b) for b, p in expected.distribution.items())
    assert solution.expected_loss == pytest.approx(loss, rel=1e-12)
    assert solution.expected_final_balance == pytest.approx(exact_mean(expected.distribution.items()), rel=1e-16)


def test_the_expected_loss_at_a_large_balance_is_the_sum_over_its_distribution():
    solution = Brevant_Odds.solve(0.005, 1e11, 0.3, 0.6)
    loss = math.fsum(p * (1e11 - b) for b, p in solution.distribution)
    assert solution.expected_loss == pytest.approx(loss, rel=1e-14)
    assert solution.expected_final_balance == pytest.approx(exact_mean(solution.distribution), rel=1e-16)


@pytest.mark.parametrize("case", [
    (1, 100, 0, 50),       # the goal is reached before any spin
    (1, 100, -3, 50),
    (1, 100, 10, 5),       # the first stake does not fit
    (1, 100, 10, -20),
    (1, 100.004, 0.004, 50),  # a goal that rounds to 0.00
])
def test_runs_that_play_no_spin(case):
    solution = Brevant_Odds.solve(*case)
    start = round(case[1], 2)
    assert solution.distribution == ((start, 1.0),)
    assert solution.expected_spins == 0 and solution.states == 0 and solution.highest_level == 1
    assert solution.percentage == (100.0 if round(case[2], 2) <= 0 else 0.0)
    assert Brevant_Odds.chain_size(*case)[0] <= 1


def test_solution_fields_are_consistent_and_read_only():
    s = Brevant_Odds.solve(1, 100, 20, 60)
    assert (s.base_unit, s.initial_balance, s.goal, s.max_loss) == (1, 100, 20, 60)
    assert s.percentage == pytest.approx(100 * s.goal_probability, rel=1e-15)
    assert s.expected_loss == pytest.approx(100 - s.expected_final_balance, abs=1e-12)
    assert math.fsum(b * p for b, p in s.distribution) == pytest.approx(s.expected_final_balance, abs=1e-9)
    assert s.goal_probability == pytest.approx(math.fsum(p for b, p in s.distribution if b >= 120), abs=1e-15)
    assert [b for b, _ in s.distribution] == sorted(b for b, _ in s.distribution)
    with pytest.raises(AttributeError):
        s.percentage = 1.0
    text = repr(s)
    assert text.startswith("Solution(base_unit=1, initial_balance=100, goal=20, max_loss=60, percentage=")
    assert "more" in text and len(text) < 1000


def test_integer_and_float_amounts_give_the_same_figures():
    assert Brevant_Odds.solve(1, 100, 20, 60).distribution == Brevant_Odds.solve(1.0, 100.0, 20.0, 60.0).distribution
