# Brevant_Optimal_Base_Unit: which chip values are estimated, and which one wins.
import sys
import traceback

import pytest

from support.fake_host import Call, FakeHost
from support.hostpath import ROOT

PLEASE_WAIT = "Please wait while calculating the optimal base unit ...\n"


@pytest.fixture
def table(brevant, monkeypatch):
    """A fake host offering chosen chip values, and estimates answered from a table."""
    fake = FakeHost()
    monkeypatch.setattr(brevant, "Tablehand", fake.Tablehand)
    estimates = {"calls": [], "answers": {}}

    def percentage(*args):
        estimates["calls"].append(args)
        return estimates["answers"][args[0]]

    monkeypatch.setattr(brevant, "Brevant_Percentage", percentage)

    def offer(base_units, answers=None):
        fake.script("get_base_units", [base_units])
        estimates["answers"] = answers or {}
        return fake, estimates["calls"]

    return offer


@pytest.mark.parametrize("base_units, answers, amounts, expected, estimated", [
    # A chip above the loss limit gets 0.0 without an estimate.
    ([0.1, 0.2, 0.5], {0.1: 40.0, 0.2: 55.5}, (10, 5, 0.3), (0.2, 55.5), [0.1, 0.2]),
    # Nothing eligible: the first chip offered, with 0.0.
    ([5, 10], {}, (100, 2, 100), (5, 0.0), []),
    # Every estimate 0.0: the first chip offered wins, eligible or not.
    ([50, 1, 2], {1: 0.0, 2: 0.0}, (100, 10, 100), (50, 0.0), [1, 2]),
    # Equal best estimates: the one listed first.
    ([1, 2, 5], {1: 30.0, 2: 61.2, 5: 61.2}, (100, 10, 100), (2, 61.2), [1, 2, 5]),
    # Equal to the goal, the balance and the loss limit: eligible (each test is <=).
    ([7], {7: 12.5}, (7, 7, 7), (7, 12.5), [7]),
])
def test_the_first_best_eligible_chip_wins(brevant, table, capsys, base_units, answers, amounts, expected,
                                           estimated):
    fake, calls = table(base_units, answers)
    initial_balance, goal, max_loss = amounts
    result = brevant.Brevant_Optimal_Base_Unit("Evo", 3, "USD", initial_balance, goal, max_loss, "user")
    assert result == expected and type(result) is tuple
    assert [call[0] for call in calls] == estimated
    assert all(call[1:] == (initial_balance, goal, max_loss, "user", True) for call in calls)
    assert fake.calls == [Call("get_base_units", ("Evo", 3, "USD"))]
    assert capsys.readouterr().out == PLEASE_WAIT


def test_without_a_console_the_search_prints_nothing(brevant, table, monkeypatch):
    table([1, 2], {1: 10.0, 2: 20.0})
    monkeypatch.setattr(sys, "stdout", None)
    assert brevant.Brevant_Optimal_Base_Unit("Evo", 3, "USD", 100, 10, 100, "user") == (2, 20.0)


def test_a_missing_sys_stdout_fails_the_search_before_the_host_is_asked(brevant, table, monkeypatch):
    fake, calls = table([1])
    monkeypatch.delattr(sys, "stdout")
    with pytest.raises(RuntimeError, match="^lost sys.stdout$"):
        brevant.Brevant_Optimal_Base_Unit("Evo", 3, "USD", 100, 10, 100, "user")
    assert fake.calls == [] and calls == []


def test_the_chip_comes_back_as_the_host_listed_it(brevant, table):
    chip = type("Chip", (float,), {})(1.0)
    table([chip], {chip: 70.0})
    best, _ = brevant.Brevant_Optimal_Base_Unit("Evo", 3, "USD", 100, 10, 100, "user")
    assert best is chip


def test_no_chip_values_fail_after_the_line_is_printed(brevant, table, capsys):
    table([])
    with pytest.raises(ValueError) as error:
        brevant.Brevant_Optimal_Base_Unit("Evo", 3, "USD", 100, 10, 100, "user")
    assert traceback.extract_tb(error.tb)[-1].name == "Brevant.Brevant_Optimal_Base_Unit"
    assert capsys.readouterr().out == PLEASE_WAIT


def test_a_failing_estimate_is_reported_at_the_line_that_called_it(brevant, table):
    table([1])  # no answer for chip 1: the namespace's Brevant_Percentage raises KeyError
    with pytest.raises(KeyError) as error:
        brevant.Brevant_Optimal_Base_Unit("Evo", 3, "USD", 100, 10, 100, "user")
    entry = next(e for e in traceback.extract_tb(error.tb) if e.name == "Brevant.Brevant_Optimal_Base_Unit")
    assert entry.filename == "strategy/table/optimal_base_unit.cpp"
    assert "names::Brevant_Percentage" in (ROOT / entry.filename).read_text().splitlines()[entry.lineno - 1]


def test_a_chip_that_is_not_a_number_fails_in_the_comparison(brevant, table):
    table(["five"])
    with pytest.raises(TypeError):
        brevant.Brevant_Optimal_Base_Unit("Evo", 3, "USD", 100, 10, 100, "user")


def test_real_estimates_pick_an_affordable_chip(brevant, monkeypatch):
    fake = FakeHost()
    fake.script("get_base_units", [[0.5, 1, 2, 500]])
    monkeypatch.setattr(brevant, "Tablehand", fake.Tablehand)
    best, percentage = brevant.Brevant_Optimal_Base_Unit("Evo", 3, "USD", 200, 20, 100, "user")
    assert best in (0.5, 1, 2) and 0.0 <= percentage <= 100.0 and type(percentage) is float
