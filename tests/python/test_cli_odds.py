"""`brevant odds` end to end, as a separate process: its table and its JSON agree with the odds module and
with the strategy's own estimates replayed from the printed seed; the chips' ranking; the plot; an exact
chain over its bound; and bad input refused with exit status 2 before anything is computed."""
import json
import os
import random
import subprocess
import sys

import pytest
from PIL import Image, ImageStat

import Brevant_Odds
import Tablehand

AMOUNTS = ("1", "100", "10", "50")
POINT = (1, 100, 10, 50)
RUNS = "20000"
SEED = "12345"


def brevant_odds(*args, cwd=None):
    return subprocess.run([sys.executable, "-m", "brevant", "odds", *args], capture_output=True, text=True,
                          cwd=cwd, timeout=300, env={**os.environ, "COLUMNS": "100"})


@pytest.fixture(scope="module")
def report():
    result = brevant_odds(*AMOUNTS, "--chips", "0.5", "1", "2", "5", "200", "--runs", RUNS, "--seed", SEED,
                          "--json")
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def test_the_exact_figures_are_the_odds_modules(report):
    solution = Brevant_Odds.solve(*POINT)
    exact = report["exact"]
    assert exact["percentage"] == solution.percentage
    assert exact["expected_spins"] == solution.expected_spins
    assert exact["expected_loss"] == solution.expected_loss
    assert exact["below_start_probability"] == solution.below_start_probability
    assert exact["states"] == solution.states == report["chain"]["states"]  # one figure, whichever is shown
    assert [tuple(pair) for pair in exact["distribution"]] == list(solution.distribution)
    assert report["chain"]["fits"] is True


def test_the_estimates_replay_from_the_seed(brevant, report):
    random.seed(int(SEED))
    assert report["brevant_percentage"]["percentage"] == brevant.Brevant_Percentage(*POINT, "brevant", True)
    guess = Brevant_Odds.estimate(*POINT, runs=int(RUNS), seed=int(SEED))
    assert report["estimate"]["percentage"] == guess.percentage
    assert (report["estimate"]["low"], report["estimate"]["high"]) == (guess.low, guess.high)
    assert report["estimate"]["runs"] == int(RUNS)


@pytest.mark.parametrize("successes, low, high", [
    (0, 0.0, 0.3827),  # z^2 / (n + z^2): the interval still has room above no success at all
    (500, 46.907, 53.093),
    (1000, 99.6173, 100.0),
])
def test_the_wilson_interval(successes, low, high):
    assert Brevant_Odds.wilson_interval(successes, 1000) == pytest.approx((low, high), abs=5e-4)


def test_the_1000_run_estimate_carries_its_wilson_interval(report):
    ours = report["brevant_percentage"]
    assert ours["runs"] == 1000
    assert (ours["low"], ours["high"]) == Brevant_Odds.wilson_interval(round(ours["percentage"] * 10), 1000)


def test_the_best_chip_by_exact_odds_and_by_the_strategys_search(brevant, report):
    chips = report["chips"]
    best = Brevant_Odds.best_base_unit([0.5, 1, 2, 5, 200], 100, 10, 50)
    assert chips["best_exact"]["base_unit"] == best.base_unit
    assert [(entry["chip"], entry["percentage"]) for entry in chips["figures"]] == list(best.figures)
    assert [entry["eligible"] for entry in chips["figures"]] == [True, True, True, True, False]
    # The command's generator order: Brevant_Percentage first, then the search.
    Tablehand.configure(chips={"USD": (0.5, 1, 2, 5, 200)})
    random.seed(int(SEED))
    brevant.Brevant_Percentage(*POINT, "brevant", True)
    chip, percentage = brevant.Brevant_Optimal_Base_Unit("Virtual Casino", "odds", "USD", 100, 10, 50, "brevant")
    assert (chips["best_estimate"]["base_unit"], chips["best_estimate"]["percentage"]) == (chip, percentage)
    Tablehand.configure()


def test_the_help_gives_the_exit_statuses():
    result = brevant_odds("--help")
    assert result.returncode == 0
    assert "exit status: 0 the figures are shown" in flat(result.stdout) and "130 interrupted" in result.stdout


def test_the_table_shows_every_figure():
    result = brevant_odds(*AMOUNTS, "--chips", "1", "2", "--runs", RUNS, "--seed", SEED)
    assert result.returncode == 0, result.stderr
    out = result.stdout
    exact = Brevant_Odds.exact_goal_probability(*POINT)
    guess = Brevant_Odds.estimate(*POINT, runs=int(RUNS), seed=int(SEED))
    for text in (f"{exact:.4f}", f"{guess.percentage:.3f}", f"{guess.low:.3f}–{guess.high:.3f}",
                 "Brevant_Percentage", "1,000 runs", "20,000 runs", f"--seed {SEED}", "Expected spins",
                 "Best base unit by exact odds", "Brevant_Optimal_Base_Unit"):
        assert text in out, text
    assert "Please wait" not in out


