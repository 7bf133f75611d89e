# The odds at a table against brute force: every spin sequence of tiny runs played by the live
# driver's rules, one dense solve of small runs with the scan's waits step by step, the table's
# edge cases, the result object and its arguments, the estimate and the best chip at a table.
import math
import pickle

import pytest

import odds_oracle

Brevant_Odds = pytest.importorskip("Brevant_Odds")

OUTCOMES = ("Won", "Lost", "Table Limit", "Tied")

# (base_unit, initial_balance, goal, max_loss, table_limit)
TINY = [
    (1, 10, 6, 18, None),
    (1, 10, 6, 18, 2),       # level 3 (stake 18) is past the limit: a miss at level 2 ends "Table Limit"
    (1, 20, 9, 20, 3),
    (1, 20, 9, 10, 10),      # back at the start at level 2, whose stake no longer fits: "Tied"
    (1, 20, 9, 10, 5),       # the same, half the stake over the limit: "Table Limit"
    (0.5, 20, 3, 9, 1),
    (0.1, 5, 0.6, 1.8, 0.15),
    (0.3, 7.5, 1.2, 5.4, 0.5),
]

# Too long to enumerate, small enough for a dense solve with the scan's states.
SMALL = [
    (1, 40, 20, 50, 4),
    (0.5, 30, 6, 25, 2),
    (1, 20, 9, 10, 5),
    (0.125, 10, 1.5, 4, 0.3),  # credits of 1.125 paid out as 1.12
    (0.3, 20, 4.2, 15.3, 1.2),
]
SCANS = [(0, None), (1, None), (2, None), (1, "Stake_us"), (2, "Stake_us")]
METHODS = ["shared graph", "per group"]


def assert_odds_match(odds, expected, tolerance=1e-12):
    for outcome in OUTCOMES:
        assert odds.outcomes[outcome] / 100 == pytest.approx(expected.outcomes[outcome], abs=tolerance)
    assert math.fsum(odds.outcomes.values()) == pytest.approx(100, abs=1e-9)
    assert odds.expected_spins == pytest.approx(expected.expected_spins, abs=tolerance * 100)
    assert odds.expected_table_spins == pytest.approx(expected.expected_table_spins, abs=tolerance * 100)
    assert odds.expected_final_balance == pytest.approx(expected.expected_final_balance, abs=tolerance * 100)
    assert [(b, outcome) for b, _, outcome in odds.distribution] == sorted(
        expected.distribution, key=lambda key: (key[0], OUTCOMES.index(key[1])))
    for b, p, outcome in odds.distribution:
        assert p == pytest.approx(expected.distribution[(b, outcome)], abs=tolerance)


@pytest.mark.parametrize("case", TINY)
def test_tiny_runs_equal_the_enumeration_of_every_spin_sequence(case):
    expected = odds_oracle.enumerate_table_runs(*case, prune=1e-19)
    assert expected.pruned < 1e-16
    odds = Brevant_Odds.table_odds(*case)
    assert_odds_match(odds, expected)
    # Without a scan every spin of the table is bet.
    assert odds.expected_table_spins == odds.expected_spins


@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("scan_length, casino", SCANS)
@pytest.mark.parametrize("case", SMALL)
def test_small_runs_equal_a_dense_solve_with_the_scan_step_by_step(case, scan_length, casino, method):
    expected = odds_oracle.solve_table_densely(*case, scan_length=scan_length, casino=casino, largest=3000)
    assert_odds_match(Brevant_Odds.table_odds(*case, scan_length=scan_length, casino=casino), expected)
    assert_odds_match(Brevant_Odds._table_odds_with(*case, scan_length, casino, method), expected)


# Larger chains: the shared graph against every group explored with the driver's own steps.
@pytest.mark.parametrize("case", [
    (0.1, 100, 10, 50, 2),
    (1, 300, 300, 250, 20),   # 300 groups: the last batch not full
    (1, 1000, 100, 1000, 10),
    (2, 500, 40, 300, 15),
    (1, 100, 1, 50, 3),       # a single group
])
def test_the_shared_graph_gives_the_figures_of_the_per_group_solve(case):
    shared, alone = (Brevant_Odds._table_odds_with(*case, 2, None, method) for method in METHODS)
    assert shared.states == alone.states
    for outcome in OUTCOMES:
        assert shared.outcomes[outcome] == pytest.approx(alone.outcomes[outcome], abs=1e-10)
    assert shared.expected_table_spins == pytest.approx(alone.expected_table_spins, rel=1e-11)
    assert [(b, o) for b, _, o in shared.distribution] == [(b, o) for b, _, o in alone.distribution]


