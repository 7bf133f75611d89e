"""The call contract with the host: its exceptions pass unchanged with the calling function's traceback entry, and
the host module and each operation are looked up afresh at every call."""

import traceback

import pytest

from support.covered_numbers import WINNING_NUMBERS
from support.fake_host import FakeHost
from support.hostpath import ROOT

CASINO, TABLE, CURRENCY = "Evo", "table-7", "USD"


@pytest.fixture
def new_fake(brevant, monkeypatch):
    """Puts a new fake host, at a table where results keep missing, into the namespace."""
    def install():
        host = FakeHost()
        host.script("can_I_bet", default=True).script("bet_time_closed", default=True)
        host.script("is_there_a_difference", default=False).script("get_base_units", default=[1, 5])
        host.script("result_check", default=13)
        monkeypatch.setattr(brevant, "Tablehand", host.Tablehand)
        monkeypatch.setattr(brevant, "time", host.time)
        return host

    return install


@pytest.fixture
def fake(new_fake):
    return new_fake()


def scan(brevant, scan_times=2, just_start=0):
    return brevant.scan_n_numbers(CASINO, TABLE, CURRENCY, 100, 100, 1, scan_times, WINNING_NUMBERS, just_start)


def entries(error):
    return [frame.name for frame in traceback.extract_tb(error.__traceback__)]


def scan_entry(error):
    (entry,) = [frame for frame in traceback.extract_tb(error.__traceback__) if frame.name == "Brevant.scan_n_numbers"]
    return entry.filename, entry.lineno


class HostFailure(Exception):
    pass


SCAN_OPERATIONS = [
    "save_last_results", "can_I_bet", "is_there_a_difference", "result_check", "get_base_units",
    "click_at_base_unit", "click_on_black", "click_at_undo", "bet_time_closed",
]


def test_an_exception_of_a_host_operation_leaves_the_scan_unchanged_at_its_own_line(brevant, new_fake):
    lines = {}
    for operation in SCAN_OPERATIONS:
        fake = new_fake()
        error = HostFailure(operation)
        fake.script(operation, [error])
        with pytest.raises(HostFailure) as caught:
            scan(brevant)
        assert caught.value is error
        # Nothing more is asked of the host once it has failed, but to take back the chip that may lie on black
        # from the moment the click on it was made: one undo more, also when the scan's own undo failed.
        taken_back = ["click_at_undo"] if operation in ("click_on_black", "click_at_undo") else []
        names = fake.names()
        assert names[names.index(operation):] == [operation] + taken_back, operation
        # The module's entry, with the host's own entries beneath it.
        assert entries(caught.value)[1:] == ["scan", "Brevant.scan_n_numbers", "operation", "answer"]
        lines[operation] = scan_entry(caught.value)
    # Each entry names the statement that failed, not the line of the function's definition.
    assert {filename for filename, _ in lines.values()} == {"strategy/table/scan.cpp"}
    assert len({line for _, line in lines.values()}) == len(SCAN_OPERATIONS)


def source_line(filename, lineno):
    return (ROOT / filename).read_text().splitlines()[lineno - 1]


@pytest.mark.parametrize("script, error, call", [
    ("sleep", HostFailure("the clock stopped"), "names::time"),  # the namespace's time.sleep in the chip pause
    ("get_base_units", None, "builtin::min"),                     # min() of no chip values
])
def test_a_failing_call_of_the_namespace_or_a_builtin_is_reported_at_its_own_line(brevant, new_fake, script, error,
                                                                                 call):
    fake = new_fake()
    fake.script(script, [error if error is not None else []])
    with pytest.raises(Exception) as caught:
        scan(brevant)
    if error is not None:
        assert caught.value is error
    filename, lineno = scan_entry(caught.value)
    assert filename == "strategy/table/scan.cpp" and call in source_line(filename, lineno)