@pytest.mark.parametrize("option, value, said", [
    ("--memory-limit", "1K", "over the memory bound of 1.0 KiB (--memory-limit)"),
    ("--max-states", "10", "over the bound of 10 states (--max-states)"),
    ("--max-seconds", "0", "s, over the bound of 0 s (--max-seconds)"),
])
def test_a_chain_over_its_bound_leaves_the_estimates(option, value, said):
    result = brevant_odds(*AMOUNTS, "--runs", "2000", option, value, "--json")
    assert result.returncode == 0, result.stderr
    report = json.loads(result.stdout)
    states, size = Brevant_Odds.chain_size(*POINT)
    assert report["exact"] is None
    assert (report["chain"]["states"], report["chain"]["bytes"], report["chain"]["fits"]) == (states, size, False)
    assert said in report["chain"]["over"]
    assert 0 <= report["estimate"]["percentage"] <= 100

    table = brevant_odds(*AMOUNTS, "--runs", "2000", option, value)
    assert table.returncode == 0, table.stderr
    assert said in flat(table.stdout) and "the estimates stand alone" in flat(table.stdout)
    assert "Expected spins" not in table.stdout


TABLE = ("--scan-length", "2", "--casino", "Stake_us", "--spin-seconds", "30")


def test_the_odds_at_tables_are_the_odds_modules():
    result = brevant_odds(*AMOUNTS, "--table-limit", "1", "2", "2.0", "100", *TABLE, "--runs", "2000", "--seed", SEED,
                          "--json")
    assert result.returncode == 0, result.stderr
    tables = json.loads(result.stdout)["tables"]
    assert [table["table_limit"] for table in tables] == [1, 2, 100]  # in their order, 2.0 the same limit as 2
    for table in tables:
        limit = table["table_limit"]
        odds = Brevant_Odds.table_odds(*POINT, limit, scan_length=2, casino="Stake_us")
        assert table["method"] == "exact" and table["outcomes"] == dict(odds.outcomes)
        assert (table["scan_length"], table["casino"], table["spin_seconds"]) == (2, "Stake_us", 30)
        assert table["expected_spins"] == odds.expected_spins
        assert table["expected_table_spins"] == odds.expected_table_spins
        assert table["expected_seconds"] == odds.expected_table_spins * 30
        assert table["states"] == Brevant_Odds.chain_size(*POINT, table_limit=limit)[0]

    shown = brevant_odds(*AMOUNTS, "--table-limit", "2", "100", *TABLE, "--runs", "2000", "--seed", SEED)
    assert shown.returncode == 0, shown.stderr
    out = flat(shown.stdout)
    assert "At the table (a scan of 2 at Stake_us, 30 s a spin)" in out and "┃ limit 2 ┃ limit 100 ┃" in out
    odds = [Brevant_Odds.table_odds(*POINT, limit, scan_length=2, casino="Stake_us") for limit in (2, 100)]
    for outcome in ("Won", "Lost", "Table Limit", "Tied"):
        assert f"│ {outcome} % │ {odds[0].outcomes[outcome]:.2f} │ {odds[1].outcomes[outcome]:.2f} │" in out
    assert f"│ Spins of the table │ {odds[0].expected_table_spins:,.1f} │ {odds[1].expected_table_spins:,.1f} │" in out


def test_the_odds_at_a_table_over_the_bound_are_estimated():
    result = brevant_odds(*AMOUNTS, "--table-limit", "2", *TABLE, "--runs", "3000", "--seed", SEED, "--max-seconds",
                          "0", "--json")
    assert result.returncode == 0, result.stderr
    (table,) = json.loads(result.stdout)["tables"]
    guess = Brevant_Odds.table_estimate(*POINT, 2, scan_length=2, casino="Stake_us", runs=3000, seed=int(SEED))
    assert table["method"] == "estimate" and "(--max-seconds)" in table["over"]
    assert table["outcomes"] == dict(guess.outcomes)
    assert table["intervals"] == {outcome: list(guess.intervals[outcome]) for outcome in guess.intervals}
    assert table["expected_table_spins"] == guess.expected_table_spins
    shown = brevant_odds(*AMOUNTS, "--table-limit", "2", *TABLE, "--runs", "3000", "--seed", SEED, "--max-seconds",
                         "0")
    assert shown.returncode == 0, shown.stderr
    low, high = guess.intervals["Won"]
    assert f"│ Won % │ ~{guess.outcomes['Won']:.2f} ({low:.2f}–{high:.2f}) │" in flat(shown.stdout)
    assert "Limit 2 estimated: the exact chain at the table" in flat(shown.stdout)


