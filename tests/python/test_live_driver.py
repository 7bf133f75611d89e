"""The live play driver against the scripted fake host: whole call sequences of the set-up, the play loop, the
placement, the settlement of each spin and the end of the run."""

import datetime as datetime_module
import json
import traceback
from decimal import Decimal

import pytest

from reference import simulation as reference
from support.covered_numbers import STREETS, WINNING_NUMBERS
from support.fake_host import Call, FakeHost
from support.settings_file import settings_file, write_settings  # noqa: F401 (a fixture)

CASINO, TABLE, CURRENCY, VERSION, TO_ADDR = "Evo", 9, "USD", 2, "player@example.org"
CLICKS = ("click_at_base_unit", "click_on_triple", "click_at_double", "click_on_square")
WINDOW = ("LiveGraph", "update_graph", "keep_alive", "run")
BIG_LIMIT = (0.1, 100, 200, 10_000, 400, 2000)
NO_LIMIT_LEFT = (0.1, 100, 200, 0, 400, 2000)


class FixedDatetime(datetime_module.datetime):
    """The namespace's `datetime`: a fixed local moment, 5 March 2024."""

    @classmethod
    def now(cls, tz=None):
        return cls(2024, 3, 5, 18, 30, 0)


@pytest.fixture
def fake(brevant, monkeypatch, tmp_path):
    """A fake host with a table that takes bets, closes and settles every pass with a miss (0), chip
    combinations of one chip worth the stake, and the run stopped by the table limit after 50 passes."""
    host = FakeHost()
    host.script("is_light", default=False)
    host.script("max_bets", [BIG_LIMIT] * 50, default=NO_LIMIT_LEFT)
    host.script("can_I_bet", default=True).script("bet_time_closed", default=True)
    host.script("result_check", default=0)
    host.script("optimize_bet_placement", default="Old way")
    host.script("find_best_combination", lambda casino, table, currency, stake, version: {stake: 1})
    host.script("format_time", lambda seconds: f"{seconds} s")
    for name, value in (("Tablehand", host.Tablehand), ("Live_Graph", host.Live_Graph), ("time", host.time),
                        ("datetime", FixedDatetime)):
        monkeypatch.setattr(brevant, name, value)
    monkeypatch.setenv("APPDATA", str(tmp_path))
    monkeypatch.delenv("BREVANT_MAIL_FROM", raising=False)
    return host


@pytest.fixture
def scans(brevant, fake, monkeypatch):
    """scan_n_numbers in the namespace replaced by a recorder that returns at once; its calls go into the
    fake host's call list."""
    def scan_n_numbers(*args):
        fake.calls.append(Call("scan_n_numbers", tuple(list(a) if isinstance(a, list) else a for a in args)))

    monkeypatch.setattr(brevant, "scan_n_numbers", scan_n_numbers)
    return lambda: [call.args for call in fake.calls_of("scan_n_numbers")]


def play(brevant, base_unit=1, initial_balance=100, goal=50, max_loss=100, number=-1, live_stats=False,
         casino=CASINO):
    return brevant.Brevant_Strategy(casino, TABLE, CURRENCY, base_unit, initial_balance, goal, max_loss, number,
                                    TO_ADDR, VERSION, live_stats)


def passes(fake, count):
    """Ends the play loop after `count` passes through the table limit (the run end then sees no limit left)."""
    fake.script("max_bets", [BIG_LIMIT] * count, default=NO_LIMIT_LEFT)


def record(fake):
    (call,) = fake.calls_of("save_data")
    return call.args[0]


def histories(fake):
    spins, balances = fake.calls_of("save_balance")
    return spins.args[0], balances.args[0]


def entries(error):
    return [(frame.name, frame.filename) for frame in traceback.extract_tb(error.__traceback__)]


# ----- the scan length from the settings file (its "wait" values: test_settings.py) -----

@pytest.mark.parametrize("number, content, scan_length, left_in_file", [
    (3, '{"wait": "5"}', 3, '{"wait": "5"}'),   # a number of its own: the file is neither read nor emptied
    (-2, '{"wait": "5"}', None, '{"wait": "5"}'),  # no scan at all
    (0, '{"wait": "5"}', 5, ""),  # the scan length of every pass
])
def test_the_scan_length_comes_from_number_or_from_the_settings_file(
        brevant, fake, scans, settings_file, number, content, scan_length, left_in_file):
    write_settings(settings_file, content)
    passes(fake, 2)
    play(brevant, number=number)
    expected = [] if scan_length is None else [scan_length, scan_length]
    assert [args[6] for args in scans()] == expected
    assert settings_file.read_text() == left_in_file


