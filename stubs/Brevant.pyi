# Type stubs of the Brevant module, for editors and type checkers; the module's own functions carry no
# signatures or docstrings. Amounts are ints or floats as the host passes them (other numbers the runtime
# accepts, such as Decimal, work through the same operators).
from typing import Any, Literal, Protocol, SupportsIndex, TypeAlias

_Amount: TypeAlias = int | float

class _Settings(Protocol):
    def get(self, key: str, /) -> Any: ...

def fibo(n: SupportsIndex, /) -> int:
    """The corner multiplier at betting level `n`: 1, 2, 3, 5, 8, ... (1 for any level of 1 or less)."""

def read_data_from_file(file_path: str, /) -> Any:
    """The parsed JSON of the settings file at `file_path`, or None when the file is empty (zero bytes)."""

def process_data(data: _Settings, /) -> Any:
    """The "wait" member of the parsed settings (None when missing), unconverted."""

def scan_n_numbers(
    casino: str,
    table: Any,
    currency: Any,
    balance: _Amount,
    initial_balance: _Amount,
    version: Any,
    scan_times: int,
    categories: list[int],
    just_start: int,
) -> None:
    """Waits at the table until `scan_times` results in a row have missed `categories`; at casinos other
    than "Stake_us" it places the smallest chip on black and takes it back once per spin while it waits."""

def Brevant_Strategy(
    casino: str,
    table: Any,
    currency: Any,
    base_unit: _Amount,
    initial_balance: _Amount,
    goal: _Amount,
    max_loss: _Amount,
    number: int,
    to_addr: str,
    version: Any,
    liveStats: object,
) -> None:
    """Plays one live run at the host's table: bets until the goal is reached, the next stake would cross
    the loss floor or outgrows the table limit; then stores the records, mails the result and, with
    `liveStats`, runs the live statistics window until it is closed. `number` 0 takes the scan length
    from the host's settings file."""

def Brevant_Simulator(base_unit: _Amount, initial_balance: _Amount, goal: _Amount, max_loss: _Amount) -> Literal["yes", "no"]:
    """One run against random spins of the shared generator: "yes" when it reached the goal."""

def Brevant_Percentage(
    base_unit: _Amount, initial_balance: _Amount, goal: _Amount, max_loss: _Amount, username: object, quiet: object
) -> float:
    """The percentage (0.0 to 100.0, to 2 decimals) of 1000 simulated runs that reach the goal; prints a
    "Please wait ..." line unless `quiet` is true."""

def Brevant_Optimal_Base_Unit(
    casino: str, table: Any, currency: Any, initial_balance: _Amount, goal: _Amount, max_loss: _Amount, username: object
) -> tuple[Any, float]:
    """(chip, percentage): the table's chip value with the best estimated percentage, among those no larger
    than the goal, the balance and the loss limit (the first listed wins a tie)."""
