"""`brevant live` end to end, in fresh processes on the virtual clock: what it shows, what it stores, its exit
statuses, and the bad input it refuses before anything is played."""
import os
import re
import shlex
import signal
import subprocess
import sys
import time
from decimal import Decimal
from pathlib import Path

import pytest

from support.cli import brevant_env, run_brevant, summary

SPIN_LINE = re.compile(r"^spin +(\d+)  result +(\d+)  (?:no bet|level +(\d+)  stake +([\d.]+)  (street|corner|miss)"
                       r" +(?:\+([\d.]+))?) +balance +([\d.-]+)$")


def spin_lines(out):
    return [SPIN_LINE.match(line) for line in out.splitlines() if line.startswith("spin ")]


def stored_runs(data_dir):
    sys.path.insert(0, str(__import__("support.hostpath", fromlist=["host_path"]).host_path()))
    from roulette.records import RecordStore

    return RecordStore(data_dir / "records.sqlite3").runs()


def test_a_run_shows_every_settled_spin_and_agrees_with_the_table(tmp_path):
    data = tmp_path / "data"
    result = run_brevant(tmp_path, "live", "--seed", "7", "--data-dir", data, "--goal", "60", "--base-unit", "0.5")
    assert result.status == 0, result.err
    out = result.out
    assert "Base unit 0.5, balance 1,000.00, goal +60.00 (at 1,060.00), loss limit 500.00 (floor 500.00)" in out
    assert "Seed 7 (given)" in out
    lines = spin_lines(out)
    assert lines and all(lines), [line for line in out.splitlines() if line.startswith("spin ")][:5]
    # One line per spin of the table, in order, and the balance moves only by what each spin staked and won.
    assert [int(m.group(1)) for m in lines] == list(range(1, len(lines) + 1))
    balance = Decimal(1000)
    for m in lines:
        if m.group(3):
            level, stake, won = int(m.group(3)), Decimal(m.group(4)), Decimal(m.group(6) or 0)
            assert stake >= 6 * Decimal("0.5") and (m.group(5) == "miss") == (won == 0)
            balance += won - stake
        assert Decimal(m.group(7)) == balance
    bet = sum(1 for m in lines if m.group(3))
    rows = summary(out)
    assert rows["Spins"] == f"{len(lines)} of the table, {bet} bet"
    final = f"{balance:,.2f}"
    assert rows["Final balance"] == f"{final} by the strategy, {final} at the table: they agree"
    assert rows["Outcome"] in ("Won", "Lost", "Table Limit", "Tied") and rows["Seed"] == "7"
    assert rows["Records"] == f"run 1 in {data / 'records.sqlite3'}"
    assert rows["Mail"].startswith(f"to player@example.org filed in {data / 'outbox'}")
    (run,) = stored_runs(data)
    assert run.record[6] == float(balance) and run.record[7] == rows["Outcome"]
    assert len(list((data / "outbox" / "new").iterdir())) == 1


@pytest.mark.parametrize("amounts, opening, balances, outcome", [
    # 1.1 + 0.3 is 1.4000000000000001 as a float; the goal line is 1.40, which the first spin's corner hit reaches.
    (["--balance", "1.1", "--goal", "0.3", "--max-loss", "0.6", "--seed", "18"],
     "balance 1.10, goal +0.30 (at 1.40), loss limit 0.60 (floor 0.50)", ["1.40"], "Won"),
    # (1.7 - 0.6) + 0.6 is 1.7000000000000002: the first stake of 0.60 fits above the floor of 1.10 exactly.
    (["--balance", "1.7", "--goal", "0.3", "--max-loss", "0.6", "--seed", "2"],
     "balance 1.70, goal +0.30 (at 2.00), loss limit 0.60 (floor 1.10)", ["1.10"], "Lost"),
    # A loss limit of 0.596 is 0.60 in cents, within which the first stake of 0.60 fits.
    (["--balance", "1.7", "--goal", "0.3", "--max-loss", "0.596", "--seed", "2"],
     "balance 1.70, goal +0.30 (at 2.00), loss limit 0.60 (floor 1.10)", ["1.10"], "Lost"),
])
def test_the_goal_line_and_the_floor_are_compared_in_cents(tmp_path, amounts, opening, balances, outcome):
    result = run_brevant(tmp_path, "live", "--data-dir", tmp_path / "data", "--base-unit", "0.1", "--number", "-1",
                         *amounts)
    assert result.status == 0, result.err
    assert f"Base unit 0.1, {opening}, scan length -1" in result.out
    assert [m.group(7) for m in spin_lines(result.out)] == balances
    rows = summary(result.out)
    assert rows["Outcome"] == outcome
    assert rows["Final balance"] == f"{balances[-1]} by the strategy, {balances[-1]} at the table: they agree"