def test_chips_over_the_bound_are_estimated():
    chip_states = {chip: Brevant_Odds.chain_size(chip, 100, 10, 50)[0] for chip in (1, 2)}
    bound = (chip_states[1] + chip_states[2]) // 2  # one chip's chain under it, the other's over
    result = brevant_odds(*AMOUNTS, "--chips", "1", "2", "--max-states", str(bound), "--runs", "2000", "--seed",
                          SEED, "--json")
    assert result.returncode == 0, result.stderr
    figures = {entry["chip"]: entry for entry in json.loads(result.stdout)["chips"]["figures"]}
    small, large = sorted(chip_states, key=chip_states.get)
    assert figures[small]["method"] == "exact"
    assert figures[small]["percentage"] == Brevant_Odds.exact_goal_probability(small, 100, 10, 50)
    assert figures[large]["method"] == "estimate"
    assert figures[large]["percentage"] == Brevant_Odds.estimate(large, 100, 10, 50, runs=2000,
                                                                 seed=int(SEED)).percentage


def flat(text: str) -> str:
    return " ".join(text.split())


def test_the_plot_draws_the_final_balance_distribution(tmp_path):
    target = tmp_path / "distribution.png"
    result = brevant_odds(*AMOUNTS, "--runs", "2000", "--plot", str(target))
    assert result.returncode == 0, result.stderr
    assert str(target) in flat(result.stdout)
    assert_drawn(target, minimum=(400, 300))


def assert_drawn(path, minimum):
    """A PNG of at least `minimum` pixels with a picture on it, not a blank canvas."""
    with Image.open(path) as image:
        assert image.format == "PNG"
        assert image.width >= minimum[0] and image.height >= minimum[1]
        rgb = image.convert("RGB")
        assert len(rgb.getcolors(maxcolors=1 << 20)) > 20
        assert max(ImageStat.Stat(rgb).stddev) > 20


BAD = {
    "zero base unit": (("0", "100", "10", "50"), "BASE_UNIT"),
    "negative balance": (("1", "-100", "10", "50"), "BALANCE"),
    "nan goal": (("1", "100", "nan", "50"), "GOAL"),
    "infinite loss limit": (("1", "100", "10", "inf"), "MAX_LOSS"),
    "text": (("one", "100", "10", "50"), "BASE_UNIT"),
    "missing amount": (("1", "100", "10"), "MAX_LOSS"),
    "loss limit above the balance": (("1", "100", "10", "150"), "exceeds the balance"),
    "base unit too small to end": (("0.000001", "100", "10", "50"), "BASE_UNIT 1e-06"),
    "chip too small to end": ((*AMOUNTS, "--chips", "1", "0.00001"), "--chips 1e-05"),
    "zero chip": ((*AMOUNTS, "--chips", "0"), "--chips"),
    "no runs": ((*AMOUNTS, "--runs", "0"), "--runs"),
    "fractional runs": ((*AMOUNTS, "--runs", "1.5"), "--runs"),
    "zero memory": ((*AMOUNTS, "--memory-limit", "0"), "--memory-limit"),
    "memory past int64": ((*AMOUNTS, "--memory-limit", "9000000T"), "at most 2**63 - 1 bytes"),
    "no states": ((*AMOUNTS, "--max-states", "0"), "--max-states"),
    "bad seed": ((*AMOUNTS, "--seed", "x"), "--seed"),
    "plot over the bound": ((*AMOUNTS, "--max-states", "10", "--plot", "x.png"), "--plot draws the exact"),
    "zero table limit": ((*AMOUNTS, "--table-limit", "0"), "--table-limit"),
    "negative scan": ((*AMOUNTS, "--table-limit", "5", "--scan-length", "-1"), "--scan-length"),
    "scan too long": ((*AMOUNTS, "--table-limit", "5", "--scan-length", "101"), "from 0 to 100"),
    "no spin time": ((*AMOUNTS, "--table-limit", "5", "--spin-seconds", "0"), "--spin-seconds"),
    "scan without a table": ((*AMOUNTS, "--scan-length", "2"), "--scan-length describes the table of --table-limit"),
    "table options without a table": ((*AMOUNTS, "--casino", "Stake_us", "--spin-seconds", "30"),
                                      "--casino and --spin-seconds describe the table"),
}


@pytest.mark.parametrize("args, mentioned", BAD.values(), ids=BAD)
def test_bad_input_is_a_usage_error(tmp_path, args, mentioned):
    result = brevant_odds(*args, cwd=tmp_path)
    assert result.returncode == 2, result.stdout + result.stderr
    assert "usage: brevant odds" in result.stderr and "error:" in result.stderr
    assert mentioned in result.stderr
    assert result.stdout == ""
    assert list(tmp_path.iterdir()) == []
