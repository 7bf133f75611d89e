"""The Brevant stake progression, run simulator and goal probability, written out step by step in plain Python.

Tests and the benchmark hold the extension module against this file, so it stays deliberately literal: every
sum, rounding and comparison in the order the betting scheme gives them, on whatever objects the caller passes.
Amounts are compared on cents: a sum of amounts is rounded to cents before it is compared.
"""

import random as _random_module


def fibo(n):
    a = 1
    b = 2
    for _ in range(n - 1):
        a, b = b, a + b
    return a


def Brevant_Simulator(base_unit, initial_balance, goal, max_loss, rng=_random_module):
    """One run against spins drawn by `rng.randint(0, 36)`; returns "yes" or "no"."""
    initial_balance = round(initial_balance, 2)
    balance = initial_balance
    last_balance = initial_balance
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)

    bet_amount = round(6 * base_unit, 2)
    # A zero stake never moves the balance, so such a run would never end.
    if not base_unit > 0:
        raise ValueError(f"base_unit must be positive, got {base_unit!r}")
    if bet_amount == 0:
        raise ValueError(f"base_unit {base_unit!r} is too small: the first stake round(6 * base_unit, 2) rounds to zero")
    level = 1

    winning_streets = [7, 8, 9, 16, 17, 18, 19, 20, 21, 28, 29, 30]
    winning_corners = [11, 12, 14, 15, 23, 24, 26, 27]
    winning_numbers = winning_streets + winning_corners

    while balance >= round((initial_balance - max_loss) + bet_amount, 2) and balance < round(initial_balance + goal, 2):
        balance = round(balance - bet_amount, 2)
        number = rng.randint(0, 36)
        if number in winning_numbers:
            if number in winning_streets:
                balance = balance + (12 * level) * base_unit
            else:
                balance = balance + (9 * fibo(level)) * base_unit
            balance = round(balance, 2)
            if balance >= last_balance:
                level = 1
                last_balance = balance
            else:
                if level > 1:
                    level = level - 1
                corner_credit = round((9 * fibo(level)) * base_unit, 2)
                # bet_amount is still the stake of the spin just played here.
                if round((balance - bet_amount) + corner_credit, 2) > last_balance and level >= 5:
                    level = level - 1
        else:
            level = level + 1
        bet_amount = round((4 * level) * base_unit + (2 * fibo(level)) * base_unit, 2)

    if balance >= round(initial_balance + goal, 2):
        return "yes"
    return "no"


def Brevant_Percentage(base_unit, initial_balance, goal, max_loss, username, quiet, rng=_random_module):
    """Share of 1000 runs that reach the goal, in percent, rounded to cents."""
    if not quiet:
        print("Please wait while calculating the probability ...")
    result = 0
    repetition = 1000
    for _ in range(repetition):
        if Brevant_Simulator(base_unit, initial_balance, goal, max_loss, rng) == "yes":
            result = result + 1
    return round(result * 100 / repetition, 2)
