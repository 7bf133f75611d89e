# Type stubs of the Brevant_Odds module: the exact goal probability of a run, the run's statistics, a native
# Monte Carlo estimate and the best base unit among chip values.
from typing import Callable, Final, Sequence, TypeAlias

_Amount: TypeAlias = int | float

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

def chain_size(base_unit: _Amount, initial_balance: _Amount, goal: _Amount, max_loss: _Amount) -> tuple[int, int]:
    """(states, bytes) the exact chain of these inputs would take, without solving it."""

def solve_time(base_unit: _Amount, initial_balance: _Amount, goal: _Amount, max_loss: _Amount) -> float:
    """The seconds solve() is predicted to take for these amounts, without solving."""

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

def wilson_interval(successes: int, runs: int) -> tuple[float, float]:
    """(low, high): the 95 % Wilson score interval of `successes` out of `runs`, in percent."""

def best_base_unit(
    chips: Sequence[_Amount], initial_balance: _Amount, goal: _Amount, max_loss: _Amount, *, memory_limit: int = ...
) -> BestBaseUnit:
    """The chip with the best exact goal probability among the eligible ones (the first listed wins a tie)."""