def test_an_empty_settings_file_is_read_again_until_the_host_writes_it(brevant, fake, scans, settings_file,
                                                                        monkeypatch):
    write_settings(settings_file, "")
    read = brevant.read_data_from_file
    reads = []

    def read_data_from_file(path):
        reads.append(path)
        if len(reads) == 4:  # the host's write comes while the driver waits
            settings_file.write_text('{"wait": 2}')
        return read(path)

    monkeypatch.setattr(brevant, "read_data_from_file", read_data_from_file)
    passes(fake, 1)
    play(brevant, number=0)
    assert reads == [str(settings_file)] * 4
    assert [args[6] for args in scans()] == [2]
    # Only the first read is followed by the emptying: the host's later write stays.
    assert json.loads(settings_file.read_text()) == {"wait": 2}
    # No pause between the reads.
    assert fake.calls[0] == Call("time")


def test_settings_holding_null_keep_the_driver_waiting(brevant, fake, scans, settings_file, monkeypatch):
    write_settings(settings_file, "null")
    read = brevant.read_data_from_file
    answers = []

    def read_data_from_file(path):
        answers.append(read(path))
        if len(answers) == 2:
            settings_file.write_text('{"wait": "3"}')
        return answers[-1]

    monkeypatch.setattr(brevant, "read_data_from_file", read_data_from_file)
    passes(fake, 1)
    play(brevant, number=0)
    # null, then the emptied file, then the host's write.
    assert answers == [None, None, {"wait": "3"}]
    assert [args[6] for args in scans()] == [3]


def test_a_missing_settings_file_ends_the_run_after_the_folder_is_made_and_before_the_clock_is_read(
        brevant, fake, settings_file):
    with pytest.raises(FileNotFoundError) as caught:
        play(brevant, number=0)
    assert settings_file.parent.is_dir() and not settings_file.exists()
    assert fake.calls == []
    assert ("Brevant.Brevant_Strategy", "strategy/live/setup.cpp") in entries(caught.value)


def test_without_appdata_the_run_fails_before_any_file_is_touched(brevant, fake, monkeypatch, tmp_path):
    monkeypatch.delenv("APPDATA")
    with pytest.raises(TypeError):
        play(brevant, number=0)
    assert list(tmp_path.iterdir()) == [] and fake.calls == []


def test_a_wait_the_integer_conversion_rejects_ends_the_run_with_the_file_emptied(brevant, fake, settings_file):
    write_settings(settings_file, '{"wait": "five"}')
    with pytest.raises(ValueError):
        play(brevant, number=0)
    assert settings_file.read_text() == "" and fake.calls == []


# ----- amounts no run can be played with -----

NAN, INF = float("nan"), float("inf")
TOO_SMALL = reference.TOO_SMALL
REFUSED_AMOUNTS = {
    # a zero stake would play for ever, a NaN would store a "Tied" run
    "zero base unit": (dict(base_unit=0), "base_unit must be positive, got 0"),
    "negative base unit": (dict(base_unit=-0.5), "base_unit must be positive, got -0.5"),
    "nan base unit": (dict(base_unit=NAN), "base_unit must be positive, got nan"),
    "infinite base unit": (dict(base_unit=INF), "base_unit must be finite, got inf"),
    "nan balance": (dict(initial_balance=NAN), "initial_balance must be finite, got nan"),
    "infinite goal": (dict(goal=INF), "goal must be finite, got inf"),
    "negative infinite loss limit": (dict(max_loss=-INF), "max_loss must be finite, got -inf"),
    "decimal nan goal": (dict(goal=Decimal("NaN")), "goal must be finite, got Decimal('NaN')"),
    "decimal infinite balance": (dict(initial_balance=Decimal("-Infinity")),
                                 "initial_balance must be finite, got Decimal('-Infinity')"),
    "no spin up to level 9 moves the balance": (dict(base_unit=1e-6), TOO_SMALL.format(1e-6)),
    "far too small": (dict(base_unit=1e-300), TOO_SMALL.format(1e-300)),
}


@pytest.mark.parametrize("amounts, message", REFUSED_AMOUNTS.values(), ids=REFUSED_AMOUNTS)
def test_amounts_no_run_can_be_played_with_are_refused_before_anything_else(brevant, fake, settings_file, amounts,
                                                                           message):
    write_settings(settings_file, '{"wait": "5"}')
    with pytest.raises(ValueError) as caught:
        play(brevant, number=0, **amounts)
    assert str(caught.value) == message
    # Neither the host nor the settings file has been touched.
    assert fake.calls == []
    assert settings_file.read_text() == '{"wait": "5"}'


