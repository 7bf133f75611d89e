# The Brevant_Odds module as callers see it: signatures and docstrings, argument errors, the
# memory bound, the best chip, and the estimate's determinism and interval.
import inspect
import math
import sys

import pytest

from reference import simulation as reference
from support.processes import run_python

Brevant_Odds = pytest.importorskip("Brevant_Odds")

RUN = (1, 100, 20, 60)
FUNCTIONS = {
    "exact_goal_probability": "(base_unit, initial_balance, goal, max_loss, *, memory_limit=2147483648)",
    "chain_size": "(base_unit, initial_balance, goal, max_loss, *, table_limit=None)",
    "solve_time": "(base_unit, initial_balance, goal, max_loss, *, table_limit=None)",
    "solve": "(base_unit, initial_balance, goal, max_loss, *, memory_limit=2147483648, progress=None)",
    "table_odds": "(base_unit, initial_balance, goal, max_loss, table_limit, *, scan_length=0, casino=None, "
                  "memory_limit=2147483648, progress=None)",
    "estimate": "(base_unit, initial_balance, goal, max_loss, runs=1000000, seed=None, threads=None)",
    "table_estimate": "(base_unit, initial_balance, goal, max_loss, table_limit, *, scan_length=0, casino=None, "
                      "runs=1000000, seed=None, threads=None)",
    "best_base_unit": "(chips, initial_balance, goal, max_loss, *, memory_limit=2147483648, table_limit=None)",
}


def test_the_module_loads_without_any_host_module():
    result = run_python("import sys, Brevant_Odds; print(sorted(m for m in ('Tablehand', 'Live_Graph', 'Brevant')"
                        " if m in sys.modules))", host=False)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "[]"


@pytest.mark.parametrize("name", FUNCTIONS)
def test_every_function_has_a_docstring_and_a_text_signature(name):
    function = getattr(Brevant_Odds, name)
    assert str(inspect.signature(function)) == FUNCTIONS[name]
    assert function.__module__ == "Brevant_Odds" and len(function.__doc__) > 80
    assert Brevant_Odds.DEFAULT_MEMORY_LIMIT == 2 * 1024 ** 3


@pytest.mark.parametrize("call, message", [
    (lambda f: f(1, 100, 20), "solve() missing 1 required positional argument: 'max_loss'"),
    (lambda f: f(1, 100), "solve() missing 2 required positional arguments: 'goal' and 'max_loss'"),
    (lambda f: f(), "solve() missing 4 required positional arguments: 'base_unit', 'initial_balance', 'goal', "
                    "and 'max_loss'"),
    (lambda f: f(1, 100, 20, 60, 10), "solve() takes 4 positional arguments but 5 were given"),
    (lambda f: f(1, 100, 20, 60, bogus=1), "solve() got an unexpected keyword argument 'bogus'"),
    (lambda f: f(1, 100, 20, 60, goal=1), "solve() got multiple values for argument 'goal'"),
    (lambda f: f(1, 100, 20, 60, **{"memory_limit": 10 ** 9, "base_unit": 2}),
     "solve() got multiple values for argument 'base_unit'"),
])
def test_binding_errors_read_as_for_python_functions(call, message):
    with pytest.raises(TypeError) as error:
        call(Brevant_Odds.solve)
    assert str(error.value) == message


def test_keywords_bind_in_any_order_and_defaults_apply():
    by_position = Brevant_Odds.exact_goal_probability(*RUN)
    assert Brevant_Odds.exact_goal_probability(max_loss=60, goal=20, initial_balance=100, base_unit=1) == by_position
    assert Brevant_Odds.exact_goal_probability(*RUN, memory_limit=10 ** 9) == by_position
    with pytest.raises(TypeError, match="takes from 4 to 7 positional arguments but 8 were given"):
        Brevant_Odds.estimate(*RUN, 10, 1, 1, 1)


def test_parameters_with_defaults_bind_by_position_or_by_name():
    # Each argument reaches the member of its own name, however it is given.
    by_position = Brevant_Odds.estimate(*RUN, 1000, 7, 1)
    assert (by_position.runs, by_position.seed, by_position.threads) == (1000, 7, 1)
    assert Brevant_Odds.estimate(*RUN, threads=1, seed=7, runs=1000) == by_position
    assert Brevant_Odds.estimate(*RUN, 1000, threads=1, seed=7) == by_position
    with pytest.raises(TypeError) as error:
        Brevant_Odds.estimate(*RUN, 1000, runs=5)
    assert str(error.value) == "estimate() got multiple values for argument 'runs'"
    at_table = Brevant_Odds.table_estimate(*RUN, 50, casino="Stake_us", scan_length=3, runs=1000, seed=7)
    assert (at_table.table_limit, at_table.scan_length, at_table.casino) == (50, 3, "Stake_us")
    with pytest.raises(TypeError) as error:
        Brevant_Odds.table_odds(*RUN, None, 0)
    assert str(error.value) == "table_odds() takes 5 positional arguments but 6 were given"
    assert str(inspect.signature(Brevant_Odds.wilson_interval)) == "(successes, runs)"
    assert Brevant_Odds.wilson_interval(runs=10, successes=5) == Brevant_Odds.wilson_interval(5, 10)


