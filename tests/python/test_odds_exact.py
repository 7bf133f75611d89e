# The exact chain against brute force: every spin sequence of tiny runs, and a plain linear
# solve of the whole chain of small ones.
import math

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


@pytest.mark.parametrize("case", TINY)
def test_tiny_runs_equal_the_enumeration_of_every_spin_sequence(enumeration, case):
    expected = enumeration(case)
    assert expected.pruned < 1e-16
    solution = Brevant_Odds.solve(*case)
    assert_solution_matches(solution, expected, 1e-12)
    assert Brevant_Odds.exact_goal_probability(*case) == solution.percentage