def test_the_same_seed_replays_the_same_run_and_a_fresh_seed_is_printed(tmp_path):
    first = run_brevant(tmp_path, "live", "--seed", "123", "--data-dir", tmp_path / "a")
    again = run_brevant(tmp_path, "live", "--seed", "123", "--data-dir", tmp_path / "b")
    spins = lambda result: [line for line in result.out.splitlines() if line.startswith("spin ")]
    assert first.status == again.status == 0 and spins(first) == spins(again)

    # A fresh seed is printed with the whole command that replays the run, its other options included.
    fresh = run_brevant(tmp_path, "live", "--data-dir", tmp_path / "c", "--goal", "40", "--number", "1",
                        "--placement", "old", "--table", "table 7")
    seed = re.search(r"^Seed (\d+) \(fresh\)$", fresh.out, re.MULTILINE)
    command = re.search(r"^Replay: (brevant live .*)$", fresh.out, re.MULTILINE)
    assert fresh.status == 0 and seed and command
    words = shlex.split(command.group(1))
    assert words[words.index("--seed") + 1] == seed.group(1) and words[words.index("--table") + 1] == "table 7"
    replay = run_brevant(tmp_path, *words[1:], "--data-dir", tmp_path / "d")
    assert replay.status == 0 and spins(replay) == spins(fresh)


def test_runs_without_a_data_folder_share_the_per_user_one(tmp_path):
    user_folder = tmp_path / "xdg-data" / "brevant"  # $XDG_DATA_HOME/brevant
    for seed in (1, 2):
        result = run_brevant(tmp_path, "live", "--seed", seed)
        assert result.status == 0
        assert summary(result.out)["Records"] == f"run {seed} in {user_folder / 'records.sqlite3'}"
    assert [run.id for run in stored_runs(user_folder)] == [1, 2]


@pytest.mark.parametrize("real_appdata", [True, False], ids=["APPDATA set", "APPDATA unset"])
def test_scan_length_from_a_settings_file_of_the_runs_own_and_table_lengths_from_options(tmp_path, real_appdata):
    # The user's APPDATA holds the real host's settings file: the run must neither read nor empty it.
    host_file = tmp_path / "home-appdata" / "Quillmark_Roulette" / "form_data.txt"
    host_file.parent.mkdir(parents=True)
    host_file.write_text('{"wait": "9", "casino": "Somewhere"}')
    env = brevant_env(tmp_path, **({"APPDATA": str(host_file.parents[1])} if real_appdata else {}))
    table = ["--seed", "4", "--betting-seconds", "4", "--spin-seconds", "2", "--casino", "Stake_us"]
    result = run_brevant(tmp_path, "live", *table, "--data-dir", tmp_path / "data", "--number", "0", "--wait", "3",
                         env=env)
    assert result.status == 0, result.err
    assert "scan length from the settings file ('3')" in result.out
    assert host_file.read_text() == '{"wait": "9", "casino": "Somewhere"}'
    assert sorted(path.name for path in (tmp_path / "data").iterdir()) == \
        ["brevant-runs.sqlite3", "outbox", "records.sqlite3"]
    # The run waited for 3 results in a row, as the settings file said: it plays as a run given --number 3.
    given = run_brevant(tmp_path, "live", *table, "--data-dir", tmp_path / "given", "--number", "3", env=env)
    spins = lambda run: [line for line in run.out.splitlines() if line.startswith("spin ")]
    assert given.status == 0 and spins(result) == spins(given)
    # Every round took 4 + 2 s of the table's clock, also at Stake_us, whose own rounds are 10 + 5 s.
    (run,) = stored_runs(tmp_path / "data")
    count = int(summary(result.out)["Spins"].split()[0])
    hours, minutes, seconds = map(int, run.record[8].split(":"))
    assert 6 * count <= hours * 3600 + minutes * 60 + seconds <= 6 * count + 60


LIVE_TABLES = {
    # name: (options, the table's limit, scan, casino given to the odds, seconds of a round)
    "scan given": (["--number", "2"], 300, 2, "Virtual Casino", 25),
    "no scan": (["--number", "-3"], 300, 0, "Virtual Casino", 25),
    "scan from the settings file at Stake_us": (["--number", "0", "--wait", "3", "--casino", "Stake_us",
                                                 "--betting-seconds", "4", "--spin-seconds", "2"],
                                                300, 3, "Stake_us", 6),
}