def test_a_base_unit_whose_first_stake_makes_a_cent_is_played(brevant, fake):
    fake.script("result_check", [0])
    play(brevant, base_unit=0.001, initial_balance=100, goal=1, max_loss=0.01)
    # round(6 * 0.001, 2) is 0.01: one spin, a miss, and the next stake no longer fits.
    assert record(fake)[6:8] == [99.99, "Lost"]


# ----- the table light and the window -----

@pytest.mark.parametrize("light, expected", [
    ([False], ["is_light"]),
    ([True, True, True, False], ["is_light", "mute", "speak_message", "sleep", "speak_message",
                                 "is_light", "is_light", "is_light"]),
])
def test_the_driver_waits_while_the_table_light_is_on(brevant, fake, light, expected):
    fake.script("is_light", light)
    play(brevant, max_loss=5)  # no pass: the run end's outcome follows the set-up at once
    assert fake.names()[:len(expected) + 2] == ["time", *expected, "max_bets"]
    lit = len(light) > 1
    assert fake.calls_of("is_light") == [Call("is_light", (CASINO, TABLE))] * len(light)
    assert fake.calls_of("mute") == [Call("mute", (CASINO, TABLE))] * lit
    assert fake.calls_of("speak_message") == [Call("speak_message")] * (2 * lit)
    assert fake.sleeps() == [7] * lit


def test_without_live_stats_no_window_is_made_or_used(brevant, fake):
    passes(fake, 3)
    play(brevant, live_stats=False)
    assert len(fake.calls_of("click_on_square")) == 6
    assert not any(name in WINDOW for name in fake.names())


def test_with_live_stats_the_window_follows_the_run(brevant, fake):
    # Results: miss, street hit (94 - 12 + 24 = 106), then one more pass.
    fake.script("result_check", [0, 7, 0])
    passes(fake, 3)
    play(brevant, live_stats=True)
    window = [call for call in fake.calls if call.name in WINDOW]
    assert window == [
        Call("LiveGraph", ("Live Stats", "Brevant", "assets/Tablehand_logo.ico", 100)),
        Call("update_graph", ("Brevant", [0], [100], 0)),
        Call("keep_alive"),
        # nothing on the first pass; from the second on, the history so far and the coming stake
        Call("update_graph", ("Brevant", [0, 1], [100, 94], 12)),
        Call("keep_alive"),
        Call("update_graph", ("Brevant", [0, 1, 2], [100, 94, 106], 6)),
        Call("keep_alive"),
        Call("update_graph", ("Brevant", [0, 1, 2, 3], [100, 94, 106, 100], 0)),
        Call("keep_alive"),
        Call("run"),
    ]
    assert fake.calls[-1] == Call("run")
    # The window is given the driver's own lists, which keep growing.
    updates = fake.calls_of("update_graph")
    assert updates[1].passed[1] is updates[3].passed[1] and updates[1].passed[2] is updates[3].passed[2]
    assert updates[3].passed[1] is fake.calls_of("save_balance")[0].passed[0]


def test_live_stats_is_asked_afresh_and_a_window_never_made_is_never_used(brevant, fake):
    class Flag:
        def __init__(self):
            self.asked = 0

        def __bool__(self):
            self.asked += 1
            return self.asked > 1  # false at set-up, true from then on

    flag = Flag()
    passes(fake, 2)
    play(brevant, live_stats=flag)
    # set-up, the second pass's refresh, the run end's refresh and its loop
    assert flag.asked == 4
    assert not any(name in WINDOW for name in fake.names())
    assert record(fake)[7] == "Table Limit"


# ----- the play loop -----

@pytest.mark.parametrize("amounts, limit, asked, outcome", [
    # the stake does not fit above the loss floor (100 < 95 + 6); the balance is untouched, so not "Lost"
    (dict(goal=10, max_loss=5), (0, 0, 0, 10), ["max_bets"], "Tied"),
    (dict(goal=10, max_loss=5), (0, 0, 0, 2), ["max_bets"], "Table Limit"),  # 6 / 2 = 3 > 2
    # the goal is reached already: the table limit is asked neither by the loop nor for the outcome
    (dict(goal=0, max_loss=100), BIG_LIMIT, [], "Won"),
    # a sixth of the stake is over the table limit: 6 / 6 = 1 > 0.5
    (dict(goal=10, max_loss=100), (0, 0, 0, 0.5), ["max_bets", "max_bets"], "Table Limit"),
])
def test_a_loop_condition_that_fails_at_once_plays_no_pass(brevant, fake, amounts, limit, asked, outcome):
    fake.script("max_bets", default=limit)
    play(brevant, **amounts)
    # between the table light and the run end's clock: the loop's and the outcome's questions only
    assert fake.names()[:len(asked) + 3] == ["time", "is_light", *asked, "time"]
    assert histories(fake) == ([0], [100])
    assert record(fake)[7] == outcome


