"""Amounts are compared on cents, so a run does not depend on the unit its amounts are written in: a run with the
base unit u and amounts on the cents grid plays as the run (1, B/u, G/u, M/u) in whole units, scaled by u. Float
sums of cent amounts (1.1 + 0.3 is 1.4000000000000001) used to decide such runs. Shown by the exact chain (held
against a dense solve), the simulator and both estimates from one seed, and the live driver at the virtual table."""

import random
from decimal import Decimal
from fractions import Fraction

import pytest

import odds_oracle
import Tablehand
from reference import simulation as reference
from support.virtual_table import open_virtual_table

Brevant_Odds = pytest.importorskip("Brevant_Odds")

# (base_unit, initial_balance, goal, max_loss) as a user types them: floats of cent amounts.
SCALE_CASES = {
    "goal line 1.1 + 0.3": (0.1, 1.1, 0.3, 0.6),
    "floor with the stake (1.7 - 0.6) + 0.6": (0.1, 1.7, 0.3, 0.6),
    "a fifth in a hundred": (0.2, 100, 10, 50),
    "second lowering on 38.30": (0.1, 37.7, 1.3, 14),
    "twentieths": (0.05, 21.2, 1.6, 21.2),
    "fifteen cents": (0.15, 35.4, 1.35, 35.4),
    "thirty cents": (0.3, 20.1, 4.2, 15.3),
    "seventy cents": (0.7, 30.1, 7, 21.7),
    "a cent": (0.01, 1.23, 0.3, 0.9),
    "a quarter": (0.25, 40.5, 3.25, 12.25),
    "thirty-five cents": (0.35, 70.35, 7, 35),
    "two and a half": (2.5, 1000, 100, 500),
}
# Chains small enough to solve densely as well.
DENSE = {"goal line 1.1 + 0.3", "floor with the stake (1.7 - 0.6) + 0.6", "thirty cents", "seventy cents",
         "a quarter"}


def in_whole_units(case):
    """(1, B/u, G/u, M/u) as ints, from the decimal values the amounts stand for."""
    unit, *amounts = (Fraction(str(x)) for x in case)
    scaled = [amount / unit for amount in amounts]
    assert all(x.denominator == 1 for x in scaled), f"{case} is not whole in its base unit"
    return (1, *(int(x) for x in scaled))


def scaled_down(balance, unit):
    """A balance of the run in base units of `unit`, in whole units."""
    whole = Fraction(str(balance)) / Fraction(str(unit))
    assert whole.denominator == 1, balance
    return int(whole)


@pytest.mark.parametrize("case", SCALE_CASES.values(), ids=SCALE_CASES)
def test_the_exact_chain_gives_the_same_figures_in_whole_units(case):
    solution, whole = Brevant_Odds.solve(*case), Brevant_Odds.solve(*in_whole_units(case))
    assert solution.goal_probability == whole.goal_probability
    assert solution.below_start_probability == whole.below_start_probability
    assert solution.expected_spins == pytest.approx(whole.expected_spins, rel=1e-14)
    assert (solution.states, solution.highest_level) == (whole.states, whole.highest_level)
    assert [(scaled_down(b, case[0]), p) for b, p in solution.distribution] == list(whole.distribution)
    if case in [SCALE_CASES[name] for name in DENSE]:
        expected = odds_oracle.solve_densely(*case, largest=2500)
        assert solution.goal_probability == pytest.approx(expected.goal_probability, abs=1e-12)
        assert sorted(expected.distribution) == [b for b, _ in solution.distribution]


def grid_cases():
    """Many small runs on the cents grid: base units of a few cents to a unit, goals and loss limits of a few to
    a few dozen stakes."""
    rng = random.Random(13)
    cases = []
    for _ in range(400):
        unit = rng.choice([0.01, 0.05, 0.1, 0.15, 0.2, 0.3, 0.35, 0.7, 1.1, 2.5])
        units = (rng.randint(6, 300), rng.randint(1, 60), rng.randint(6, 150))
        cases.append((unit, *(float(Fraction(str(unit)) * n) for n in units)))
    return cases


def test_the_exact_chain_gives_the_same_figure_over_a_grid_of_small_runs():
    differ = [(case, Brevant_Odds.exact_goal_probability(*case),
               Brevant_Odds.exact_goal_probability(*in_whole_units(case)))
              for case in grid_cases()]
    assert [row for row in differ if row[1] != row[2]] == []


def seeded(call, seed):
    random.seed(seed)
    return call(), random.getstate()


@pytest.mark.parametrize("case", SCALE_CASES.values(), ids=SCALE_CASES)
def test_the_simulator_and_the_estimates_play_the_same_runs_in_whole_units(brevant, case):
    whole = in_whole_units(case)
    for seed in (3, 2024):
        assert seeded(lambda: brevant.Brevant_Percentage(*case, "u", True), seed) == \
            seeded(lambda: brevant.Brevant_Percentage(*whole, "u", True), seed)
        assert seeded(lambda: [brevant.Brevant_Simulator(*case) for _ in range(50)], seed) == \
            seeded(lambda: [brevant.Brevant_Simulator(*whole) for _ in range(50)], seed)
        # The transcription's own runs are the same runs too.
        assert seeded(lambda: [reference.Brevant_Simulator(*case) for _ in range(50)], seed) == \
            seeded(lambda: [brevant.Brevant_Simulator(*case) for _ in range(50)], seed)
        assert Brevant_Odds.estimate(*case, runs=20_000, seed=seed, threads=1).successes == \
            Brevant_Odds.estimate(*whole, runs=20_000, seed=seed, threads=1).successes


