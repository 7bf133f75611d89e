"""The virtual table: settlement by single-zero rules, the layout's double and undo, betting windows on the
clock, result history, the Stake_us difference detection, the light, and the wheel's independence."""
import random
import time
from decimal import Decimal

import pytest

import Tablehand
from roulette.config import Config
from roulette.layout import LayoutError
from roulette.table import BettingClosed, InsufficientBalance

CASINO, TABLE = "Evo", 3


class ScriptedWheel:
    def __init__(self, numbers):
        self.numbers = list(numbers)

    def spin(self):
        return self.numbers.pop(0)


def rig(casino, table, *numbers):
    """The next spins of that table come out as given."""
    Tablehand._current().table(casino, table).wheel = ScriptedWheel(numbers)


def place(host, chip, *bets, casino=CASINO):
    host.click_at_base_unit(casino, TABLE, "USD", chip, 1000, 1000, 1)
    for kind, key in bets:
        {"street": lambda: host.click_on_triple(casino, TABLE, key),
         "corner": lambda: host.click_on_square(casino, TABLE, key),
         "black": lambda: host.click_on_black(casino, TABLE)}[kind]()


def spin(host, casino=CASINO):
    host.bet_time_closed(casino, TABLE)
    host.can_I_bet(casino, TABLE)
    return host.result_check(casino, TABLE, 1)


DRIVER_LAYOUT = [("street", 3), ("street", 6), ("street", 7), ("street", 10), ("corner", 11), ("corner", 23)]


@pytest.mark.parametrize("bets, number, returned", [
    ([("street", 3)], 7, 12),
    ([("street", 3)], 9, 12),
    ([("street", 3)], 10, 0),
    ([("street", 12)], 36, 12),
    ([("corner", 11)], 15, 9),
    ([("corner", 11)], 13, 0),
    ([("corner", 1)], 5, 9),
    ([("corner", 32)], 36, 9),
    ([("black", None)], 2, 2),
    ([("black", None)], 1, 0),
    ([("black", None)], 0, 0),
    ([("street", 1), ("corner", 1)], 0, 0),
    (DRIVER_LAYOUT, 20, 12),
    (DRIVER_LAYOUT, 24, 9),
    (DRIVER_LAYOUT, 13, 0),
])
def test_each_spin_settles_every_chip_by_single_zero_rules(host, bets, number, returned):
    host.can_I_bet(CASINO, TABLE)
    rig(CASINO, TABLE, number)
    place(host, 1, *bets)
    assert host.table_state(CASINO, TABLE).balance == 1000 - len(bets)
    assert spin(host) == number
    state = host.table_state(CASINO, TABLE)
    assert state.balance == 1000 - len(bets) + returned
    assert state.layout == {}
    (settlement,) = state.settlements
    assert (settlement.number, settlement.staked, settlement.returned) == (number, len(bets), returned)


@pytest.mark.parametrize("call, key", [
    (Tablehand.click_on_triple, 0), (Tablehand.click_on_triple, 13), (Tablehand.click_on_triple, True),
    (Tablehand.click_on_square, 3), (Tablehand.click_on_square, 33), (Tablehand.click_on_square, 0),
    (Tablehand.click_on_square, 12), (Tablehand.click_on_square, 11.0),
])
def test_bets_that_are_not_on_the_layout_are_refused(host, call, key):
    host.click_at_base_unit(CASINO, TABLE, "USD", 1, 1000, 1000, 1)
    with pytest.raises(ValueError):
        call(CASINO, TABLE, key)
    assert host.table_state(CASINO, TABLE).balance == 1000


def test_double_doubles_every_chip_and_undo_takes_back_the_last_action(host):
    place(host, 1, ("street", 3))
    place(host, 2, ("corner", 11))
    host.click_at_double(CASINO, TABLE, 1000, 1)
    state = host.table_state(CASINO, TABLE)
    assert state.layout == {("street", 3): 2, ("corner", 11): 4}
    assert state.balance == 1000 - 6
    steps = [
        ({("street", 3): 1, ("corner", 11): 2}, 997),
        ({("street", 3): 1}, 999),
        ({}, 1000),
    ]
    for layout, balance in steps:
        host.click_at_undo(CASINO, TABLE, 1000, 1000)
        state = host.table_state(CASINO, TABLE)
        assert (state.layout, state.balance) == (layout, balance)
    with pytest.raises(LayoutError, match="nothing to undo"):
        host.click_at_undo(CASINO, TABLE, 1000, 1000)
    with pytest.raises(LayoutError, match="no chips"):
        host.click_at_double(CASINO, TABLE, 1000, 1)