@pytest.mark.parametrize("options, limit, scan, casino, round_seconds", LIVE_TABLES.values(), ids=LIVE_TABLES)
def test_the_odds_of_the_run_at_its_own_table_come_before_it_and_face_its_outcome(tmp_path, options, limit, scan,
                                                                                 casino, round_seconds):
    import Brevant_Odds

    amounts = (1, 200, 30, 100)
    given = ["--base-unit", "1", "--balance", "200", "--goal", "30", "--max-loss", "100"]
    result = run_brevant(tmp_path, "live", "--seed", "5", "--data-dir", tmp_path / "data", *given, *options)
    assert result.status == 0, result.err
    odds = Brevant_Odds.table_odds(*amounts, limit, scan_length=scan, casino=casino)
    scanned = f"a scan of {scan}" if scan else "no scan"
    first_spin = result.out.index("\nspin ")
    shown = result.out[:first_spin]
    assert f"Odds at a table with a limit of {limit} ({scanned} at {casino}): " + ", ".join(
        f"{outcome} {percentage:.2f} %" for outcome, percentage in odds.outcomes.items()) in shown
    assert (f"Expected {odds.expected_spins:,.1f} spins bet, {odds.expected_table_spins:,.1f} spins of the table, "
            f"about ") in shown and f"at {round_seconds:g} s a round (exact" in shown
    rows = summary(result.out)
    outcome, table_spins = rows["Outcome"], int(rows["Spins"].split()[0])
    assert rows["Against odds"] == (f"{outcome} had a chance of {odds.outcomes[outcome]:.2f} %; {table_spins} spins "
                                    f"of the table against {odds.expected_table_spins:,.1f} expected")


@pytest.mark.parametrize("scan, max_seconds, method", [(2, 60, "exact"), (2, 0, "estimate"), (101, 60, None)],
                         ids=["within the quick bound", "past it", "a scan the odds do not take on"])
def test_the_quick_odds_before_a_run_are_exact_estimated_or_say_why(scan, max_seconds, method):
    import Brevant_Odds

    from brevant.engine import table as at_table

    point, table = (1, 200, 30, 100), at_table.Table(5, scan, "Stake_us", 6)
    odds = at_table.quick(point, table, seed=3, max_seconds=max_seconds, runs=2000)
    assert odds["method"] == method
    if method == "exact":
        exact = Brevant_Odds.table_odds(*point, 5, scan_length=scan, casino="Stake_us")
        assert odds["outcomes"] == dict(exact.outcomes) and odds["expected_seconds"] == exact.expected_table_spins * 6
    elif method == "estimate":
        guess = Brevant_Odds.table_estimate(*point, 5, scan_length=scan, casino="Stake_us", runs=2000, seed=3)
        assert odds["outcomes"] == dict(guess.outcomes)
        assert "past the quick bound before a run (0 s, 2.0 GiB)" in odds["over"] and "--" not in odds["over"]
    else:
        assert odds["why"] == "scan_length must be at most 100, got 101"


def test_the_odds_take_the_drivers_own_scan_and_say_why_where_it_cannot_be_known(monkeypatch):
    from brevant.engine.table import Table
    from brevant.live import play

    for name in list(os.environ):
        if name.startswith("BREVANT_VH_"):
            monkeypatch.delenv(name)
    settings = dict(casino="Virtual Casino", table="t", currency="USD", base_unit=1, balance=200, goal=30,
                    max_loss=100, to_addr="p@example.org", seed=1, data_dir=Path("unused"), live_stats=False,
                    window_seconds=0, wall_clock=False, betting_seconds=None, spin_seconds=None, placement="auto")
    cases = {("0", "x"): (None, "the settings file's wait 'x' is not a whole number"),
             ("0", " "): (Table(300, 0, "Virtual Casino", 25), None),
             ("0", "7"): (Table(300, 7, "Virtual Casino", 25), None),
             ("4", "x"): (Table(300, 4, "Virtual Casino", 25), None)}
    for (number, wait), expected in cases.items():
        assert play.table_of(play.LiveSettings(number=int(number), wait=wait, **settings)) == expected


