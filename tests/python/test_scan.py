"""scan_n_numbers against a scripted fake host: whole call sequences for the history scan, the passes after it, the
Stake_us variant, the start flag and the chip place-and-undo step, and the errors that end a scan."""

import pytest

from support.covered_numbers import WINNING_NUMBERS
from support.fake_host import Call, FakeHost

CASINO, TABLE, CURRENCY = "Evo", "table-7", "USD"
BALANCE, INITIAL_BALANCE, VERSION = 250.0, 300, "v2"
CHIPS = [5, 0.5, 1, 25]


@pytest.fixture
def fake(brevant, monkeypatch):
    host = FakeHost()
    host.script("can_I_bet", default=True).script("bet_time_closed", default=True)
    host.script("is_there_a_difference", default=False).script("get_base_units", default=CHIPS)
    monkeypatch.setattr(brevant, "Tablehand", host.Tablehand)
    monkeypatch.setattr(brevant, "time", host.time)
    return host


def scan(brevant, scan_times, just_start, casino=CASINO, categories=WINNING_NUMBERS):
    return brevant.scan_n_numbers(casino, TABLE, CURRENCY, BALANCE, INITIAL_BALANCE, VERSION, scan_times,
                                  categories, just_start)


# The expected calls, piece by piece, in the scan's own words.

def start(casino=CASINO):
    return [Call("save_last_results", (casino, TABLE))]


def pass_start(casino=CASINO):
    return [Call("can_I_bet", (casino, TABLE)), Call("is_there_a_difference", (casino, TABLE))]


def reads(*positions, casino=CASINO):
    return [Call("result_check", (casino, TABLE, p)) for p in positions]


def chip_place_and_undo(smallest=0.5):
    return [
        Call("get_base_units", (CASINO, TABLE, CURRENCY)),
        Call("click_at_base_unit", (CASINO, TABLE, CURRENCY, smallest, BALANCE, INITIAL_BALANCE, VERSION)),
        Call("click_on_black", (CASINO, TABLE)),
        Call("sleep", (0.1,)),
        Call("click_at_undo", (CASINO, TABLE, BALANCE, INITIAL_BALANCE)),
    ]


def pass_end(casino=CASINO):
    return [Call("bet_time_closed", (casino, TABLE))]


def waiting_pass(returns=False):
    """A pass after the first at a casino other than Stake_us: one read of the latest result."""
    return pass_start() + reads(1) + ([] if returns else chip_place_and_undo() + pass_end())


# ----- casinos other than Stake_us -----

@pytest.mark.parametrize("scan_times", [1, 3])
def test_history_scan_returns_on_the_first_pass_without_place_and_undo(brevant, fake, scan_times):
    fake.script("result_check", [13, 0, 2, 36])
    assert scan(brevant, scan_times, 1) is None
    assert fake.calls == start() + pass_start() + reads(*range(1, scan_times + 1))


@pytest.mark.parametrize("win_at", [1, 2, 4])
def test_history_scan_stops_at_the_first_win_and_keeps_the_results_before_it(brevant, fake, win_at):
    # Positions 1 to win_at - 1 lose, position win_at wins; afterwards the streak needs 4 - (win_at - 1) more.
    history = [13, 2, 0, 36][:win_at - 1] + [11]
    needed = 4 - (win_at - 1)
    fake.script("result_check", history + [5] * needed)
    scan(brevant, 4, 1)
    first_pass = pass_start() + reads(*range(1, win_at + 1)) + chip_place_and_undo() + pass_end()
    later = [call for _ in range(needed - 1) for call in waiting_pass()] + waiting_pass(returns=True)
    assert fake.calls == start() + first_pass + later
    assert fake.pending("result_check") == []


def test_a_later_win_empties_the_whole_streak(brevant, fake):
    # [13], [2, 13], win: [], [5], [6, 5], [10, 6, 5]: six passes, not the four a kept tail would take.
    fake.script("result_check", [13, 2, 23, 5, 6, 10])
    scan(brevant, 3, 0)
    assert fake.calls == start() + [c for _ in range(5) for c in waiting_pass()] + waiting_pass(returns=True)