def test_the_figures_players_asked_for():
    """Without a limit the run is the simulator's (integer amounts: the credits are whole already); a limit of 10
    halves its chance, a limit of 2 at smaller amounts leaves little of it."""
    free = Brevant_Odds.table_odds(1, 1000, 100, 1000, None)
    assert free.outcomes["Won"] == pytest.approx(Brevant_Odds.exact_goal_probability(1, 1000, 100, 1000), abs=1e-10)
    assert free.outcomes["Table Limit"] == 0 and free.outcomes["Tied"] == 0
    assert free.expected_spins == pytest.approx(Brevant_Odds.solve(1, 1000, 100, 1000).expected_spins, rel=1e-12)
    limited = Brevant_Odds.table_odds(1, 1000, 100, 1000, 10)
    assert round(limited.outcomes["Won"], 2) == 42.57 and round(limited.outcomes["Table Limit"], 2) == 57.43
    assert round(Brevant_Odds.table_odds(1, 100, 50, 100, 2).outcomes["Won"], 2) == 6.53


@pytest.mark.parametrize("case, limit, outcome", [
    ((1, 100, 10, 5), 10, "Tied"),          # the stake never fits: no pass, the balance kept, half of 6 within 10
    ((1, 100, 10, 5), 2, "Table Limit"),    # the same, half of 6 over 2: although the loop stopped at the floor
    ((1, 100, 10, 50), 0.5, "Table Limit"),  # a sixth of the first stake over the limit: no pass
    ((1, 100, 0, 50), 0.5, "Won"),          # the goal is reached before any test of the limit
    ((1, 100, 10, 50), 1, None),            # a sixth of 6 is exactly the limit: play goes on
])
def test_runs_that_play_no_pass(case, limit, outcome):
    odds = Brevant_Odds.table_odds(*case, limit, scan_length=3)
    if outcome is None:
        assert odds.expected_spins > 1
        return
    assert odds.outcomes == dict.fromkeys(OUTCOMES, 0.0) | {outcome: 100.0}
    assert odds.distribution == ((100.0, 1.0, outcome),)
    assert odds.expected_spins == 0 and odds.expected_table_spins == 0 and odds.states == 0


def test_a_loop_stopped_at_the_limit_ends_table_limit():
    """Two misses raise the stake to 18: a sixth of it, 3, is over a limit of 2, and so is half of it."""
    odds = Brevant_Odds.table_odds(1, 100, 50, 100, 2)
    at_82 = [(p, outcome) for b, p, outcome in odds.distribution if b == 82]
    assert len(at_82) == 1 and at_82[0][1] == "Table Limit" and at_82[0][0] > (17 / 37) ** 2
    # Level 3 is never played, so the loss floor is never near: every run that does not win ends at the limit.
    assert odds.outcomes["Lost"] == 0 and odds.outcomes["Tied"] == 0
    assert {outcome for b, _, outcome in odds.distribution if b < 150} == {"Table Limit"}


def test_the_scan_changes_the_time_at_the_table_not_the_odds():
    plain = Brevant_Odds.table_odds(1, 100, 20, 60, 5)
    scans = {(n, casino): Brevant_Odds.table_odds(1, 100, 20, 60, 5, scan_length=n, casino=casino)
             for n in (1, 2, 3) for casino in (None, "Stake_us")}
    for odds in scans.values():
        assert odds.outcomes == plain.outcomes and odds.expected_spins == plain.expected_spins
    for casino in (None, "Stake_us"):
        waits = [scans[(n, casino)].expected_table_spins for n in (1, 2, 3)]
        assert plain.expected_table_spins < waits[0] < waits[1] < waits[2]
    # At "Stake_us" the spin just bet never counts toward the streak: it waits longer.
    assert scans[(2, "Stake_us")].expected_table_spins > scans[(2, None)].expected_table_spins
    # A length of 0 or less is no scan.
    assert Brevant_Odds.table_odds(1, 100, 20, 60, 5, scan_length=-2).expected_table_spins == plain.expected_spins


def test_the_result_reads_as_a_result_of_the_module():
    odds = Brevant_Odds.table_odds(1, 100, 20, 60, 5, scan_length=1, casino="Stake_us")
    assert (odds.base_unit, odds.initial_balance, odds.goal, odds.max_loss) == (1, 100, 20, 60)
    assert (odds.table_limit, odds.scan_length, odds.casino) == (5, 1, "Stake_us")
    assert list(odds.outcomes) == list(OUTCOMES) and len(odds.outcomes) == 4
    assert odds.outcomes["Won"] == pytest.approx(math.fsum(100 * p for _, p, o in odds.distribution if o == "Won"))
    assert odds.expected_final_balance == pytest.approx(math.fsum(b * p for b, p, _ in odds.distribution))
    with pytest.raises(KeyError):
        odds.outcomes["won"]
    with pytest.raises(AttributeError):
        odds.expected_spins = 1.0
    with pytest.raises(AttributeError):
        odds.outcomes.extra = 1
    assert pickle.loads(pickle.dumps(odds)) == odds and hash(odds) == hash(pickle.loads(pickle.dumps(odds)))
    text = repr(odds)
    assert text.startswith("TableOdds(base_unit=1, initial_balance=100, goal=20, max_loss=60, table_limit=5, "
                           "scan_length=1, casino='Stake_us', outcomes=Outcomes({'Won': ")
    assert "more" in text and len(text) < 1000
    assert Brevant_Odds.table_odds(1, 100, 20, 60, 5).casino is None