def test_the_table_limit_is_asked_afresh_before_every_pass(brevant, fake):
    # 6 / 6 fits a limit of 10; then the limit drops to 1 and the stake of 12 (a sixth: 2) no longer fits.
    fake.script("max_bets", [(0, 0, 0, 10), (0, 0, 0, 1)], default=(0, 0, 0, 10))
    play(brevant)
    assert len(fake.calls_of("optimize_bet_placement")) == 1
    assert fake.calls_of("max_bets") == [Call("max_bets", (CASINO, TABLE))] * 3
    assert record(fake)[6:8] == [94, "Tied"]  # 12 / 2 = 6 is within the limit of 10 asked at the end


def test_amounts_are_rounded_to_cents_at_set_up(brevant, fake):
    play(brevant, initial_balance=100.004, goal=9.999, max_loss=5)
    assert record(fake)[3:7] == [1, 100.0, 10.0, 100.0]


# ----- pass start and placement -----

def placement_calls(fake):
    names = CLICKS + ("optimize_bet_placement", "find_best_combination", "sleep")
    return [call for call in fake.calls if call.name in names]


def chip(value, balance=100):
    return Call("click_at_base_unit", (CASINO, TABLE, CURRENCY, value, balance, 100, VERSION))


def test_old_way_places_each_chip_value_on_every_street(brevant, fake):
    fake.script("find_best_combination", [{5: 1, 1: 2}, {7: 1}])
    passes(fake, 1)
    play(brevant, base_unit=7, initial_balance=100, max_loss=100)
    triple = lambda street: Call("click_on_triple", (CASINO, TABLE, street))
    sleep = lambda seconds: Call("sleep", (seconds,))
    assert placement_calls(fake)[:-1] == [
        Call("optimize_bet_placement", (CASINO, TABLE, CURRENCY, 4, 28, VERSION)),
        Call("find_best_combination", (CASINO, TABLE, CURRENCY, 7, VERSION)),
        chip(5), triple(3), sleep(0.05), triple(6), sleep(0.05), triple(7), sleep(0.05), triple(10), sleep(0.05),
        chip(1),
        triple(3), sleep(0.05), triple(3), sleep(0.05), triple(6), sleep(0.05), triple(6), sleep(0.05),
        triple(7), sleep(0.05), triple(7), sleep(0.05), triple(10), sleep(0.05), triple(10), sleep(0.05),
        Call("find_best_combination", (CASINO, TABLE, CURRENCY, 7, VERSION)),
        chip(7), Call("click_on_square", (CASINO, TABLE, 11)), sleep(0.01),
        chip(7), Call("click_on_square", (CASINO, TABLE, 23)), sleep(0.01),
    ]
    assert placement_calls(fake)[-1] == sleep(1)


@pytest.mark.parametrize("casino, double_pause", [("Evo", 0.2), ("Stake_us", 0.5)])
def test_a_plan_places_chip_steps_then_presses_the_double_control(brevant, fake, casino, double_pause):
    plan = ([1, 0], [0, 2])
    fake.script("optimize_bet_placement", [plan, plan])
    passes(fake, 1)
    play(brevant, casino=casino)
    calls = placement_calls(fake)
    ask = Call("optimize_bet_placement", (casino, TABLE, CURRENCY, 4, 4, VERSION))
    streets = [c for street in STREETS for c in (Call("click_on_triple", (casino, TABLE, street)),
                                                  Call("sleep", (0.05,)))]
    press = [Call("sleep", (double_pause,)), Call("click_at_double", (casino, TABLE, 100, VERSION))]
    select = Call("click_at_base_unit", (casino, TABLE, CURRENCY, 1, 100, 100, VERSION))
    assert calls[:15] == [ask, ask, select, *streets, *press, *press]
    assert calls[15].name == "find_best_combination"


@pytest.mark.parametrize("plan, error, text", [
    (([1], [0], [0]), ValueError, "too many values to unpack (expected 2)"),
    (([1],), ValueError, "not enough values to unpack (expected 2, got 1)"),
    (5, TypeError, "cannot unpack non-iterable int object"),
    (([1, 1], [0]), IndexError, None),
    (([1], [1.5]), TypeError, "'float' object cannot be interpreted as an integer"),
])
def test_a_plan_of_the_wrong_shape_fails_with_the_runtime_error(brevant, fake, plan, error, text):
    fake.script("optimize_bet_placement", [plan, plan])
    with pytest.raises(error) as caught:
        play(brevant)
    if text is not None:
        assert str(caught.value) == text
    assert ("Brevant.Brevant_Strategy", "strategy/live/placement.cpp") in entries(caught.value)
    assert "save_data" not in fake.names()


