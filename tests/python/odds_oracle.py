"""Brute force for the exact odds: every spin sequence of a run, each with its chance.

A spin has three outcomes that matter to the strategy: a miss (17 of the 37 numbers), a street hit (12) and a
corner hit (8). The enumeration follows every sequence of outcomes step by step, written out plainly from the
betting rules, and plays each finished sequence again through the transcription in reference/simulation.py (one
representative number per outcome) to make sure both agree on the answer and the number of spins. Sequences whose
chance falls below `prune` are dropped; their mass is reported so that a caller can bound what was left out.
"""

from dataclasses import dataclass, field

from reference import simulation as reference

# A representative winning number of each outcome, and its chance.
OUTCOMES = ((0, 17 / 37), (7, 12 / 37), (11, 8 / 37))


@dataclass
class Enumeration:
    goal_probability: float = 0.0
    below_start_probability: float = 0.0
    expected_spins: float = 0.0
    expected_final_balance: float = 0.0
    distribution: dict = field(default_factory=dict)
    highest_level: int = 1
    sequences: int = 0
    pruned: float = 0.0
    playing_states: int = 0  # solve_densely: the states reached at which a spin is played


class _Script:
    def __init__(self, numbers):
        self.numbers = iter(numbers)

    def randint(self, a, b):
        return next(self.numbers)


def _spin(base_unit, state, number):
    """One spin from (balance, last_balance, bet_amount, level): the state after it."""
    balance, last_balance, bet_amount, level = state
    balance = round(balance - bet_amount, 2)
    if number != 0:
        if number == 7:
            balance = balance + (12 * level) * base_unit
        else:
            balance = balance + (9 * reference.fibo(level)) * base_unit
        balance = round(balance, 2)
        if balance >= last_balance:
            level = 1
            last_balance = balance
        else:
            if level > 1:
                level = level - 1
            corner_credit = round((9 * reference.fibo(level)) * base_unit, 2)
            if round((balance - bet_amount) + corner_credit, 2) > last_balance and level >= 5:
                level = level - 1
    else:
        level = level + 1
    bet_amount = round((4 * level) * base_unit + (2 * reference.fibo(level)) * base_unit, 2)
    return balance, last_balance, bet_amount, level


def enumerate_runs(base_unit, initial_balance, goal, max_loss, prune=1e-20, check_every=1):
    """The exact figures of a run with these amounts, by enumeration of its spin sequences."""
    start = round(initial_balance, 2)
    max_loss_c = round(max_loss, 2)
    goal_line = round(start + round(goal, 2), 2)
    out = Enumeration()
    first = (start, start, round(6 * base_unit, 2), 1)
    stack = [(first, 1.0, (), 1)]
    while stack:
        state, chance, numbers, highest = stack.pop()
        balance, _, bet_amount, level = state
        if balance >= round((start - max_loss_c) + bet_amount, 2) and balance < goal_line:
            for number, p in OUTCOMES:
                if chance * p < prune:
                    out.pruned += chance * p
                    continue
                after = _spin(base_unit, state, number)
                stack.append((after, chance * p, numbers + (number,), max(highest, after[3])))
            continue
        answer = "yes" if balance >= goal_line else "no"
        if out.sequences % check_every == 0:
            script = _Script(numbers)
            assert reference.Brevant_Simulator(base_unit, initial_balance, goal, max_loss, rng=script) == answer
            assert next(script.numbers, None) is None, "the transcription played fewer spins"
        out.sequences += 1
        out.goal_probability += chance if answer == "yes" else 0.0
        out.below_start_probability += chance if balance < start else 0.0
        out.expected_spins += chance * len(numbers)
        out.expected_final_balance += chance * balance
        out.distribution[balance] = out.distribution.get(balance, 0.0) + chance
        out.highest_level = max(out.highest_level, highest)
    return out


def dense_visits(start, successors, largest):
    """The states reached from `start` through `successors(state)` ((next state, chance) pairs, none for a final
    state), in the order found, and the expected visits v of each from the start, solving (I - Q^T) v = e_start
    densely."""
    import numpy as np

    index = {start: 0}
    order = [start]
    edges = []  # (from, to, chance)
    i = 0
    while i < len(order):
        for after, p in successors(order[i]):
            if after not in index:
                index[after] = len(order)
                order.append(after)
                assert len(order) <= largest, "too many states for a dense solve"
            edges.append((i, index[after], p))
        i += 1
    a = np.eye(len(order))
    for s, t, p in edges:
        a[t, s] -= p
    rhs = np.zeros(len(order))
    rhs[0] = 1.0
    return order, np.linalg.solve(a, rhs)


