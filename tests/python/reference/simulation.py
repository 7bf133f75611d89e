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


# A run whose spins up to level 9 neither stake nor win a cent only gets past them through nine misses in a row,
# once in 1096 tries: such a base unit is refused.
TOO_SMALL = ("base_unit {!r} is too small: up to level 9 no spin stakes or wins a cent, and a run gets past level 9 "
             "only through 9 misses in a row (a chance of 1 in 1096), so it would not end in practice")


def moves_the_balance_below_level_10(base_unit):
    """Whether at some level from 1 to 9 the stake, a street hit's credit or a corner hit's credit rounds to a cent."""
    for level in range(1, 10):
        stake = round((4 * level) * base_unit + (2 * fibo(level)) * base_unit, 2)
        street = round((12 * level) * base_unit, 2)
        corner = round((9 * fibo(level)) * base_unit, 2)
        if stake != 0 or street != 0 or corner != 0:
            return True
    return False


def Brevant_Simulator(base_unit, initial_balance, goal, max_loss, rng=_random_module):
    """One run against spins drawn by `rng.randint(0, 36)`; returns "yes" or "no"."""
    initial_balance = round(initial_balance, 2)
    balance = initial_balance
    last_balance = initial_balance
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)

    bet_amount = round(6 * base_unit, 2)
    if not base_unit > 0:
        raise ValueError(f"base_unit must be positive, got {base_unit!r}")
    if bet_amount == 0 and not moves_the_balance_below_level_10(base_unit):
        raise ValueError(TOO_SMALL.format(base_unit))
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
