"""The virtual table whatever happens inside it: a listener that raises at any event, and Ctrl+C at every point of
its own code in each action (a chip, a double, an undo, the close, the result). Its state is always the one before
the action or the one after it: no result published twice, no round left behind, no 0.00 bet, no chip without
its undo, and every event told once, in order."""
import types

import pytest

import Tablehand
from roulette import clock, events
from roulette.config import Config
from roulette.layout import LayoutError
from support.interrupts import count_points, interrupted

CASINO, TABLE, BANKROLL = "Evo", 3, 1000


class ListenerError(Exception):
    pass


@pytest.fixture
def listen():
    """Adds listeners for the test, removed again at its end."""
    removers = []
    yield lambda listener: removers.append(Tablehand.add_listener(listener))
    for remove in removers:
        remove()


@pytest.fixture(autouse=True)
def same_start(monkeypatch):
    """Every table of a test starts at the same moment: a virtual clock starts at the wall clock's whole second,
    and the states compared hold the times of their events, so two tables set up a second apart would differ."""
    monkeypatch.setattr(clock, "_time", types.SimpleNamespace(time=lambda: 1_800_000_000.0))


def open_table(tmp_path, seed=7):
    Tablehand.configure(Config(seed=seed, data_dir=tmp_path / "data", bankroll=BANKROLL, echo=False))
    return Tablehand


def play_rounds(host, rounds, calls_failing=None):
    """Rounds of the driver's pass: a chip on street 3 and one on corner 11, then the close, the reopening and
    the result. A call that raises ListenerError is counted in `calls_failing` and play goes on."""
    def call(operation, *args):
        try:
            return operation(CASINO, TABLE, *args)
        except ListenerError:
            calls_failing.append(operation.__name__)

    for _ in range(rounds):
        call(host.can_I_bet)
        host.click_at_base_unit(CASINO, TABLE, "USD", 1, BANKROLL, BANKROLL, 1)
        call(host.click_on_triple, 3)
        call(host.click_on_square, 11)
        call(host.click_at_undo, BANKROLL, BANKROLL)
        call(host.click_on_square, 11)
        call(host.bet_time_closed)
        call(host.can_I_bet)
        call(host.result_check, 1)


@pytest.mark.parametrize("failing_on", [events.BettingClosed, events.SpinSettled, events.BettingOpened,
                                        events.ChipPlaced, events.ActionUndone, events.ResultRead])
def test_a_listener_that_raises_leaves_the_table_advanced_and_every_event_told(tmp_path, listen, failing_on):
    # The same rounds without a failing listener, as they must come out.
    told_plainly = []
    host = open_table(tmp_path)
    remove = host.add_listener(told_plainly.append)
    play_rounds(host, 3)
    remove()
    plain = host.table_state(CASINO, TABLE)

    told, failing = [], []

    def failing_listener(event):
        if isinstance(event, failing_on):
            failing.append(event)
            raise ListenerError("the listener failed")

    host = open_table(tmp_path)
    listen(failing_listener)
    listen(told.append)
    calls_failing = []
    play_rounds(host, 3, calls_failing)
    state = host.table_state(CASINO, TABLE)

    assert failing and len(calls_failing) == len(failing)
    # The listener's error left nothing half-done: the same rounds, results, settlements and balance.
    assert state == plain
    assert len(state.results) == host.get_config().history_length + 3
    assert [s.spin for s in state.settlements] == [1, 2, 3]
    # The other listener heard every event once, in order, those the failing one raised at included.
    assert told == told_plainly


def test_a_raising_listener_does_not_keep_the_event_from_the_others(tmp_path, listen):
    host = open_table(tmp_path)
    heard = []

    def failing_listener(event):
        raise ListenerError(f"the listener failed at {type(event).__name__}")

    listen(failing_listener)
    listen(heard.append)
    with pytest.raises(ListenerError, match="BettingOpened"):
        host.can_I_bet(CASINO, TABLE)
    host.click_at_base_unit(CASINO, TABLE, "USD", 1, BANKROLL, BANKROLL, 1)
    with pytest.raises(ListenerError, match="ChipPlaced"):
        host.click_on_triple(CASINO, TABLE, 3)
    assert [type(event) for event in heard] == [events.BettingOpened, events.ChipPlaced]
    # The opening was not lost with the listener's error: the table is the one that opened.
    assert host.table_state(CASINO, TABLE).layout == {("street", 3): 1}


def with_chips(host):
    """A table whose open layout holds a chip on street 3 and one on corner 11."""
    host.can_I_bet(CASINO, TABLE)
    host.click_at_base_unit(CASINO, TABLE, "USD", 1, BANKROLL, BANKROLL, 1)
    host.click_on_triple(CASINO, TABLE, 3)
    host.click_on_square(CASINO, TABLE, 11)


def closed_with_chips(host):
    with_chips(host)
    host.bet_time_closed(CASINO, TABLE)


ACTIONS = {
    # name: (how the table is set up, the action)
    "a chip": (with_chips, lambda host: host.click_on_triple(CASINO, TABLE, 6)),
    "a double": (with_chips, lambda host: host.click_at_double(CASINO, TABLE, BANKROLL, 1)),
    "an undo": (with_chips, lambda host: host.click_at_undo(CASINO, TABLE, BANKROLL, BANKROLL)),
    "the close": (with_chips, lambda host: host.bet_time_closed(CASINO, TABLE)),
    "the result": (closed_with_chips, lambda host: host.can_I_bet(CASINO, TABLE)),
}


def undo_everything(host):
    """Undoes until the table says there is nothing to undo; the state then."""
    while True:
        try:
            host.click_at_undo(CASINO, TABLE, BANKROLL, BANKROLL)
        except LayoutError:
            return host.table_state(CASINO, TABLE)


@pytest.mark.parametrize("set_up, action", ACTIONS.values(), ids=ACTIONS)
def test_ctrl_c_at_every_point_of_an_action_leaves_the_table_before_or_after_it(tmp_path, set_up, action):
    host = open_table(tmp_path)
    set_up(host)
    before = host.table_state(CASINO, TABLE)
    points = count_points(lambda: action(host))
    after = host.table_state(CASINO, TABLE)
    assert points > 5 and after != before

    seen = set()
    for point in range(1, points + 1):
        host = open_table(tmp_path)
        set_up(host)
        with pytest.raises(KeyboardInterrupt):
            interrupted(lambda: action(host), point, KeyboardInterrupt())
        state = host.table_state(CASINO, TABLE)
        assert state in (before, after), point
        seen.add("after" if state == after else "before")
        assert all(amount > 0 for amount in state.layout.values()), point
        assert len(state.results) == host.get_config().history_length + state.round == \
            host.get_config().history_length + len(state.settlements), point
        if state.betting_open:
            # Every chip on the layout still has its undo: undoing them all gives the round's balance back.
            start = state.settlements[-1].balance if state.settlements else BANKROLL
            emptied = undo_everything(host)
            assert (emptied.layout, emptied.balance) == ({}, start), point
        # And the table plays on: one result more, settled once.
        host.bet_time_closed(CASINO, TABLE)
        host.can_I_bet(CASINO, TABLE)
        later = host.table_state(CASINO, TABLE)
        assert later.round == len(later.settlements) == state.round + 1, point
        assert later.results[1:] == state.results and later.results[0] in range(37), point
    assert seen == {"before", "after"}, seen

