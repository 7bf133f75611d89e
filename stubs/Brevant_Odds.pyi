# Type stubs of the Brevant_Odds module: the exact goal probability of a run, the run's statistics, the odds of
# a run at a table, native Monte Carlo estimates and the best base unit among chip values.
from collections.abc import Mapping
from typing import Callable, Final, Literal, Sequence, TypeAlias

_Amount: TypeAlias = int | float

_Outcome: TypeAlias = Literal["Won", "Lost", "Table Limit", "Tied"]

DEFAULT_MEMORY_LIMIT: Final[int]

class ChainTooLarge(MemoryError):
    states: int
    bytes: int
    limit: int

class Solution:
    @property
    def base_unit(self) -> _Amount: ...
    @property
    def initial_balance(self) -> _Amount: ...
    @property
    def goal(self) -> _Amount: ...
    @property
    def max_loss(self) -> _Amount: ...
    @property
    def percentage(self) -> float: ...
    @property
    def goal_probability(self) -> float: ...
    @property
    def below_start_probability(self) -> float: ...
    @property
    def expected_spins(self) -> float: ...
    @property
    def expected_final_balance(self) -> float: ...
    @property
    def expected_loss(self) -> float: ...
    @property
    def distribution(self) -> tuple[tuple[float, float], ...]: ...
    @property
    def highest_level(self) -> int: ...
    @property
    def states(self) -> int: ...
    @property
    def states_reached(self) -> int: ...

class Estimate:
    @property
    def percentage(self) -> float: ...
    @property
    def low(self) -> float: ...
    @property
    def high(self) -> float: ...
    @property
    def standard_error(self) -> float: ...
    @property
    def successes(self) -> int: ...
    @property
    def runs(self) -> int: ...
    @property
    def seed(self) -> int: ...
    @property
    def threads(self) -> int: ...

class Outcomes(Mapping[_Outcome, object]):
    """The four outcomes in the order the driver decides them, each with a figure (read-only, hashable)."""

    def __init__(self, figures: Sequence[object]) -> None: ...
    def __getitem__(self, outcome: _Outcome) -> object: ...
    def __iter__(self): ...
    def __len__(self) -> int: ...

class TableOdds:
    @property
    def base_unit(self) -> _Amount: ...
    @property
    def initial_balance(self) -> _Amount: ...
    @property
    def goal(self) -> _Amount: ...
    @property
    def max_loss(self) -> _Amount: ...
    @property
    def table_limit(self) -> _Amount | None: ...
    @property
    def scan_length(self) -> int: ...
    @property
    def casino(self) -> object: ...
    @property
    def outcomes(self) -> Outcomes: ...
    @property
    def expected_spins(self) -> float: ...
    @property
    def expected_table_spins(self) -> float: ...
    @property
    def expected_final_balance(self) -> float: ...
    @property
    def expected_loss(self) -> float: ...
    @property
    def distribution(self) -> tuple[tuple[float, float, _Outcome], ...]: ...
    @property
    def states(self) -> int: ...
    @property
    def states_reached(self) -> int: ...

class TableEstimate:
    @property
    def table_limit(self) -> _Amount | None: ...
    @property
    def scan_length(self) -> int: ...
    @property
    def casino(self) -> object: ...
    @property
    def outcomes(self) -> Outcomes: ...
    @property
    def intervals(self) -> Outcomes: ...
    @property
    def standard_errors(self) -> Outcomes: ...
    @property
    def expected_spins(self) -> float: ...
    @property
    def spins_standard_error(self) -> float: ...
    @property
    def expected_table_spins(self) -> float: ...
    @property
    def table_spins_standard_error(self) -> float: ...
    @property
    def runs(self) -> int: ...
    @property
    def seed(self) -> int: ...
    @property
    def threads(self) -> int: ...

class BestBaseUnit:
    @property
    def base_unit(self) -> _Amount: ...
    @property
    def percentage(self) -> float: ...
    @property
    def figures(self) -> tuple[tuple[_Amount, float], ...]: ...

def exact_goal_probability(
    base_unit: _Amount, initial_balance: _Amount, goal: _Amount, max_loss: _Amount, *, memory_limit: int = ...
) -> float:
    """The exact probability, in percent, that one Brevant_Simulator run reaches the goal."""

def chain_size(
    base_unit: _Amount, initial_balance: _Amount, goal: _Amount, max_loss: _Amount, *, table_limit: _Amount | None = None
) -> tuple[int, int]:
    """(states, bytes) the exact chain of these inputs would take (at a table with that limit), without solving it."""

def solve_time(
    base_unit: _Amount, initial_balance: _Amount, goal: _Amount, max_loss: _Amount, *, table_limit: _Amount | None = None
) -> float:
    """The seconds solve() (table_odds() at that limit) is predicted to take for these amounts, without solving."""

def solve(
    base_unit: _Amount,
    initial_balance: _Amount,
    goal: _Amount,
    max_loss: _Amount,
    *,
    memory_limit: int = ...,
    progress: Callable[[int, int, float], object] | None = None,
) -> Solution:
    """The exact chain of a run solved: goal probability, final-balance distribution and run statistics."""

def table_odds(
    base_unit: _Amount,
    initial_balance: _Amount,
    goal: _Amount,
    max_loss: _Amount,
    table_limit: _Amount | None,
    *,
    scan_length: int = 0,
    casino: object = None,
    memory_limit: int = ...,
    progress: Callable[[int, int, float], object] | None = None,
) -> TableOdds:
    """The exact odds of one Brevant_Strategy run at a table that settles every pass: the four outcomes, the spins
    bet and of the table, the expected final balance and the final balances with their outcomes."""

def estimate(
    base_unit: _Amount,
    initial_balance: _Amount,
    goal: _Amount,
    max_loss: _Amount,
    runs: int = 1_000_000,
    seed: int | None = None,
    threads: int | None = None,
) -> Estimate:
    """A native Monte Carlo estimate over `runs` runs (a fresh seed when None, all cores when `threads` is None)."""

def table_estimate(
    base_unit: _Amount,
    initial_balance: _Amount,
    goal: _Amount,
    max_loss: _Amount,
    table_limit: _Amount | None,
    *,
    scan_length: int = 0,
    casino: object = None,
    runs: int = 1_000_000,
    seed: int | None = None,
    threads: int | None = None,
) -> TableEstimate:
    """A native Monte Carlo estimate of table_odds(), each outcome with its 95 % Wilson interval."""

def wilson_interval(successes: int, runs: int) -> tuple[float, float]:
    """(low, high): the 95 % Wilson score interval of `successes` out of `runs`, in percent."""

def best_base_unit(
    chips: Sequence[_Amount],
    initial_balance: _Amount,
    goal: _Amount,
    max_loss: _Amount,
    *,
    memory_limit: int = ...,
    table_limit: _Amount | None = None,
) -> BestBaseUnit:
    """The chip with the best exact goal probability among the eligible ones (the first listed wins a tie); with a
    table_limit, the best "Won" of table_odds() at that limit."""