@pytest.mark.parametrize("case", list(SCALE_CASES.values())[:6], ids=list(SCALE_CASES)[:6])
def test_the_generic_model_plays_the_same_runs_in_whole_units(brevant, monkeypatch, case):
    # A generator of its own in the namespace: the runs take the generic path, on Python objects.
    def runs(amounts):
        monkeypatch.setattr(brevant, "random", random.Random(5))
        return [brevant.Brevant_Simulator(*amounts) for _ in range(50)]

    assert runs(case) == runs(in_whole_units(case))


# ---------------------------------------------------------------------------------------------------------------
# The live driver at the virtual table, with its table limit

WHOLE_CHIPS = (1, 5, 10, 25, 100, 500)
WHOLE_LIMITS = (1, 1000, 2000, None, 4000, 20000)  # index 3, the street limit, is the case's

# (base_unit, initial_balance, goal, max_loss, street limit in whole units, table seed, outcome)
LIVE_CASES = {
    # A corner hit to 1.40 reaches the goal line of 1.1 + 0.3.
    "goal line 1.1 + 0.3": (0.1, 1.1, 0.3, 0.6, 100, 15, "Won"),
    # The first stake of 0.60 fits exactly above the floor of 1.10; a miss then loses.
    "floor with the stake (1.7 - 0.6) + 0.6": (0.1, 1.7, 0.3, 0.6, 100, 1, "Lost"),
    # A miss leaves 3.40, where the stake of 1.20 fits exactly above the floor of 2.20.
    "a stake that fits the floor exactly": (0.1, 4.0, 1, 1.8, 100, 9, "Lost"),
    # The same 3.40, where a sixth of that stake is over the limit of 0.15: not lost, a table limit.
    "the table limit, not a loss": (0.1, 4.0, 1, 1.8, 1.5, 1, "Table Limit"),
    "a fifth in a hundred": (0.2, 100, 10, 50, 100, 7, "Lost"),
    "a fifth, table limit": (0.2, 100, 10, 50, 3, 7, "Table Limit"),
    "thirty cents, table limit": (0.3, 20.1, 4.2, 15.3, 8, 11, "Won"),
    "seventy cents": (0.7, 30.1, 7, 21.7, 100, 12, "Won"),
    "two and a half, table limit": (2.5, 1000, 100, 500, 13, 3, "Won"),
}


def live_run(brevant, monkeypatch, data_dir, unit, initial_balance, goal, max_loss, limit, seed):
    """One run of the driver at a fresh virtual table whose chips and limits (`limit` the street limit) are the
    whole-unit table's scaled by `unit`, so that every pass places as many chips, and takes as long, at either
    scale. Returns the stored spins, balances and record."""
    scale = Fraction(str(unit))

    def amount(whole):
        value = Fraction(str(whole)) * scale
        return int(value) if value.denominator == 1 else float(value)

    chips = tuple(amount(c) for c in WHOLE_CHIPS)
    limits = tuple(amount(limit if x is None else x) for x in WHOLE_LIMITS)
    proxy = open_virtual_table(brevant, monkeypatch, data_dir, seed=seed, bankroll=initial_balance,
                               placement="auto", chips={"USD": chips}, limits=limits)
    saved = []
    proxy.answer("save_balance", lambda real, values: saved.append(list(values)))
    proxy.answer("save_data", lambda real, record: saved.append(list(record)))
    proxy.answer("send_email", lambda real, *args, **kwargs: None)
    brevant.Brevant_Strategy("Evo", 4, "USD", unit, initial_balance, goal, max_loss, -1, "p@example.org", 1, False)
    spins, balances, record = saved
    assert Tablehand.table_state("Evo", 4).balance == Decimal(str(record[6]))  # the table agrees
    return spins, balances, record


@pytest.mark.parametrize("case", LIVE_CASES.values(), ids=LIVE_CASES)
def test_the_live_driver_plays_the_same_run_in_whole_units(brevant, monkeypatch, tmp_path, case):
    unit, initial_balance, goal, max_loss, limit, seed, outcome = case
    _, *whole = in_whole_units((unit, initial_balance, goal, max_loss))
    spins, balances, record = live_run(brevant, monkeypatch, tmp_path / "u", unit, initial_balance, goal, max_loss,
                                       limit, seed)
    whole_spins, whole_balances, whole_record = live_run(brevant, monkeypatch, tmp_path / "1", 1, *whole, limit,
                                                         seed)
    assert spins == whole_spins and len(spins) > 1
    assert [scaled_down(b, unit) for b in balances] == whole_balances
    assert record[7] == whole_record[7] == outcome
