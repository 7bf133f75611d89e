"""A run played the way the strategy's live driver plays it, against the virtual table on its clock: with
consistent placement plans, the driver's own account and the table's balance agree after every spin."""
from decimal import Decimal

import pytest

import Tablehand
from roulette.config import Config

STREETS = (3, 6, 7, 10)
WINNING_STREETS = (7, 8, 9, 16, 17, 18, 19, 20, 21, 28, 29, 30)
WINNING_CORNERS = (11, 12, 14, 15, 23, 24, 26, 27)


def fibo(level):
    a, b = 1, 2
    for _ in range(level - 1):
        a, b = b, a + b
    return a


def place_bets(host, casino, table, currency, level, base_unit, balance, initial_balance, version=1):
    time = host.get_clock()
    street_total = round((4 * level) * base_unit, 2)
    if host.optimize_bet_placement(casino, table, currency, 4, street_total, version) == "Old way":
        for chip, count in host.find_best_combination(casino, table, currency, round(level * base_unit, 2),
                                                      version).items():
            host.click_at_base_unit(casino, table, currency, chip, balance, initial_balance, version)
            for street in STREETS:
                for _ in range(count):
                    host.click_on_triple(casino, table, street)
                    time.sleep(0.05)
    else:
        bets, doubles = host.optimize_bet_placement(casino, table, currency, 4, street_total, version)
        for i in range(len(bets)):
            if bets[i] != 0:
                host.click_at_base_unit(casino, table, currency, bets[i], balance, initial_balance, version)
                for street in STREETS:
                    host.click_on_triple(casino, table, street)
                    time.sleep(0.05)
            for _ in range(doubles[i]):
                time.sleep(0.5 if casino == "Stake_us" else 0.2)
                host.click_at_double(casino, table, initial_balance, version)
    combination = host.find_best_combination(casino, table, currency, round(fibo(level) * base_unit, 2), version)
    for corner in (11, 23):
        for chip, count in combination.items():
            host.click_at_base_unit(casino, table, currency, chip, balance, initial_balance, version)
            for _ in range(count):
                host.click_on_square(casino, table, corner)
                time.sleep(0.01)


@pytest.mark.parametrize("casino, base_unit, placement, seed", [
    ("Evo", 1, "auto", 1),
    ("Evo", 0.5, "double", 2),
    ("Stake_us", 0.1, "auto", 3),
    ("Evo", 2.5, "old", 4),
])
def test_driver_account_matches_the_table_balance(tmp_path, casino, base_unit, placement, seed):
    initial_balance = 5000
    Tablehand.configure(Config(seed=seed, data_dir=tmp_path, bankroll=initial_balance, placement=placement))
    host, table, time = Tablehand, 9, Tablehand.get_clock()
    balance = last_balance = initial_balance
    level, bet_amount = 1, round(6 * base_unit, 2)
    hits = 0
    for _ in range(150):
        if balance < round(initial_balance - 1000 + bet_amount, 2) or bet_amount / 6 > host.max_bets(casino, table)[3]:
            break
        assert host.can_I_bet(casino, table)
        place_bets(host, casino, table, "USD", level, base_unit, balance, initial_balance)
        balance = round(balance - round(bet_amount, 2), 2)
        time.sleep(1)
        assert host.bet_time_closed(casino, table) and host.can_I_bet(casino, table)
        result = host.result_check(casino, table, 1)
        if result in WINNING_STREETS + WINNING_CORNERS:
            hits += 1
            if result in WINNING_STREETS:
                balance += round((12 * level) * base_unit, 2)
            else:
                balance += round((9 * fibo(level)) * base_unit, 2)
            balance = round(balance, 2)
            if balance >= round(last_balance, 2):
                level, last_balance = 1, round(balance, 2)
            else:
                level -= level > 1
        else:
            level += 1
        bet_amount = round((4 * level) * base_unit + (2 * fibo(level)) * base_unit, 2)
        assert host.table_state(casino, table).balance == Decimal(str(balance))
    state = host.table_state(casino, table)
    assert len(state.settlements) > 20 and 0 < hits < len(state.settlements)
    assert all(s.staked > 0 for s in state.settlements)