def solve_densely(base_unit, initial_balance, goal, max_loss, largest=2500):
    """The same figures from one dense linear solve over every state the run can reach.

    States are (balance, last_balance, bet_amount, level) as `_spin` makes them, found from the start by following
    all three outcomes; the expected visits v from the start solve (I - Q^T) v = e_start. No grouping, no grid:
    a check on the chain's decomposition for runs too long to enumerate."""
    start = round(initial_balance, 2)
    max_loss_c = round(max_loss, 2)
    goal_line = round(start + round(goal, 2), 2)

    def plays(state):
        balance, _, bet_amount, _ = state
        return balance >= round((start - max_loss_c) + bet_amount, 2) and balance < goal_line

    def successors(state):
        return [(_spin(base_unit, state, number), p) for number, p in OUTCOMES] if plays(state) else []

    order, visits = dense_visits((start, start, round(6 * base_unit, 2), 1), successors, largest)
    n = len(order)
    out = Enumeration()
    for k, state in enumerate(order):
        if plays(state):
            out.expected_spins += visits[k]
            out.playing_states += 1
            continue
        chance = visits[k]  # a final state is visited once, by the runs that end in it
        balance = state[0]
        out.goal_probability += chance if balance >= goal_line else 0.0
        out.below_start_probability += chance if balance < start else 0.0
        out.expected_final_balance += chance * balance
        out.distribution[balance] = out.distribution.get(balance, 0.0) + chance
    out.highest_level = max(state[3] for state in order)
    out.sequences = n
    return out


def grid_states(base_unit, initial_balance, goal, max_loss):
    """The states of the chain as its grid lays them out, counted one by one: for every group entry (a balance of
    the grid from the start up to, not including, the goal) every (balance, level) at or below the entry at which a
    spin at that level can be played. The grid's step is the largest number of cents that divides every stake and
    every credit of the levels a run can reach."""
    import math

    start = round(initial_balance, 2)
    target = round(start + round(goal, 2), 2)
    floor = start - round(max_loss, 2)

    def stake(level):
        return round((4 * level) * base_unit + (2 * reference.fibo(level)) * base_unit, 2)

    def playable(balance, level):
        return balance >= round(floor + stake(level), 2) and balance < target

    if not playable(start, 1):
        return 0
    levels = 1
    while round(floor + stake(levels + 1), 2) < target:
        levels += 1
    step = 0
    for level in range(1, levels + 2):
        for amount in (stake(level), (12 * level) * base_unit, (9 * reference.fibo(level)) * base_unit):
            step = math.gcd(step, round(amount * 100))
    origin = round(start * 100)

    def balance(row):
        return (origin + row * step) / 100

    entries = 0
    while balance(entries) < target:
        entries += 1
    lowest = 0
    while balance(lowest - 1) >= floor:
        lowest -= 1
    playable_below = 0  # over the rows from the lowest up to the entry: the (balance, level) pairs that play
    states = 0
    for row in range(lowest, entries):
        playable_below += sum(playable(balance(row), level) for level in range(1, levels + 1))
        if row >= 0:
            states += playable_below
    return states


# ----- the live driver's runs at a table that settles every pass -----------------------------------------------

OUTCOME_TEXTS = ("Won", "Lost", "Table Limit", "Tied")


@dataclass
class TableEnumeration:
    outcomes: dict = field(default_factory=lambda: dict.fromkeys(OUTCOME_TEXTS, 0.0))  # probabilities
    expected_spins: float = 0.0
    expected_table_spins: float = 0.0
    expected_final_balance: float = 0.0
    distribution: dict = field(default_factory=dict)  # (balance, outcome) -> probability
    sequences: int = 0
    pruned: float = 0.0


class _Table:
    """The driver's rules, written out from its description: set-up, the loop's three tests in their order, the
    settlement of a spin with the credit rounded before it is added, and the outcome's four tests in their order."""

    def __init__(self, base_unit, initial_balance, goal, max_loss, table_limit):
        self.base_unit = base_unit
        self.initial_balance = round(initial_balance, 2)
        self.max_loss = round(max_loss, 2)
        self.goal = round(goal, 2)
        self.table_limit = table_limit

    def first(self):
        return self.initial_balance, self.initial_balance, round(6 * self.base_unit, 2), 1

    def within_limit(self, bet_amount, parts):
        return self.table_limit is None or round(bet_amount / parts, 2) <= self.table_limit

    def plays(self, state):
        balance, _, bet_amount, _ = state
        if not balance >= round((self.initial_balance - self.max_loss) + bet_amount, 2):
            return False
        if not balance < round(self.initial_balance + self.goal, 2):
            return False
        return self.within_limit(bet_amount, 6)

    def outcome(self, state):
        balance, _, bet_amount, _ = state
        if balance >= round(self.initial_balance + self.goal, 2):
            return "Won"
        if balance < round((self.initial_balance - self.max_loss) + bet_amount, 2) and balance != self.initial_balance:
            return "Lost"
        if self.table_limit is not None and round(bet_amount / 2, 2) > self.table_limit:
            return "Table Limit"
        return "Tied"

    def spin(self, state, number):
        balance, last_balance, bet_amount, level = state
        u = self.base_unit
        balance = round(balance - round(bet_amount, 2), 2)
        if number != 0:
            if number == 7:
                balance = balance + round((12 * level) * u, 2)
            else:
                balance = balance + round((9 * reference.fibo(level)) * u, 2)
            balance = round(balance, 2)
            if balance >= round(last_balance, 2):
                level = 1
                last_balance = round(balance, 2)
            else:
                level = level - (level > 1)
                if (round((balance - bet_amount) + round((9 * reference.fibo(level)) * u, 2), 2) > last_balance
                        and level >= 5):
                    level = level - 1
        else:
            level = level + 1
        bet_amount = round((4 * level) * u + (2 * reference.fibo(level)) * u, 2)
        return balance, last_balance, bet_amount, level