@pytest.mark.parametrize("args, message", [
    (["--base-unit", "0"], "argument --base-unit: must be above zero, not '0'"),
    (["--base-unit", "-1"], "argument --base-unit: must be above zero"),
    (["--base-unit", "nan"], "argument --base-unit: must be a finite number, not 'nan'"),
    (["--balance", "inf"], "argument --balance: must be a finite number"),
    (["--goal", "0"], "argument --goal: must be above zero"),
    (["--max-loss", "ten"], "argument --max-loss: not a number: 'ten'"),
    (["--balance", "100", "--max-loss", "200"], "the loss limit 200 is above the balance 100"),
    (["--base-unit", "0.000001"], "--base-unit 1e-06: base_unit 1e-06 is too small: up to level 9 no spin stakes "
                                  "or wins a cent"),
    (["--base-unit", "0.25"], "base unit 0.25 cannot be made from the table's USD chips"),
    (["--max-loss", "5"], "the first stake 6 (6 x base unit) does not fit within the loss limit 5"),
    (["--currency", "JPY"], "currency 'JPY': the table offers EUR, GBP, USD"),
    (["--betting-seconds", "0"], "argument --betting-seconds: must be a positive number of seconds"),
    (["--spin-seconds", "nan"], "argument --spin-seconds: must be a positive number of seconds"),
    (["--seed", "-4"], "argument --seed: must be 0 or more"),
    (["--plot", "chart.jpg"], "argument --plot: charts are written as PNG: give a file name ending in .png"),
    (["--bogus"], "unrecognized arguments: --bogus"),
])
def test_bad_input_is_refused_before_anything_is_played(tmp_path, args, message):
    data = tmp_path / "data"
    result = run_brevant(tmp_path, "live", "--data-dir", data, *args)
    assert result.status == 2, result.out
    assert result.err.startswith("usage: brevant") and f"error: {message}" in result.err
    assert result.out == "" and not data.exists()


def test_every_option_has_help_that_gives_its_default(tmp_path):
    from brevant.cli import build_parser

    subparsers = next(action for action in build_parser()._actions if action.dest == "command")
    live = subparsers.choices["live"]
    for action in live._actions:
        if action.dest in ("help", "func", "parser"):
            continue
        assert action.help, action.option_strings
        if action.default not in (None, False):  # a flag's default is off; None defaults say what they mean
            assert "(default: %(default)s)" in action.help, action.option_strings
        elif action.default is None:
            assert "default:" in action.help, action.option_strings
    text = " ".join(run_brevant(tmp_path, "live", "--help").out.split())
    for shown in ("--base-unit AMOUNT", "(default: 1000)", "--betting-seconds SECONDS",
                  "(default: the table's own, 15; 10 at Stake_us)", "(default: a fresh one, printed)",
                  "exit status: 0 the run ended"):
        assert shown in text


FAILING_MAIL = """
import sys
from brevant.host import use_virtual_host
use_virtual_host()
import Tablehand
def send_email(*args, **kwargs):   # the host fails at the very end, after the records
    raise OSError(28, "No space left on device")
Tablehand.send_email = send_email
from brevant.cli import main
sys.exit(main(sys.argv[1:]))
"""


def test_a_failing_host_is_status_1_after_the_records(tmp_path):
    data = tmp_path / "data"
    result = run_brevant(tmp_path, "live", "--seed", "1", "--data-dir", data, code=FAILING_MAIL)
    assert result.status == 1
    rows = summary(result.out)
    assert rows["Outcome"] == "run failed: OSError: [Errno 28] No space left on device"
    assert rows["Records"] == f"run 1 in {data / 'records.sqlite3'}" and rows["Mail"] == "not sent"
    assert "brevant live: the run failed: OSError: [Errno 28] No space left on device" in result.err
    with_trace = run_brevant(tmp_path, "live", "--seed", "1", "--data-dir", data, "--traceback", code=FAILING_MAIL)
    assert with_trace.status == 1 and "Traceback (most recent call last)" in with_trace.err
    assert "Brevant.Brevant_Strategy" in with_trace.err


DISAGREEING_TABLE = """
import sys
from brevant.host import use_virtual_host
use_virtual_host()
from roulette import wheel
wheel.RETURNS["street"] = 13   # the table pays a street 12 to 1, the strategy credits 11 to 1
from brevant.cli import main
sys.exit(main(sys.argv[1:]))
"""


def test_a_table_balance_that_differs_from_the_account_is_status_3(tmp_path):
    result = run_brevant(tmp_path, "live", "--seed", "2", "--data-dir", tmp_path / "data", code=DISAGREEING_TABLE)
    assert result.status == 3
    assert summary(result.out)["Final balance"].endswith(": they DIFFER")
    assert "differs from the strategy's account" in result.err


def test_ctrl_c_on_the_wall_clock_is_status_130(tmp_path):
    command = [sys.executable, "-m", "brevant", "live", "--seed", "3", "--data-dir", str(tmp_path / "data"),
               "--wall-clock", "--betting-seconds", "0.6", "--spin-seconds", "0.3", "--number", "-1"]
    process = subprocess.Popen(command, cwd=tmp_path, env=brevant_env(tmp_path), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        lines = []
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            line = process.stdout.readline()
            lines.append(line)
            if line.startswith("spin "):
                break
        assert lines[-1].startswith("spin "), lines
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
    assert process.returncode == 130
    assert "brevant live: interrupted" in err
    assert summary("".join(lines) + out)["Records"] == "not stored"