@pytest.mark.parametrize("arguments, error, message", [
    (("1", 100, 20, 60), TypeError, "base_unit must be an int or a float, not str"),
    ((True, 100, 20, 60), TypeError, "base_unit must be an int or a float, not bool"),
    ((1, None, 20, 60), TypeError, "initial_balance must be an int or a float, not NoneType"),
    ((1, 100, [20], 60), TypeError, "goal must be an int or a float, not list"),
    ((1, 100, 20, False), TypeError, "max_loss must be an int or a float, not bool"),
    ((0, 100, 20, 60), ValueError, "base_unit must be positive, got 0"),
    ((-1.5, 100, 20, 60), ValueError, "base_unit must be positive, got -1.5"),
    ((math.nan, 100, 20, 60), ValueError, "base_unit must be finite, got nan"),
    ((math.inf, 100, 20, 60), ValueError, "base_unit must be finite, got inf"),
    ((1, math.inf, 20, 60), ValueError, "initial_balance must be finite, got inf"),
    ((1, 100, math.nan, 60), ValueError, "goal must be finite, got nan"),
    ((1, 100, 20, -math.inf), ValueError, "max_loss must be finite, got -inf"),
    ((1, 10 ** 13, 20, 60), ValueError, "initial_balance must be at most 1e12 in magnitude"),
    ((1e-5, 100, 20, 60), ValueError, reference.TOO_SMALL.format(1e-5)),
    ((1e-300, 100, 20, 60), ValueError, reference.TOO_SMALL.format(1e-300)),
])
@pytest.mark.parametrize("name", ["exact_goal_probability", "solve", "chain_size", "estimate"])
def test_bad_amounts_are_refused_naming_the_argument(name, arguments, error, message):
    with pytest.raises(error) as raised:
        getattr(Brevant_Odds, name)(*arguments)
    assert message in str(raised.value)


@pytest.mark.parametrize("keywords, error, message", [
    ({"runs": 0}, ValueError, "runs must be at least 1, got 0"),
    ({"runs": 1.5}, TypeError, "runs must be an int, not float"),
    ({"seed": -1}, ValueError, "seed must be from 0 to 2**64 - 1, got -1"),
    ({"seed": 2 ** 64}, ValueError, "seed must be from 0 to 2**64 - 1"),
    ({"seed": "1"}, TypeError, "seed must be None or an int, not str"),
    ({"threads": 0}, ValueError, "threads must be at least 1, got 0"),
    ({"threads": 5000}, ValueError, "threads must be at most 1024, got 5000"),
    ({"runs": 2 ** 63}, ValueError, "runs must be at most 9223372036854775807, got 9223372036854775808"),
    ({"runs": 10 ** 30}, ValueError, "runs must be at most 9223372036854775807"),
    ({"threads": True}, TypeError, "threads must be an int, not bool"),
])
def test_bad_estimate_settings_are_refused(keywords, error, message):
    with pytest.raises(error) as raised:
        Brevant_Odds.estimate(*RUN, **keywords)
    assert message in str(raised.value)


@pytest.mark.parametrize("limit, error", [(-1, ValueError), (2 ** 63, ValueError), (1.0, TypeError), (None, TypeError)])
def test_a_bad_memory_limit_is_refused(limit, error):
    with pytest.raises(error, match="memory_limit"):
        Brevant_Odds.solve(*RUN, memory_limit=limit)


# ----- the memory bound -----

def test_a_small_memory_limit_gives_chain_too_large_with_the_chain_size():
    states, size = Brevant_Odds.chain_size(*RUN)
    assert states > 1000 and size > 0
    with pytest.raises(Brevant_Odds.ChainTooLarge) as error:
        Brevant_Odds.exact_goal_probability(*RUN, memory_limit=size - 1)
    assert isinstance(error.value, MemoryError)
    assert (error.value.states, error.value.bytes, error.value.limit) == (states, size, size - 1)
    assert f"{states:,} states" in str(error.value) and f"{size:,} bytes" in str(error.value)
    assert Brevant_Odds.solve(*RUN, memory_limit=size).states <= states


