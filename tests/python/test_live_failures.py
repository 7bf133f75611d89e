"""Injected failures during live runs at the virtual table: a host operation that raises at one of its calls
(instead of the call, or once the call has done its work), Ctrl+C in one of the pauses, and Ctrl+C at every
point of the stand-in's own placing code, at an Evo-style table and at Stake_us. Whatever the failure, it
passes out as the very exception raised, and while betting is still open nothing of the interrupted pass lies
on the layout: the driver takes back its chips and the scan its probe chip. That holds at the virtual table,
which refuses an undo with nothing to undo, and at a host whose undo on an empty layout does nothing."""

import traceback
from collections import Counter

import pytest

import Tablehand
from roulette.layout import LayoutError
from support.virtual_table import PAUSES, open_virtual_table

TABLE, CURRENCY, TO_ADDR = 4, "USD", "player@example.org"
# Runs of some ten passes, with the table scan before each, a doubling plan at every level (0.2 takes two
# chips of 0.1 the old way, one and a press of the double control by plan) and the window open.
RUNS = {
    "Evo": dict(settings=dict(seed=21, placement="double"), amounts=(0.2, 300, 3, 12), number=1),
    "Stake_us": dict(settings=dict(seed=5, placement="double"), amounts=(0.2, 300, 3, 12), number=1),
}
# Pauses (see the Ctrl+C test), and operations called only before the first pass or after the last.
NOT_IN_A_PASS = {"sleep", "is_light", "mute", "speak_message", "LiveGraph", "run", "format_time", "save_balance",
                 "save_data", "send_email"}
# The operations that may put a chip down, and the scan's own undo (every undo of a run without failures).
PLACING = ["click_on_triple", "click_at_double", "click_on_square", "click_on_black", "click_at_undo"]


def forgiving_undo(real, casino, table, balance, initial_balance):
    """An undo at a layout with nothing on it does nothing, as at a real table's undo button."""
    if Tablehand.table_state(casino, table).layout:
        real(casino, table, balance, initial_balance)


# How the host takes an undo at an empty layout: the virtual table refuses it (LayoutError), others do nothing.
HOSTS = {"refusing": None, "forgiving": forgiving_undo}


def play(brevant, casino):
    run = RUNS[casino]
    base_unit, initial_balance, goal, max_loss = run["amounts"]
    brevant.Brevant_Strategy(casino, TABLE, CURRENCY, base_unit, initial_balance, goal, max_loss, run["number"],
                             TO_ADDR, 1, True)


def open_table(brevant, monkeypatch, tmp_path, casino, host="refusing"):
    run = RUNS[casino]
    proxy = open_virtual_table(brevant, monkeypatch, tmp_path / "data", bankroll=run["amounts"][1],
                               **run["settings"])
    if HOSTS[host] is not None:
        proxy.answer("click_at_undo", HOSTS[host])
    return proxy


@pytest.fixture(scope="module")
def plain_runs():
    """The calls of each run played through without a failure, counted per operation and per kind of pause."""
    return {}


def counted(brevant, monkeypatch, tmp_path, plain_runs, casino):
    if casino not in plain_runs:
        proxy = open_table(brevant, monkeypatch, tmp_path, casino)
        pauses = Counter()
        proxy.answer("sleep", lambda real, seconds: pauses.update([seconds]) or real(seconds))
        play(brevant, casino)
        passes = len(Tablehand.table_state(casino, TABLE).settlements)
        assert passes >= 8, f"a run of {passes} passes is too short to fail in many places"
        plain_runs[casino] = (Counter(proxy.log), pauses)
    return plain_runs[casino]