@pytest.mark.parametrize("keywords, error, message", [
    ({"table_limit": True}, TypeError, "table_limit must be None, an int or a float, not bool"),
    ({"table_limit": "10"}, TypeError, "table_limit must be None, an int or a float, not str"),
    ({"table_limit": math.nan}, ValueError, "table_limit must be a number, got nan"),
    ({"table_limit": 5, "scan_length": 2.0}, TypeError, "scan_length must be an int, not float"),
    ({"table_limit": 5, "scan_length": True}, TypeError, "scan_length must be an int, not bool"),
    ({"table_limit": 5, "scan_length": 101}, ValueError, "scan_length must be at most 100, got 101"),
])
def test_bad_table_arguments_are_refused(keywords, error, message):
    with pytest.raises(error) as raised:
        Brevant_Odds.table_odds(1, 100, 20, 60, **keywords)
    assert str(raised.value) == message
    with pytest.raises(error):
        Brevant_Odds.table_estimate(1, 100, 20, 60, runs=10, **keywords)


@pytest.mark.parametrize("limit", [math.inf, 10 ** 400, 10 ** 6])
def test_a_limit_above_every_stake_is_no_limit(limit):
    assert Brevant_Odds.table_odds(1, 100, 20, 60, limit).outcomes == Brevant_Odds.table_odds(1, 100, 20, 60,
                                                                                              None).outcomes


def test_the_chain_at_a_table_is_no_larger_and_its_size_is_known_before():
    states, size = Brevant_Odds.chain_size(1, 1000, 100, 1000)
    limited, limited_size = Brevant_Odds.chain_size(1, 1000, 100, 1000, table_limit=10)
    assert limited < states and limited_size < size
    assert 0 < Brevant_Odds.table_odds(1, 1000, 100, 1000, 10).states <= limited
    assert Brevant_Odds.solve_time(1, 1000, 100, 1000, table_limit=10) < Brevant_Odds.solve_time(1, 1000, 100, 1000)
    with pytest.raises(Brevant_Odds.ChainTooLarge):
        Brevant_Odds.table_odds(1, 1000, 100, 1000, 10, memory_limit=limited_size - 1)


def test_the_estimate_agrees_with_the_exact_odds_and_does_not_depend_on_the_threads():
    case = (1, 200, 40, 120, 6)
    exact = Brevant_Odds.table_odds(*case, scan_length=2)
    one = Brevant_Odds.table_estimate(*case, scan_length=2, runs=200_000, seed=5, threads=1)
    two = Brevant_Odds.table_estimate(*case, scan_length=2, runs=200_000, seed=5, threads=2)
    assert one.outcomes == two.outcomes and one.expected_table_spins == two.expected_table_spins
    assert (one.runs, one.seed, one.threads, two.threads) == (200_000, 5, 1, 2)
    for outcome in OUTCOMES:
        low, high = one.intervals[outcome]
        assert low <= one.outcomes[outcome] <= high
        assert abs(one.outcomes[outcome] - exact.outcomes[outcome]) <= 4 * max(one.standard_errors[outcome], 1e-9)
    assert abs(one.expected_spins - exact.expected_spins) <= 4 * one.spins_standard_error
    assert abs(one.expected_table_spins - exact.expected_table_spins) <= 4 * one.table_spins_standard_error
    assert Brevant_Odds.table_estimate(*case, runs=1000, seed=5).outcomes != one.outcomes


def test_the_best_chip_at_a_table_is_ranked_by_its_won():
    chips = [0.5, 1, 2, 5]
    best = Brevant_Odds.best_base_unit(chips, 200, 20, 200, table_limit=5)
    won = {chip: Brevant_Odds.table_odds(chip, 200, 20, 200, 5).outcomes["Won"] for chip in chips}
    assert dict(best.figures) == won
    assert best.base_unit == max(chips, key=lambda chip: (won[chip], -chips.index(chip))) == 0.5
    # Without a table the ranking is the simulator's, and the limit changes it.
    free = Brevant_Odds.best_base_unit(chips, 200, 20, 200)
    assert dict(free.figures) == {chip: Brevant_Odds.exact_goal_probability(chip, 200, 20, 200) for chip in chips}
    assert free.base_unit == 2
