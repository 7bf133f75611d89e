"""The driver's account against the virtual table's own balance, over many seeded live runs with varied amounts,
both placement styles, and a table that at times takes no bets at the start of a pass: the account moves only
for chips actually placed, so it is the table's balance at every point the driver hands to the host."""

import random
from decimal import Decimal

import pytest

import Tablehand
from support.virtual_table import open_virtual_table

TABLE, CURRENCY, TO_ADDR = 4, "USD", "player@example.org"
BASE_UNITS = [0.1, 0.2, 0.5, 1, 1.5, 2, 2.5, 5]
RUNS_PER_PLACEMENT = 150
NO_BETS_SHARE = 0.25  # of the passes, the table answers that it takes no bets


def amounts(rng):
    """A run's arguments: cents in the balance, goals and loss limits of a few to a hundred or so base units."""
    base_unit = rng.choice(BASE_UNITS)
    initial_balance = rng.choice([500, 1000, 2000, round(rng.uniform(300, 3000), 2)])
    goal = round(base_unit * rng.randint(1, 30) + rng.choice([0, 0.01, 0.37]), 2)
    max_loss = min(initial_balance, round(base_unit * rng.randint(5, 120) + rng.choice([0, 0.5]), 2))
    return base_unit, initial_balance, goal, max_loss


def table_balance(casino):
    return Tablehand.table_state(casino, TABLE).balance


def cents(amount):
    return Decimal(str(amount))


@pytest.mark.parametrize("placement", ["old", "double"])
def test_the_account_is_the_tables_balance_at_every_point_of_every_run(brevant, monkeypatch, tmp_path, placement):
    outcomes = set()
    passes_without_bets = 0
    for seed in range(RUNS_PER_PLACEMENT):
        rng = random.Random(f"{placement} {seed}")
        casino = rng.choice(["Evo", "Stake_us"])
        base_unit, initial_balance, goal, max_loss = amounts(rng)
        # Now and then a street limit tight enough to end the run by the table limit.
        limit = rng.choice([300, 300, 300, base_unit * rng.randint(2, 8)])
        proxy = open_virtual_table(brevant, monkeypatch, tmp_path / "data", seed=seed, bankroll=initial_balance,
                                   placement=placement, limits=(0.1, 100, 200, limit, 400, 2000))
        context = f"seed {seed}: {casino}, amounts {(base_unit, initial_balance, goal, max_loss)}, limit {limit}"

        def can_I_bet(real, casino_name, table):
            nonlocal passes_without_bets
            taken = real(casino_name, table)
            # The loop's table limit comes right before the question that starts a pass.
            if proxy.previous == "max_bets" and rng.random() < NO_BETS_SHARE:
                passes_without_bets += 1
                return False
            return taken

        points = []

        def on_update(spins, balances, stake):
            points.append(balances[-1])
            assert cents(balances[-1]) == table_balance(casino), f"{context}, point {len(balances)}"

        saved = []
        proxy.answer("can_I_bet", can_I_bet)
        proxy.on_update = on_update
        proxy.answer("save_balance", lambda real, values: saved.append(list(values)))
        proxy.answer("save_data", lambda real, record: saved.append(list(record)))
        proxy.answer("send_email", lambda real, *args, **kwargs: None)

        brevant.Brevant_Strategy(casino, TABLE, CURRENCY, base_unit, initial_balance, goal, max_loss,
                                 rng.choice([-1, -1, -1, 1]), TO_ADDR, 1, True)

        spins, balances, record = saved
        assert cents(record[6]) == cents(balances[-1]) == table_balance(casino), context
        # The table settled a spin with chips on it exactly as often as the driver counted one.
        played = [s for s in Tablehand.table_state(casino, TABLE).settlements if s.staked > 0]
        assert spins[-1] == len(played), context
        # Every pass that placed was settled: its next point (or the run end's) holds the table's balance after it.
        assert [cents(b) for b in balances[1:]] == [s.balance for s in played], context
        assert len(points) >= 2, context
        outcomes.add(record[7])
        assert (record[7] == "Won") == (record[6] >= round(initial_balance + goal, 2)), context
    # The runs between them end in every way a run can end but the rare tie, and skip bets often.
    assert {"Won", "Lost", "Table Limit"} <= outcomes
    assert passes_without_bets > RUNS_PER_PLACEMENT