def test_chips_must_be_offered_and_selected(host):
    with pytest.raises(RuntimeError, match="no chip selected"):
        host.click_on_black(CASINO, TABLE)
    with pytest.raises(ValueError, match="no chip of 0.2"):
        host.click_at_base_unit(CASINO, TABLE, "USD", 0.2, 1000, 1000, 1)
    host.click_at_base_unit(CASINO, TABLE, "USD", 0.5, 1000, 1000, 1)
    host.click_on_black(CASINO, TABLE)
    assert host.table_state(CASINO, TABLE).layout == {("black", None): Decimal("0.5")}
    assert host.table_state(CASINO, TABLE).selected_chip == ("USD", 0.5)


def test_the_table_balance_cannot_go_below_zero(tmp_path):
    Tablehand.configure(Config(seed=1, data_dir=tmp_path, bankroll=3))
    place(Tablehand, 1, ("street", 3), ("street", 6))
    with pytest.raises(InsufficientBalance):
        Tablehand.click_at_double(CASINO, TABLE, 3, 1)
    place(Tablehand, 1, ("street", 7))
    with pytest.raises(InsufficientBalance):
        Tablehand.click_on_triple(CASINO, TABLE, 10)
    assert Tablehand.table_state(CASINO, TABLE).balance == 0


def test_the_driver_pass_sequence_on_the_virtual_clock(host):
    clock = host.get_clock()
    config = host.get_config()
    t0 = clock.time()
    assert host.can_I_bet(CASINO, TABLE) is True
    assert clock.time() == t0  # the first window is open as the table opens
    history = host.table_state(CASINO, TABLE).results
    assert len(history) == config.history_length
    for k in range(5):
        assert host.can_I_bet(CASINO, TABLE) is True
        place(host, 1, ("street", 3))
        clock.sleep(1)
        assert host.bet_time_closed(CASINO, TABLE) is True
        assert clock.time() == t0 + k * 25 + 15
        # The ball is spinning: the result is not out yet and no chips are taken.
        assert host.table_state(CASINO, TABLE).results == history
        with pytest.raises(BettingClosed):
            host.click_on_triple(CASINO, TABLE, 6)
        assert host.bet_time_closed(CASINO, TABLE) is True and clock.time() == t0 + k * 25 + 15
        assert host.can_I_bet(CASINO, TABLE) is True
        assert clock.time() == t0 + (k + 1) * 25
        state = host.table_state(CASINO, TABLE)
        assert state.results[1:] == history and state.round == k + 1
        assert host.result_check(CASINO, TABLE, 1) == state.results[0] == state.settlements[-1].number
        assert host.result_check(CASINO, TABLE, 2) == history[0]
        history = state.results
    assert len(host.table_state(CASINO, TABLE).settlements) == 5


def test_sleeping_past_the_close_spins_without_the_table_being_asked(host):
    clock = host.get_clock()
    host.can_I_bet(CASINO, TABLE)
    clock.sleep(25 * 3 + 2)  # three rounds go by while the caller sleeps
    assert host.table_state(CASINO, TABLE).round == 3
    assert host.table_state(CASINO, TABLE).betting_open
    place(host, 1, ("street", 3))  # the fourth window is open
    with pytest.raises(IndexError):
        host.result_check(CASINO, TABLE, host.get_config().history_length + 4)


def test_tables_keep_their_own_state(host):
    host.can_I_bet(CASINO, 1)
    place(host, 5, ("street", 3))
    assert host.table_state(CASINO, 2).layout == {}
    assert host.table_state(CASINO, 2).results != host.table_state(CASINO, TABLE).results


def test_wall_clock_windows_block_in_real_time(tmp_path):
    Tablehand.configure(Config(seed=1, data_dir=tmp_path, clock="wall", betting_seconds=0.3, spin_seconds=0.2))
    clock = Tablehand.get_clock()
    start = clock.time()
    Tablehand.can_I_bet(CASINO, TABLE)
    Tablehand.bet_time_closed(CASINO, TABLE)
    closed = clock.time() - start
    Tablehand.can_I_bet(CASINO, TABLE)
    opened = clock.time() - start
    assert Tablehand.table_state(CASINO, TABLE).round == 1
    # They blocked until the close and the result, and ended within twice what the machine's own sleep to those
    # moments takes here and now: not a window late.
    assert 0.28 <= closed and 0.48 <= opened
    slept = []
    for seconds in (0.3, 0.5):
        started = time.perf_counter()
        time.sleep(seconds)
        slept.append(time.perf_counter() - started)
    assert closed < 2 * slept[0] and opened < 2 * slept[1]