def test_a_long_solve_tells_its_progress_and_an_error_of_it_abandons_the_solve():
    told = []

    def progress(done, groups, seconds):
        told.append((done, groups, seconds))
        raise LookupError("enough")

    with pytest.raises(LookupError, match="enough"):
        # 351 million states: several seconds even on every core, abandoned at the first report
        Brevant_Odds.solve(0.1, 2000, 200, 1000, progress=progress)
    [(done, groups, seconds)] = told
    assert 0 <= done < groups == 2000 and seconds >= 1.0
    with pytest.raises(TypeError, match="progress must be None or a callable"):
        Brevant_Odds.solve(*RUN, progress=3)


def test_the_predicted_time_grows_with_the_chain_and_is_nothing_without_a_spin():
    cases = [(1, 100, 20, 60), (1, 1000, 100, 1000), (0.2, 1000, 100, 500), (0.1, 1000, 100, 500)]
    times = [Brevant_Odds.solve_time(*case) for case in cases]
    assert all(t > 0 for t in times) and times == sorted(times)
    assert Brevant_Odds.solve_time(1, 100, 0, 50) == 0.0
    with pytest.raises(TypeError, match="base_unit"):
        Brevant_Odds.solve_time(True, 100, 20, 60)


@pytest.mark.parametrize("case", [(0.001, 1e12, 1e12, 1e12), (0.01, -10**12, 10**12, 10**12), (1e12, 1e12, 1e12, 1e12),
                                  (1, 10**12, 10**12, 1)])
def test_every_amount_within_the_bound_is_sized_and_solved_or_too_large(case):
    states, size = Brevant_Odds.chain_size(*case)
    if size <= Brevant_Odds.DEFAULT_MEMORY_LIMIT:
        assert Brevant_Odds.solve(*case).states == states
    else:
        with pytest.raises(Brevant_Odds.ChainTooLarge) as error:
            Brevant_Odds.solve(*case)
        assert (error.value.states, error.value.bytes) == (states, size)


def test_a_chain_far_beyond_memory_is_refused_at_once_and_measured_cheaply():
    # Against the solve of a chain of a few thousand states, in turn in the same child, the fastest of three on
    # each side: measuring and refusing the huge chain explores none of it.
    code = """
import time, resource, Brevant_Odds

def refused():
    states, size = Brevant_Odds.chain_size(0.01, 10**9, 10**8, 10**9)
    try:
        Brevant_Odds.solve(0.01, 10**9, 10**8, 10**9)
    except Brevant_Odds.ChainTooLarge as error:
        assert (error.states, error.bytes) == (states, size)
    return size

def small_solve():
    Brevant_Odds.solve(1, 100, 20, 60)

def seconds(call):
    started = time.perf_counter()
    call()
    return time.perf_counter() - started

small_solve()
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
size = refused()
grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
times = {"refused": [], "small": []}
for _ in range(3):
    times["refused"].append(seconds(refused))
    times["small"].append(seconds(small_solve))
print(size > 2 * 1024**3, min(times["refused"]), min(times["small"]), grown)
"""
    result = run_python(code, host=False)
    assert result.returncode == 0, result.stderr
    larger, refused, small, grown_kib = result.stdout.split()
    assert larger == "True" and float(refused) < float(small)
    assert int(grown_kib) < 64 * 1024  # nothing large was allocated


# ----- the result types -----

RESULT_TYPES = ("Solution", "Estimate", "BestBaseUnit", "ChainTooLarge")


def test_the_result_types_are_the_modules_own_whatever_the_namespace_holds(monkeypatch):
    types = {name: getattr(Brevant_Odds, name) for name in RESULT_TYPES}
    for name in RESULT_TYPES:
        monkeypatch.setattr(Brevant_Odds, name, None)
    assert type(Brevant_Odds.solve(*RUN)) is types["Solution"]
    assert type(Brevant_Odds.estimate(*RUN, runs=100, seed=1)) is types["Estimate"]
    assert type(Brevant_Odds.best_base_unit([1], *RUN[1:])) is types["BestBaseUnit"]
    with pytest.raises(types["ChainTooLarge"]):
        Brevant_Odds.solve(*RUN, memory_limit=0)


def test_the_results_pickle_and_compare_by_their_figures():
    import pickle

    solution = Brevant_Odds.solve(*RUN)
    assert pickle.loads(pickle.dumps(solution)) == solution
    assert hash(pickle.loads(pickle.dumps(solution))) == hash(solution)
    assert type(solution).__module__ == "Brevant_Odds" and type(solution).__name__ == "Solution"
    with pytest.raises(Brevant_Odds.ChainTooLarge) as error:
        Brevant_Odds.solve(*RUN, memory_limit=0)
    again = pickle.loads(pickle.dumps(error.value))
    assert (again.states, again.bytes, again.limit) == (error.value.states, error.value.bytes, 0)
    assert str(again) == str(error.value)