def enumerate_table_runs(base_unit, initial_balance, goal, max_loss, table_limit, prune=1e-20):
    """The figures of a run at a table by enumeration of its spin sequences (no scan: the spins bet are the
    spins of the table)."""
    table = _Table(base_unit, initial_balance, goal, max_loss, table_limit)
    out = TableEnumeration()
    stack = [(table.first(), 1.0, 0)]
    while stack:
        state, chance, spins = stack.pop()
        if table.plays(state):
            for number, p in OUTCOMES:
                if chance * p < prune:
                    out.pruned += chance * p
                    continue
                stack.append((table.spin(state, number), chance * p, spins + 1))
            continue
        outcome = table.outcome(state)
        out.sequences += 1
        out.outcomes[outcome] += chance
        out.expected_spins += chance * spins
        out.expected_table_spins += chance * spins
        out.expected_final_balance += chance * state[0]
        key = (state[0], outcome)
        out.distribution[key] = out.distribution.get(key, 0.0) + chance
    return out


MISS_CHANCE = 17 / 37


def solve_table_densely(base_unit, initial_balance, goal, max_loss, table_limit, scan_length=0, casino=None,
                        largest=3000):
    """The same figures, and the spins of the table with the scan's waits, from one dense solve.

    Every step of the chain is one thing the driver sees happen: a spin it bets on, a spin it waits through
    while its scan counts results outside the strategy's numbers, or a past result the first scan reads from the
    table's history (no spin of the table). States: ("bet", run state) when the scan is satisfied as betting
    opens, ("wait", run state, streak) while it counts, ("history", run state, position) while the first pass
    reads the board, ("end", run state) once the loop has stopped. The scan follows the driver's scan: at every
    casino but "Stake_us" the first pass reads positions 1 to the scan length of the history and a later pass
    counts the result of the spin just bet; at "Stake_us" the first pass reads position 1 and a later pass only
    results that come out after it began."""
    table = _Table(base_unit, initial_balance, goal, max_loss, table_limit)
    n = scan_length
    stake_us = casino == "Stake_us"

    def scanned(run, streak):
        """Where the scan stands with a streak of `streak` misses: satisfied, or waiting for the next spin."""
        return ("bet", run) if n <= 0 or streak == n else ("wait", run, streak)

    def after_pass(run, missed):
        """The next pass after a spin bet (missed or hit) or the end of the loop."""
        if not table.plays(run):
            return ("end", run)
        return scanned(run, 1 if missed and not stake_us else 0)

    first = table.first()
    start = ("end", first) if not table.plays(first) else ("bet", first) if n <= 0 else ("history", first, 0)

    def successors(node):
        """(next node, chance, spins of the table, spins bet) of every step from `node`."""
        kind = node[0]
        if kind == "bet":
            run = node[1]
            return [(after_pass(table.spin(run, number), number == 0), p, 1, 1) for number, p in OUTCOMES]
        if kind == "wait":
            run, streak = node[1], node[2]
            return [(scanned(run, streak + 1), MISS_CHANCE, 1, 0), (scanned(run, 0), 1 - MISS_CHANCE, 1, 0)]
        if kind == "history":
            run, read = node[1], node[2]
            # A winning result at position read + 1 stops the reading with `read` misses; a miss extends it, up
            # to the scan length (at "Stake_us": position 1 only).
            last = read + 1 == n or stake_us
            miss = scanned(run, read + 1) if last else ("history", run, read + 1)
            return [(miss, MISS_CHANCE, 0, 0), (scanned(run, 0 if stake_us else read), 1 - MISS_CHANCE, 0, 0)]
        return []

    def step_weights(node):
        """(table spins, spins bet) of the step taken from `node`: every way out of it is the same kind of step."""
        steps = successors(node)
        return (steps[0][2], steps[0][3]) if steps else (0, 0)

    order, visits = dense_visits(start, lambda node: [(after, p) for after, p, _, _ in successors(node)], largest)
    size = len(order)
    out = TableEnumeration()
    for k, node in enumerate(order):
        table_spins, spins = step_weights(node)
        out.expected_table_spins += visits[k] * table_spins
        out.expected_spins += visits[k] * spins
        if node[0] != "end":
            continue
        run = node[1]
        outcome = table.outcome(run)
        out.outcomes[outcome] += visits[k]
        out.expected_final_balance += visits[k] * run[0]
        key = (run[0], outcome)
        out.distribution[key] = out.distribution.get(key, 0.0) + visits[k]
    out.sequences = size
    return out