@pytest.mark.parametrize("just_start, history_scan", [
    (1, True), (True, True), (1.0, True), (0, False), (False, False), (2, False), ("yes", False), (None, False),
])
def test_the_start_flag_counts_only_when_it_equals_true(brevant, fake, just_start, history_scan):
    fake.script("result_check", [13, 2, 0])
    scan(brevant, 2, just_start)
    if history_scan:
        assert fake.calls == start() + pass_start() + reads(1, 2)
    else:
        # The result already shown counts as the first of the streak; 2 follows on the next pass.
        assert fake.calls == start() + waiting_pass() + waiting_pass(returns=True)


def test_the_start_flag_is_used_once(brevant, fake):
    # The first pass scans the history; every later pass reads only the latest result.
    fake.script("result_check", [7, 13, 2])
    scan(brevant, 2, True)
    first_pass = pass_start() + reads(1) + chip_place_and_undo() + pass_end()
    assert fake.calls == start() + first_pass + waiting_pass() + waiting_pass(returns=True)


def test_the_smallest_chip_is_placed_whatever_the_balance_and_fetched_afresh(brevant, fake):
    fake.script("get_base_units", [[100, 25, 50], (2, 10)])
    fake.script("result_check", [13, 2, 0])
    brevant.scan_n_numbers(CASINO, TABLE, CURRENCY, 1, INITIAL_BALANCE, VERSION, 3, WINNING_NUMBERS, 0)
    clicks = fake.calls_of("click_at_base_unit")
    assert [c.args[3:5] for c in clicks] == [(25, 1), (2, 1)]
    assert len(fake.calls_of("get_base_units")) == 2


def test_categories_is_asked_with_its_own_membership_test(brevant, fake):
    class Odd:
        def __init__(self):
            self.asked = []

        def __contains__(self, number):
            self.asked.append(number)
            return number % 2 == 1

    fake.script("result_check", [4, 3, 8, 10])
    categories = Odd()
    scan(brevant, 3, 1, categories=categories)
    # The history scan stops at 3, leaving [4]; 8 and 10 complete the streak.
    assert categories.asked == [4, 3, 8, 10]
    assert fake.calls == start() + pass_start() + reads(1, 2) + chip_place_and_undo() + pass_end() + waiting_pass() \
        + waiting_pass(returns=True)


# ----- Stake_us -----

STAKE = "Stake_us"


def stake_pass(difference, read):
    calls = pass_start(STAKE)
    if difference:
        calls += start(STAKE)
    if read:
        calls += reads(1, casino=STAKE)
    return calls


# scan_times, just_start, the answers of is_there_a_difference and of result_check, and each pass the scan makes
# as (difference reported, result read); the last pass completes the streak.
STAKE_US_SCANS = {
    # the start flag reads position 1 only, although 3 are asked; a pass without a difference reads nothing
    "the start, then only differences": (3, 1, [False, True, False, True, True], [13, 2, 0],
                                         [(False, True), (True, True), (False, False), (True, True)]),
    "a difference on the first pass is read once": (1, 1, [True], [13], [(True, True)]),
    # the result shown when the scan begins is not counted: 13 is the first new one
    "only new results count": (1, 0, [False, False, True, True, True], [13],
                               [(False, False), (False, False), (True, True)]),
    "a win empties the streak": (2, 0, [True] * 4, [13, 20, 4, 0], [(True, True)] * 4),
}


@pytest.mark.parametrize("scan_times, just_start, differences, results, passes", STAKE_US_SCANS.values(),
                         ids=STAKE_US_SCANS)
def test_stake_us_reads_the_latest_result_at_the_start_and_on_a_difference(
        brevant, fake, scan_times, just_start, differences, results, passes):
    fake.script("is_there_a_difference", differences)
    fake.script("result_check", results)
    scan(brevant, scan_times, just_start, casino=STAKE)
    expected = start(STAKE)
    for i, (difference, read) in enumerate(passes):
        expected += stake_pass(difference, read) + (pass_end(STAKE) if i < len(passes) - 1 else [])
    # Exactly these calls: no chip is ever placed, nothing is paused for.
    assert fake.calls == expected
    assert fake.pending("is_there_a_difference") == differences[len(passes):]
    assert fake.pending("result_check") == []