# ----- best_base_unit -----

def test_best_base_unit_ranks_eligible_chips_by_the_exact_figure():
    chips = [5, 0.5, 1, 2, 200]
    best = Brevant_Odds.best_base_unit(chips, 100, 20, 60)
    expected = [(c, Brevant_Odds.exact_goal_probability(c, 100, 20, 60) if c <= 20 else 0.0) for c in chips]
    assert best.figures == tuple(expected)
    top = max(p for _, p in expected)
    assert best.percentage == top and best.base_unit == next(c for c, p in expected if p == top)
    assert type(best.base_unit) is type(next(c for c, p in expected if p == top))


def test_best_base_unit_eligibility_and_first_best_wins():
    # 0.5 exceeds the loss limit 0.3: 0.0 without a solve; nothing eligible: the first chip with 0.0.
    figures = Brevant_Odds.best_base_unit([0.1, 0.2, 0.5], 100, 1, 0.3).figures
    assert figures[2] == (0.5, 0.0)
    nothing = Brevant_Odds.best_base_unit([50, 60], 100, 20, 40)
    assert (nothing.base_unit, nothing.percentage) == (50, 0.0)
    # A chip equal to the goal, the balance and the loss limit is eligible.
    assert Brevant_Odds.best_base_unit([10], 10, 10, 10).figures[0][1] == Brevant_Odds.exact_goal_probability(
        10, 10, 10, 10)
    tie = Brevant_Odds.best_base_unit([5, 2, 2.0], 100, 20, 60)
    assert tie.base_unit == 2 and type(tie.base_unit) is int


@pytest.mark.parametrize("chip", [math.inf, math.nan, 2e12, 10 ** 400])
def test_a_chip_the_eligibility_rule_excludes_gets_0_whatever_its_size(chip):
    # By the runtime's own comparisons it is not at most the goal, the balance and the loss limit.
    assert not (chip <= 20 and chip <= 100 and chip <= 60)
    best = Brevant_Odds.best_base_unit([1, chip], 100, 20, 60)
    assert best.figures[1][0] is chip and best.figures[1][1] == 0.0
    assert best.base_unit == 1 and best.percentage == Brevant_Odds.exact_goal_probability(1, 100, 20, 60)


@pytest.mark.parametrize("chips, error, message", [
    ([], ValueError, "chips must not be empty"),
    ([1, "2"], TypeError, "chips[1] must be an int or a float, not str"),
    ([1, -1], ValueError, "chips[1] must be positive"),
    ([1, -math.inf], ValueError, "chips[1] must be finite, got -inf"),
    (5, TypeError, "not iterable"),
])
def test_best_base_unit_refuses_bad_chips(chips, error, message):
    with pytest.raises(error) as raised:
        Brevant_Odds.best_base_unit(chips, 100, 20, 60)
    assert message in str(raised.value)


# ----- estimate -----

def test_the_estimate_depends_on_the_seed_not_on_the_threads():
    one = Brevant_Odds.estimate(*RUN, runs=20_000, seed=7, threads=1)
    two = Brevant_Odds.estimate(*RUN, runs=20_000, seed=7, threads=2)
    three = Brevant_Odds.estimate(*RUN, runs=20_000, seed=7, threads=3)
    assert one.successes == two.successes == three.successes and one.seed == 7
    assert (one.threads, two.threads, three.threads) == (1, 2, 3)
    other = Brevant_Odds.estimate(*RUN, runs=20_000, seed=8, threads=2)
    assert other.successes != one.successes


def test_the_estimate_reports_its_fresh_seed_and_a_wilson_interval():
    first = Brevant_Odds.estimate(*RUN, runs=10_000)
    again = Brevant_Odds.estimate(*RUN, runs=10_000, seed=first.seed)
    assert again.successes == first.successes and first.seed != Brevant_Odds.estimate(*RUN, runs=10).seed
    assert first.percentage == first.successes * 100 / first.runs
    assert first.low < first.percentage < first.high
    p = first.successes / first.runs
    assert first.standard_error == pytest.approx(100 * math.sqrt(p * (1 - p) / first.runs))
    assert repr(first).startswith("Estimate(percentage=")
    with pytest.raises(AttributeError):
        first.runs = 5


def test_the_estimate_never_touches_the_shared_generator():
    import random
    random.seed(3)
    state = random.getstate()
    Brevant_Odds.estimate(*RUN, runs=5000, seed=1)
    assert random.getstate() == state