def test_corner_combinations_are_walked_once_per_corner(brevant, fake):
    # level 1 with base unit 3: the streets take a combination of 3, each corner fibo(1) * 3 = 3.
    fake.script("find_best_combination", [{3: 1}, {2: 1, 1: 0}])
    passes(fake, 1)
    play(brevant, base_unit=3, initial_balance=100, max_loss=100)
    calls = placement_calls(fake)
    corner_start = [i for i, call in enumerate(calls) if call.name == "find_best_combination"][1]
    corners = calls[corner_start:]
    square = lambda corner: Call("click_on_square", (CASINO, TABLE, corner))
    sleep = Call("sleep", (0.01,))
    assert corners[1:-1] == [chip(2), square(11), sleep, chip(1), chip(2), square(23), sleep, chip(1)]


def test_the_first_pass_starts_the_scan_afresh_and_later_passes_do_not(brevant, fake, scans):
    fake.script("result_check", [0, 0, 7])
    passes(fake, 3)
    play(brevant, number=2)
    assert scans() == [
        (CASINO, TABLE, CURRENCY, 100, 100, VERSION, 2, WINNING_NUMBERS, 1),
        (CASINO, TABLE, CURRENCY, 94, 100, VERSION, 2, WINNING_NUMBERS, 0),
        (CASINO, TABLE, CURRENCY, 82, 100, VERSION, 2, WINNING_NUMBERS, 0),
    ]
    # The scan comes right before the placement of its pass.
    names = fake.names()
    assert all(names[i + 1] == "optimize_bet_placement" for i, n in enumerate(names) if n == "scan_n_numbers")


def test_stakes_asked_for_follow_the_level(brevant, fake):
    fake.script("result_check", [0, 0, 0])
    passes(fake, 3)
    play(brevant)
    street_totals = [call.args[4] for call in fake.calls_of("optimize_bet_placement")]
    stakes = [call.args[3] for call in fake.calls_of("find_best_combination")]
    assert street_totals == [4, 8, 12]
    assert stakes == [1, 1, 2, 2, 3, 3]  # (street, corner) per pass: level 3 gives 3 and fibo(3) = 3


def test_the_balance_handed_to_the_chip_selection_is_the_one_before_the_charge(brevant, fake):
    fake.script("result_check", [0, 0])
    passes(fake, 2)
    play(brevant)
    assert sorted({call.args[4] for call in fake.calls_of("click_at_base_unit")}, reverse=True) == [100, 94]


# ----- settlement -----

SETTLEMENT_CASES = {
    # name: (amounts, results, balances at each pass start, stake at each pass start from the second)
    "a miss then a corner hit recovers": (
        dict(initial_balance=100, goal=50, max_loss=100), [0, 11], [100, 94, 100], [12, 6]),
    "six misses then a corner hit lowers twice": (
        dict(initial_balance=1000, goal=100, max_loss=1000), [0] * 6 + [11],
        [1000, 994, 982, 964, 938, 902, 852, 971], [12, 18, 26, 36, 50, 70, 36]),
    "hits that do not recover step down one level each": (
        dict(initial_balance=1000, goal=100, max_loss=1000), [0, 0, 0, 0, 7, 11, 11, 11, 11],
        [1000, 994, 982, 964, 938, 962, 981, 990, 996, 999], [12, 18, 26, 36, 26, 18, 12, 6, 6]),
    "uncovered numbers and an answer equal to none are misses": (
        dict(initial_balance=1000, goal=100, max_loss=1000), [13, 36, "7"], [1000, 994, 982, 964], [12, 18, 26]),
    # At 29.40, level 6, last balance 38.30, the corner hit gives 36.10 and level 5; (36.1 - 5.0) + 7.2 is
    # 38.300000000000004 as a float, 38.30 in cents, which is not above 38.30: no second lowering, next stake 3.60.
    "the second lowering compares in cents": (
        dict(base_unit=0.1, initial_balance=37.7, goal=1.3, max_loss=14), [7, 0, 0, 0, 0, 11, 0, 7, 11, 0, 0, 0, 11],
        [37.7, 38.3, 37.7, 36.5, 34.7, 32.1, 35.7, 33.1, 35.5, 37.4, 35.6, 33.0, 29.4, 36.1],
        [0.6, 1.2, 1.8, 2.6, 3.6, 2.6, 3.6, 2.6, 1.8, 2.6, 3.6, 5.0, 3.6]),
}