@pytest.mark.parametrize("casino, round_seconds", [("Stake_us", 15), ("Evo", 25)])
def test_new_results_are_seen_as_a_difference_from_the_saved_ones(host, casino, round_seconds):
    clock = host.get_clock()
    t0 = clock.time()
    rig(casino, TABLE, 5, 5, 5)  # equal results in a row still count as new ones
    host.save_last_results(casino, TABLE)
    host.can_I_bet(casino, TABLE)
    assert host.is_there_a_difference(casino, TABLE) is False
    host.bet_time_closed(casino, TABLE)
    assert host.is_there_a_difference(casino, TABLE) is False
    for k in range(1, 3):
        host.can_I_bet(casino, TABLE)
        assert clock.time() == t0 + k * round_seconds
        assert host.is_there_a_difference(casino, TABLE) is True
        assert host.is_there_a_difference(casino, TABLE) is True  # until the reference is saved again
        host.save_last_results(casino, TABLE)
        assert host.is_there_a_difference(casino, TABLE) is False
        assert host.result_check(casino, TABLE, 1) == 5
        host.bet_time_closed(casino, TABLE)


def test_the_wheel_has_its_own_generator_and_is_seeded(tmp_path):
    def results(seed):
        Tablehand.configure(Config(seed=seed, data_dir=tmp_path))
        for _ in range(30):
            spin(Tablehand)
        return Tablehand.table_state(CASINO, TABLE).results

    random.seed(12345)
    shared_state = random.getstate()
    first = results(99)
    assert random.getstate() == shared_state
    assert results(99) == first
    assert results(100) != first
    assert set(first) <= set(range(37)) and len(set(first)) > 10


@pytest.mark.parametrize("changes, expected", [
    ({"light_calls": 3}, [True, True, True, False, False]),
    ({}, [False, False]),
])
def test_light_script_by_calls(tmp_path, changes, expected):
    Tablehand.configure(Config(data_dir=tmp_path, **changes))
    assert [Tablehand.is_light(CASINO, TABLE) for _ in expected] == expected


def test_light_script_by_time_ends_while_the_driver_polls(tmp_path, capsys):
    Tablehand.configure(Config(data_dir=tmp_path, light_seconds=2.05, light_poll_seconds=0.1))
    calls = 0
    while Tablehand.is_light(CASINO, TABLE):
        calls += 1
        if calls == 1:
            Tablehand.mute(CASINO, TABLE)
            Tablehand.speak_message()
            Tablehand.get_clock().sleep(0.5)
            Tablehand.speak_message()
    assert calls == 15  # 0.1 s per look: 2.05 s less the 0.5 s spent speaking
    assert Tablehand.table_state(CASINO, TABLE).mute_calls == 1
    assert capsys.readouterr().out == f"{Config.speak_text}\n" * 2


@pytest.mark.parametrize("seconds, text", [
    (0, "00:00:00"), (59, "00:00:59"), (60, "00:01:00"), (75, "00:01:15"), (3599, "00:59:59"), (3600, "01:00:00"),
    (86399, "23:59:59"), (360000, "100:00:00"), (75.9, "00:01:15"),
])
def test_format_time(seconds, text):
    assert Tablehand.format_time(seconds) == text


def test_format_time_refuses_negative_durations():
    with pytest.raises(ValueError):
        Tablehand.format_time(-1)


def test_limits_and_chips_per_casino(tmp_path):
    Tablehand.configure(Config(data_dir=tmp_path, limits=(1, 2, 3, 4.5, 6, 7),
                               casinos={"Stake_us": {"chips": {"SC": (0.2, 1)}}}))
    assert Tablehand.max_bets(CASINO, TABLE)[3] == 4.5
    assert Tablehand.get_base_units("Stake_us", TABLE, "SC") == [0.2, 1]
    with pytest.raises(ValueError, match="no chips in currency 'USD'"):
        Tablehand.get_base_units("Stake_us", TABLE, "USD")
    with pytest.raises(ValueError, match="unknown settings"):
        Config(casinos={"Stake_us": {"chip": {}}})