@pytest.mark.parametrize("error", [KeyboardInterrupt(), HostFailure("the clock stopped")], ids=repr)
def test_a_failure_in_the_pause_takes_the_chip_on_black_back_once(brevant, fake, error):
    fake.script("sleep", [error])
    with pytest.raises(type(error)) as caught:
        scan(brevant)
    assert caught.value is error
    assert fake.names()[-3:] == ["click_on_black", "sleep", "click_at_undo"]
    assert fake.calls[-1].args == (CASINO, TABLE, 100, 100)
    assert scan_entry(caught.value)[0] == "strategy/table/scan.cpp"


def test_an_undo_that_fails_after_the_pause_leaves_the_first_failure_to_pass(brevant, fake):
    interrupt, undo_failure = KeyboardInterrupt(), HostFailure("undo lost")
    fake.script("sleep", [interrupt])
    fake.script("click_at_undo", [undo_failure])
    with pytest.raises(KeyboardInterrupt) as caught:
        scan(brevant)
    assert caught.value is interrupt and caught.value.__context__ is undo_failure
    assert fake.names().count("click_at_undo") == 1


def test_an_exception_of_get_base_units_leaves_the_base_unit_search_unchanged(brevant, fake):
    error = HostFailure("no chips")
    fake.script("get_base_units", [error])
    with pytest.raises(HostFailure) as caught:
        brevant.Brevant_Optimal_Base_Unit(CASINO, TABLE, CURRENCY, 100, 10, 50, "user")
    assert caught.value is error
    assert "Brevant.Brevant_Optimal_Base_Unit" in entries(caught.value)
    assert fake.calls_of("get_base_units")[0].args == (CASINO, TABLE, CURRENCY)


def test_an_operation_replaced_during_a_scan_is_used_from_its_next_call(brevant, fake, monkeypatch):
    # The first can_I_bet swaps result_check: the first read already goes to the new one.
    reads = []

    def replacing_can_I_bet(casino, table):
        monkeypatch.setattr(fake.Tablehand, "result_check", lambda *args: reads.append(args) or 0)
        return True

    fake.script("can_I_bet", replacing_can_I_bet)
    scan(brevant, scan_times=1)
    assert reads == [(CASINO, TABLE, 1)]
    assert "result_check" not in fake.names()


def test_an_operation_replaced_between_two_scans_is_used_by_the_next(brevant, fake, monkeypatch):
    scan(brevant, scan_times=1)
    chips_asked = []
    monkeypatch.setattr(fake.Tablehand, "get_base_units", lambda *args: chips_asked.append(args) or [3, 2])
    fake.script("result_check", [7, 13, 13])
    fake.calls.clear()
    scan(brevant, scan_times=1)
    assert chips_asked == [(CASINO, TABLE, CURRENCY)]
    assert [c.args[3] for c in fake.calls_of("click_at_base_unit")] == [2]


def test_a_host_module_replaced_between_two_scans_is_used_by_the_next(brevant, fake, monkeypatch):
    scan(brevant, scan_times=1)
    other = FakeHost()
    other.script("can_I_bet", default=True).script("is_there_a_difference", default=False)
    other.script("result_check", [2])
    monkeypatch.setattr(brevant, "Tablehand", other.Tablehand)
    before = len(fake.calls)
    scan(brevant, scan_times=1)
    assert len(fake.calls) == before
    assert other.names() == ["save_last_results", "can_I_bet", "is_there_a_difference", "result_check"]


def test_a_missing_host_module_is_a_name_error(brevant, fake, monkeypatch):
    monkeypatch.delattr(brevant, "Tablehand")
    with pytest.raises(NameError, match="^name 'Tablehand' is not defined$"):
        scan(brevant)


def test_a_missing_operation_is_the_host_module_s_attribute_error(brevant, fake, monkeypatch):
    monkeypatch.delattr(fake.Tablehand, "click_on_black")
    fake.script("result_check", [13])
    with pytest.raises(AttributeError, match="click_on_black"):
        scan(brevant)
    assert fake.names()[-2:] == ["get_base_units", "click_at_base_unit"]