@pytest.mark.parametrize("amounts, results, balances, stakes", SETTLEMENT_CASES.values(), ids=SETTLEMENT_CASES)
def test_settlement_moves_balance_level_and_stake(brevant, fake, amounts, results, balances, stakes):
    # One more pass than results, left unsettled, shows the stake after the last result.
    fake.script("result_check", results)
    fake.script("bet_time_closed", [True] * len(results) + [False])
    passes(fake, len(results) + 1)
    play(brevant, live_stats=True, **amounts)
    shown = [(call.args[2][-1], call.args[3]) for call in fake.calls_of("update_graph")[1:-1]]
    assert shown == list(zip(balances[1:], stakes))
    spins, recorded = histories(fake)
    assert recorded == balances + [balances[-1] - stakes[-1]]
    assert spins == list(range(len(results) + 1)) + [len(results)]
    assert fake.calls_of("result_check") == [Call("result_check", (CASINO, TABLE, 1))] * len(results)


def test_a_pass_the_table_does_not_settle_charges_the_stake_again(brevant, fake):
    fake.script("bet_time_closed", [False, True])
    fake.script("result_check", [7])
    passes(fake, 2)
    play(brevant)
    spins, balances = histories(fake)
    # 100 - 6 = 94 unsettled, 94 - 6 + 12 = 100: the progression resets; spin 2 at the end, not 3
    assert (spins, balances) == ([0, 0, 1], [100, 94, 100])
    # The unsettled pass ends at bet_time_closed: the next thing asked is the loop's table limit.
    first_close = fake.names().index("bet_time_closed")
    assert fake.names()[first_close - 1:first_close + 2] == ["sleep", "bet_time_closed", "max_bets"]
    assert fake.calls[first_close - 1] == Call("sleep", (1,))


def test_betting_not_reopened_leaves_the_spin_unsettled(brevant, fake):
    fake.script("can_I_bet", [True, False, True, True])
    fake.script("result_check", [7])
    passes(fake, 2)
    play(brevant)
    assert histories(fake) == ([0, 0, 1], [100, 94, 100])
    assert len(fake.calls_of("result_check")) == 1


def test_a_pass_that_takes_no_bets_waits_for_its_spin_but_moves_no_money(brevant, fake):
    # The first pass takes no bets, and its spin is a street hit; the second pass places and misses.
    fake.script("can_I_bet", [False, True, True, True])
    fake.script("result_check", [7, 0])
    passes(fake, 2)
    play(brevant)
    # The same host calls and pauses as a pass that placed, without the placement.
    assert fake.names()[2:9] == ["max_bets", "can_I_bet", "sleep", "bet_time_closed", "can_I_bet", "result_check",
                                 "max_bets"]
    assert fake.calls[4] == Call("sleep", (1,))
    # Nothing charged, nothing credited, level and spin count as they were: the second pass is the run's first
    # spin, at level 1 (a street total of 4), from 100.
    assert [call.args[4] for call in fake.calls_of("optimize_bet_placement")] == [4]
    assert histories(fake) == ([0, 1], [100, 94])


@pytest.mark.parametrize("amounts, results, final", [
    (dict(base_unit=1, initial_balance=100, goal=50, max_loss=100), [7], 106),
    (dict(base_unit=0.1, initial_balance=100, goal=50, max_loss=100), [7, 0, 11], 100.6),
    (dict(base_unit=0.35, initial_balance=100.01, goal=50, max_loss=100), [0, 0, 23], 96.86),
    (dict(base_unit=Decimal("0.5"), initial_balance=Decimal("100"), goal=50, max_loss=100), [0, 7],
     Decimal("103.00")),
])
def test_amounts_keep_the_type_the_host_passes(brevant, fake, amounts, results, final):
    fake.script("result_check", results)
    passes(fake, len(results))
    play(brevant, **amounts)
    balance = record(fake)[6]
    assert type(balance) is type(final) and str(balance) == str(final)


def test_fibo_is_taken_through_the_namespace(brevant, fake, monkeypatch):
    asked = []
    monkeypatch.setattr(brevant, "fibo", lambda level: asked.append(level) or 10)
    fake.script("result_check", [11])
    passes(fake, 1)
    play(brevant, initial_balance=1000, goal=500, max_loss=1000)
    # the corner stake, the corner credit (9 * 10 = 90 after a charge of 6) and the next total stake
    assert asked == [1, 1, 1]
    assert record(fake)[6] == 1084
    assert fake.calls_of("find_best_combination")[1].args[3] == 10


# ----- the end of the run -----

