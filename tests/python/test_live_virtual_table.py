"""Complete live runs at the stand-in host's virtual table, on its virtual clock: the table's own balance, kept
from the chips actually placed, agrees with the driver's account after every spin, and the run's records and
result mail arrive in the host's store and outbox."""

import mailbox
import os
from decimal import Decimal

import pytest

import Tablehand

OUTCOMES = ("Won", "Lost", "Table Limit", "Tied")
TO_ADDR = "player@example.org"


@pytest.fixture
def host(brevant, monkeypatch, tmp_path):
    """The virtual host on a fresh configuration whose data stays in the test's folder, with the window
    headless, and the strategy on the tables' clock."""
    for name in list(os.environ):
        if name.startswith("BREVANT_VH_") or name == "BREVANT_MAIL_FROM":
            monkeypatch.delenv(name)
    monkeypatch.setenv("BREVANT_VH_HEADLESS", "1")
    monkeypatch.setenv("APPDATA", str(tmp_path / "appdata"))
    assert brevant.Tablehand is Tablehand

    def configure(**settings):
        Tablehand.configure(data_dir=tmp_path / "data", **settings)
        monkeypatch.setattr(brevant, "time", Tablehand.get_clock())
        return Tablehand.get_config()

    yield configure
    Tablehand.configure(data_dir=tmp_path / "data")


RUNS = {
    # name: (host settings, casino, base_unit, initial_balance, goal, max_loss, number, liveStats)
    "evo, scan of 2, window": (dict(seed=1), "Evo", 1, 1000, 100, 300, 2, True),
    "evo, no scan, old way": (dict(seed=2, placement="old"), "Evo", 0.5, 500, 40, 200, -1, False),
    "evo, doubling plans, tight limit": (dict(seed=3, placement="double", limits=(0.1, 100, 200, 12, 400, 2000)),
                                          "Evo", 1, 2000, 500, 1500, 1, False),
    "stake_us, scan from the settings file, window": (dict(seed=4), "Stake_us", 0.1, 200, 20, 150, 0, True),
    "stake_us, small loss limit": (dict(seed=5), "Stake_us", 2, 1000, 300, 60, 3, False),
}


@pytest.mark.parametrize("settings, casino, base_unit, initial_balance, goal, max_loss, number, live_stats",
                         RUNS.values(), ids=RUNS)
def test_a_complete_run_keeps_the_driver_and_the_table_in_agreement(
        brevant, host, tmp_path, capsys, settings, casino, base_unit, initial_balance, goal, max_loss, number,
        live_stats):
    config = host(bankroll=initial_balance, **settings)
    settings_file = tmp_path / "appdata" / "Quillmark_Roulette" / "form_data.txt"
    if number == 0:
        settings_file.parent.mkdir(parents=True)
        settings_file.write_text('{"wait": "2", "theme": "dark"}')
    table = 4

    assert brevant.Brevant_Strategy(casino, table, "USD", base_unit, initial_balance, goal, max_loss, number,
                                    TO_ADDR, 1, live_stats) is None

    (run,) = Tablehand.stored_runs()
    date, stored_casino, strategy, stored_base_unit, stored_initial, stored_goal, balance, outcome, duration = \
        run.record
    assert (stored_casino, strategy, stored_base_unit, stored_initial, stored_goal) == \
        (casino, "Brevant", base_unit, initial_balance, goal)
    assert outcome in OUTCOMES and len(date) == 10 and date.count("/") == 2
    state = Tablehand.table_state(casino, table)
    assert state.balance == Decimal(str(balance))

    # Every settled pass is one spin with chips on the table; the driver's balance after it is the table's.
    spins, balances = run.histories["spins"], run.histories["balances"]
    played = [s for s in state.settlements if s.staked > 0]
    assert len(spins) == len(balances) and spins[0] == 0 and balances[0] == initial_balance
    assert spins[-1] == len(played) > 0
    assert [Decimal(str(b)) for b in balances[1:]] == [s.balance for s in played]
    # The outcome agrees with the final balance.
    if outcome == "Won":
        assert balance >= round(initial_balance + goal, 2)
    else:
        assert balance < round(initial_balance + goal, 2)
    if number == 0:
        assert settings_file.read_text() == ""
    if number >= 0:
        assert len(state.settlements) > len(played)  # the scan waited through spins without bets

    (mail,) = mailbox.Maildir(config.outbox_path, create=False)
    assert mail["To"] == TO_ADDR and mail["From"] == "brevant@localhost"
    assert mail["Subject"] == f"Brevant at {casino} table {table}: {outcome}"
    assert f"Final balance:   {balance}" in mail.get_payload()

    printed = capsys.readouterr().out
    assert ("Brevant: spin" in printed) == bool(live_stats)