def indexes(total):
    """Several of the calls: the first, the second, one in the middle and the last."""
    return sorted({1, min(2, total), (total + 1) // 2, total})


def check_nothing_left_at_risk(casino, proxy, caught, error):
    """Checks what the failure left; returns how many chips and presses were taken back after it."""
    where = f"{casino}, after {error!r}"
    assert caught.value is error, where
    taken_back = proxy.after_failure()
    assert set(taken_back) <= {"click_at_undo"}, where
    entries = [(entry.name, entry.filename) for entry in traceback.extract_tb(caught.value.__traceback__)]
    assert any(name == "Brevant.Brevant_Strategy" and file.startswith("strategy/live/") for name, file in entries), \
        where
    assert all(file == "strategy/table/scan.cpp" for name, file in entries if name == "Brevant.scan_n_numbers"), where

    state = Tablehand.table_state(casino, TABLE)
    before = state.settlements[-1].balance if state.settlements else RUNS[casino]["amounts"][1]
    if state.betting_open:
        assert state.layout == {}, where
        assert state.balance == before, where
    else:
        # Betting closed on the pass's chips: they are in play and paid for. Once the close was answered nothing
        # was undone; a close that failed instead of answering left the driver to try, and the table refused.
        assert state.balance == before - sum(state.layout.values()), where
        last_close = len(proxy.log) - 1 - proxy.log[::-1].index("bet_time_closed")
        if last_close in proxy.answered:
            assert "click_at_undo" not in proxy.log[last_close:], where
    return len(taken_back)


@pytest.mark.parametrize("host", HOSTS)
@pytest.mark.parametrize("after", [False, True], ids=["instead of the call", "after its work"])
@pytest.mark.parametrize("casino", RUNS)
def test_a_host_operation_failing_at_any_call_leaves_nothing_at_risk(brevant, monkeypatch, tmp_path, plain_runs,
                                                                    casino, after, host):
    calls, _ = counted(brevant, monkeypatch, tmp_path, plain_runs, casino)
    in_a_pass = sorted(name for name in calls if name not in NOT_IN_A_PASS)
    expected = {"max_bets", "can_I_bet", "bet_time_closed", "result_check", "save_last_results",
                "is_there_a_difference", "optimize_bet_placement", "find_best_combination", "click_at_base_unit",
                "click_on_triple", "click_at_double", "click_on_square", "update_graph", "keep_alive"}
    if casino != "Stake_us":
        expected |= {"get_base_units", "click_on_black", "click_at_undo"}
    assert set(in_a_pass) == expected
    taken_back = Counter()
    for name in in_a_pass:
        for index in indexes(calls[name]):
            proxy = open_table(brevant, monkeypatch, tmp_path, casino, host)
            error = ConnectionError(f"{name} #{index}")
            proxy.fail_at(name, index, error, after=after)
            with pytest.raises(ConnectionError) as caught:
                play(brevant, casino)
            taken_back[name] += check_nothing_left_at_risk(casino, proxy, caught, error)
    # Failures in the placement and at the close of betting found chips on the layout, and so did a failing
    # undo of the scan (once more), as it may not have acted.
    placing = {"click_on_triple", "click_at_double", "click_on_square", "bet_time_closed"} | (
        {"click_on_black", "click_at_undo"} & set(in_a_pass))
    assert all(taken_back[name] > 0 for name in placing), taken_back


@pytest.mark.parametrize("host", HOSTS)
@pytest.mark.parametrize("casino", RUNS)
def test_ctrl_c_in_any_pause_leaves_nothing_at_risk(brevant, monkeypatch, tmp_path, plain_runs, casino, host):
    _, pauses = counted(brevant, monkeypatch, tmp_path, plain_runs, casino)
    kinds = {kind: seconds for kind, seconds in PAUSES.items() if pauses[seconds]}
    expected = {"street", "corner", "spin"} | ({"double at Stake_us"} if casino == "Stake_us" else
                                              {"double", "scan chip"})
    assert set(kinds) == expected
    taken_back = Counter()
    for kind, seconds in kinds.items():
        for index in indexes(pauses[seconds]):
            proxy = open_table(brevant, monkeypatch, tmp_path, casino, host)
            interrupt = KeyboardInterrupt(f"{kind} pause #{index}")
            proxy.fail_at("sleep", index, interrupt, matching=lambda duration, seconds=seconds: duration == seconds)
            with pytest.raises(KeyboardInterrupt) as caught:
                play(brevant, casino)
            taken_back[kind] += check_nothing_left_at_risk(casino, proxy, caught, interrupt)
    # Every pause but the scan's comes while chips of the pass are on the layout; the scan takes its chip back.
    assert all(taken_back[kind] > 0 for kind in kinds), taken_back


@pytest.mark.parametrize("host", HOSTS)
@pytest.mark.parametrize("casino, name", [(casino, name) for casino in RUNS for name in PLACING
                                          if casino != "Stake_us" or name not in ("click_on_black", "click_at_undo")])
def test_ctrl_c_at_every_point_of_the_stand_in_s_placing_code_leaves_nothing_at_risk(
        brevant, monkeypatch, tmp_path, plain_runs, casino, name, host):
    calls, _ = counted(brevant, monkeypatch, tmp_path, plain_runs, casino)
    # The first call of the run (nothing else of the pass on the layout) and one in the middle.
    chosen = sorted({1, (calls[name] + 1) // 2})
    points = {}
    proxy = open_table(brevant, monkeypatch, tmp_path, casino, host)
    for index in chosen:
        proxy.call_points(name, index, points)
    play(brevant, casino)
    assert set(points) == set(chosen) and min(points.values()) > 5, points
    outcomes = Counter()
    for index in chosen:
        for point in range(1, points[index] + 1):
            proxy = open_table(brevant, monkeypatch, tmp_path, casino, host)
            interrupt = KeyboardInterrupt(f"{name} #{index}, point {point}")
            proxy.interrupt_at(name, index, point, interrupt)
            with pytest.raises(KeyboardInterrupt) as caught:
                play(brevant, casino)
            check_nothing_left_at_risk(casino, proxy, caught, interrupt)
            # The interrupted call had done its work or not, never half of it. When not, the one undo too many
            # found an empty layout: the virtual table refused it, which shows as the interrupt's context.
            context = caught.value.__context__
            if context is None:
                outcomes["all undone"] += 1
            else:
                assert host == "refusing" and isinstance(context, LayoutError), (context, interrupt)
                assert "nothing to undo" in str(context)
                outcomes["one undo too many"] += 1
    # Interrupts came before the chip went down and after it.
    if host == "refusing":
        assert outcomes["one undo too many"] and outcomes["all undone"], outcomes