@pytest.mark.parametrize("amounts, results, limit, balance, outcome, asked", [
    (dict(goal=6, max_loss=100), [7], BIG_LIMIT, 106, "Won", 1),
    (dict(goal=10, max_loss=6), [0], BIG_LIMIT, 94, "Lost", 1),  # 94 < (100 - 6) + 12, and 94 != 100
    (dict(goal=10, max_loss=5), [], (0, 0, 0, 10), 100, "Tied", 1),
    # the loop stopped at the loss floor, but half the stake is over the limit: 6 / 2 = 3 > 2
    (dict(goal=10, max_loss=5), [], (0, 0, 0, 2), 100, "Table Limit", 1),
    # limit 2: 18 / 6 = 3 > 2 ends the loop, 18 / 2 = 9 > 2
    (dict(goal=50, max_loss=100), [0, 0], (0, 0, 0, 2), 82, "Table Limit", 4),
    # Sums of amounts are compared in cents. 1.1 + 0.3 is 1.4000000000000001 as a float: the corner hit to 1.40
    # reaches the goal line of 1.40.
    (dict(base_unit=0.1, initial_balance=1.1, goal=0.3, max_loss=0.6), [11], BIG_LIMIT, 1.4, "Won", 1),
    # (1.7 - 0.6) + 0.6 is 1.7000000000000002: the first stake of 0.60 fits above the floor of 1.10 exactly.
    (dict(base_unit=0.1, initial_balance=1.7, goal=0.3, max_loss=0.6), [0], BIG_LIMIT, 1.1, "Lost", 1),
    # After a miss 3.40 stays at (4.0 - 1.8) + 1.2 in cents, 3.4000000000000004 as a float: the loop asks the
    # table limit, which a sixth of 1.20 is over (0.20 > 0.15), and the run is no loss but a table limit.
    (dict(base_unit=0.1, initial_balance=4.0, goal=1, max_loss=1.8), [0], (0, 0, 0, 0.15), 3.4, "Table Limit", 3),
])
def test_the_outcome(brevant, fake, amounts, results, limit, balance, outcome, asked):
    fake.script("max_bets", default=limit)
    fake.script("result_check", results)
    play(brevant, **amounts)
    assert record(fake)[6:8] == [balance, outcome]
    # The table limit is asked for the outcome only when neither "Won" nor "Lost" holds.
    assert len(fake.calls_of("max_bets")) == asked


def test_the_run_end_stores_the_histories_and_the_record_and_mails_the_result(brevant, fake):
    fake.script("result_check", [7])
    play(brevant, goal=6, max_loss=100)
    # One pass took 4 x 0.05 s (streets), 2 x 0.01 s (corners) and the 1 s pause: 1.22 s.
    assert fake.calls[-7:] == [
        Call("result_check", (CASINO, TABLE, 1)),
        Call("time"),
        Call("format_time", (1,)),
        Call("save_balance", ([0, 1],)),
        Call("save_balance", ([100, 106],)),
        Call("save_data", (["05/03/2024", CASINO, "Brevant", 1, 100, 6, 106, "Won", "1 s"],)),
        Call("send_email", (CASINO, TABLE, TO_ADDR, "Won", CURRENCY, 1, 100, 106, 6, "1 s", "Brevant"),
             {"from_addr": "brevant@localhost"}),
    ]


def test_the_duration_is_cut_to_whole_seconds(brevant, fake):
    fake.script("time", [1000.0, 1075.9])
    play(brevant, goal=10, max_loss=5)
    (call,) = fake.calls_of("format_time")
    assert call.args == (75,) and type(call.args[0]) is int


def test_the_sender_address_is_a_setting(brevant, fake, monkeypatch):
    monkeypatch.setenv("BREVANT_MAIL_FROM", "results@casino.example")
    play(brevant, goal=10, max_loss=5)
    (mail,) = fake.calls_of("send_email")
    assert mail.kwargs == {"from_addr": "results@casino.example"}


class HostFailure(Exception):
    pass


@pytest.mark.parametrize("failing, amounts, where, stored, taken_back", [
    # the four street chips lie on the open layout, and the failing corner click may have put its chip down
    ("click_on_square", dict(goal=6, max_loss=100), "placement.cpp", False, 5),
    ("result_check", dict(goal=6, max_loss=100), "settlement.cpp", False, 0),
    ("max_bets", dict(goal=10, max_loss=5), "run_end.cpp", False, 0),  # asked first for the outcome
    ("send_email", dict(goal=6, max_loss=100), "run_end.cpp", True, 0),
])
def test_a_host_failure_ends_the_run_where_it_happens(brevant, fake, failing, amounts, where, stored, taken_back):
    error = HostFailure(failing)
    fake.script("result_check", [7])
    fake.script(failing, [error])
    with pytest.raises(HostFailure) as caught:
        play(brevant, **amounts)
    assert caught.value is error
    # Nothing more is asked of the host, but to take back the chips of the pass.
    assert fake.names()[-1 - taken_back:] == [failing] + ["click_at_undo"] * taken_back
    assert bool(fake.calls_of("save_data")) == stored
    # The module's entry, at the step that failed, with the host's own entries beneath it.
    assert ("Brevant.Brevant_Strategy", f"strategy/live/{where}") in entries(caught.value)
    names = [name for name, _ in entries(caught.value)]
    assert names[names.index("Brevant.Brevant_Strategy") + 1:] == ["operation", "answer"]