# ----- errors -----

def test_an_empty_chip_collection_ends_the_scan_with_the_error_of_min(brevant, fake):
    fake.script("get_base_units", [[]]).script("result_check", [13])
    with pytest.raises(ValueError, match="empty"):
        scan(brevant, 3, 0)
    assert fake.names()[-1] == "get_base_units"


@pytest.mark.parametrize("scan_times", ["3", 2.0, None])
def test_a_scan_length_that_is_no_integer_fails_the_history_scan(brevant, fake, scan_times):
    fake.script("result_check", [13, 2, 0])
    with pytest.raises(TypeError):
        scan(brevant, scan_times, 1)
    assert fake.calls == start() + pass_start()


def test_a_scan_length_that_is_no_integer_waits_by_equality_without_the_history_scan(brevant, fake):
    # 2.0 == 2: the streak test is equality, so the float is met on the second pass.
    fake.script("result_check", [13, 2])
    scan(brevant, 2.0, 0)
    assert fake.calls == start() + waiting_pass() + waiting_pass(returns=True)


def test_categories_without_a_membership_test_fail(brevant, fake):
    fake.script("result_check", [13])
    with pytest.raises(TypeError):
        scan(brevant, 3, 1, categories=5)
    assert fake.calls == start() + pass_start() + reads(1)


# ----- at the virtual table of the stand-in host -----

def losing_run(results):
    """How many of the latest results (latest first) miss the strategy's numbers in a row."""
    run = 0
    for number in results:
        if number in WINNING_NUMBERS:
            break
        run += 1
    return run


def expected_new_results(results, new, scan_times, counted_at_start):
    """After how many new results the scan must return, from the table's final history (latest first) of which
    the first `new` results came out during the scan. `counted_at_start` is how many results already on the
    board the scan may count: scan_times for the history scan, 1 when it reads the latest result on its first
    pass, 0 when it waits for a new one."""
    for j in range(new + 1):
        history = results[new - j:]  # the board after j new results
        if min(losing_run(history), j + counted_at_start) == scan_times:
            return j
    return None


@pytest.fixture
def virtual_table(brevant, monkeypatch, tmp_path):
    import Tablehand

    missing = [name for name in ("configure", "get_clock", "table_state") if not hasattr(Tablehand, name)]
    if missing:
        pytest.skip(f"the stand-in host's Tablehand lacks {', '.join(missing)}")
    from roulette.config import Config

    def open_table(seed):
        Tablehand.configure(Config(seed=seed, clock="virtual", data_dir=tmp_path / "data"))
        monkeypatch.setattr(brevant, "Tablehand", Tablehand)
        monkeypatch.setattr(brevant, "time", Tablehand.get_clock())
        return Tablehand

    yield open_table
    Tablehand.configure(Config(data_dir=tmp_path / "data"))


@pytest.mark.parametrize("casino, just_start, counted_at_start", [
    ("Evo", 1, None), ("Evo", 0, 1), (STAKE, 1, 1), (STAKE, 0, 0),
])
@pytest.mark.parametrize("scan_times", [1, 2, 4])
@pytest.mark.parametrize("seed", [3, 11, 2024])
def test_at_the_virtual_table_the_scan_returns_when_the_history_shows_the_streak(
        brevant, virtual_table, seed, scan_times, casino, just_start, counted_at_start):
    host = virtual_table(seed)
    table = 5
    before = host.table_state(casino, table)
    brevant.scan_n_numbers(casino, table, "USD", 1000, 1000, 1, scan_times, WINNING_NUMBERS, just_start)
    after = host.table_state(casino, table)

    new = after.round - before.round
    assert after.results[new:] == before.results
    counted = scan_times if counted_at_start is None else counted_at_start
    assert new == expected_new_results(after.results, new, scan_times, counted)
    assert losing_run(after.results) >= scan_times
    # It returns on the pass that completes the streak: betting on the coming spin is still open.
    assert after.betting_open
    # The chip place-and-undo steps left nothing on the layout and the balance whole.
    assert after.layout == {} and after.balance == before.balance
    assert all(s.staked == 0 for s in after.settlements)