# ----- a failure while the chips of a pass lie on the open layout -----

PLAN = ([1, 0], [0, 2])  # one chip on every street, then two presses of the double control


def is_pause(seconds):
    return lambda duration: duration == seconds


UNDO_CASES = {
    # name: (placement plan or None for the old way, operation, its failing call, matching, actions taken back);
    # a click or press that fails counts among them: the host had it, and may have put its chip down.
    "the first street click": (None, "click_on_triple", 1, None, 1),
    "the third street click": (None, "click_on_triple", 3, None, 3),
    "the pause after a street click": (None, "sleep", 2, is_pause(0.05), 2),
    "the chip selection for the corners": (None, "click_at_base_unit", 2, None, 4),
    "the corners' combination": (None, "find_best_combination", 2, None, 4),
    "the second corner": (None, "click_on_square", 2, None, 6),
    "the pause after a corner": (None, "sleep", 1, is_pause(0.01), 5),
    "the pause before a double press": (PLAN, "sleep", 2, is_pause(0.2), 5),
    "the second double press": (PLAN, "click_at_double", 2, None, 6),
    "the second plan": (PLAN, "optimize_bet_placement", 2, None, 0),
    "the pause of the spin": (None, "sleep", 1, is_pause(1), 6),
    "the close of betting": (None, "bet_time_closed", 1, None, 6),
    "the reopening after the close": (None, "can_I_bet", 2, None, 0),
    "the result": (None, "result_check", 1, None, 0),
    "the next pass's table limit": (None, "max_bets", 2, None, 0),
}


@pytest.mark.parametrize("error_type", [HostFailure, KeyboardInterrupt])
@pytest.mark.parametrize("plan, operation, index, matching, taken_back", UNDO_CASES.values(), ids=UNDO_CASES)
def test_a_failure_takes_back_every_chip_of_the_pass_still_open(brevant, fake, error_type, plan, operation, index,
                                                                matching, taken_back):
    if plan is not None:
        fake.script("optimize_bet_placement", default=plan)
    fake.script("result_check", default=0)
    error = error_type(operation)
    fake.fail_at(operation, index, error, matching)
    with pytest.raises(error_type) as caught:
        play(brevant, live_stats=True)
    assert caught.value is error
    (where,) = [filename for name, filename in entries(caught.value) if name == "Brevant.Brevant_Strategy"]
    assert where.startswith("strategy/live/")
    # One undo per placing action still on the layout, with the balance the pass handed to the host, and then
    # nothing more: no record, no mail, no window loop.
    undo = Call("click_at_undo", (CASINO, TABLE, 100, 100))
    names = fake.names()
    assert names[len(names) - taken_back:] == ["click_at_undo"] * taken_back
    assert fake.calls_of("click_at_undo") == [undo] * taken_back
    assert not {"save_balance", "save_data", "send_email", "run"} & set(names)


def test_a_click_the_host_does_not_offer_was_never_given_and_is_not_taken_back(brevant, fake, monkeypatch):
    monkeypatch.delattr(fake.Tablehand, "click_on_square")
    with pytest.raises(AttributeError, match="click_on_square"):
        play(brevant)
    # The four street chips only.
    assert fake.names()[-5:] == ["click_at_base_unit"] + ["click_at_undo"] * 4


def test_the_chips_of_a_pass_whose_betting_did_not_close_are_not_taken_back_later(brevant, fake):
    # The first pass's close answers false: its chips count as staked. The second pass fails before placing.
    fake.script("bet_time_closed", [False])
    fake.fail_at("optimize_bet_placement", 2, HostFailure("second pass"))
    with pytest.raises(HostFailure):
        play(brevant)
    assert "click_at_undo" not in fake.names()


def test_an_undo_that_fails_ends_the_taking_back_and_the_first_failure_passes(brevant, fake):
    failure, undo_failure = HostFailure("the spin pause"), HostFailure("undo lost")
    fake.fail_at("sleep", 1, failure, is_pause(1))
    fake.script("click_at_undo", [None, undo_failure])
    with pytest.raises(HostFailure) as caught:
        play(brevant)
    assert caught.value is failure and caught.value.__context__ is undo_failure
    assert fake.names()[-2:] == ["click_at_undo", "click_at_undo"]
