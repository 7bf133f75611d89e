"""The balance chart of a run, drawn on a matplotlib Axes: the one picture the live window shows and the
`brevant` command saves as PNG. Spin indexes on the x axis are whole numbers; the start balance, the goal and
the loss floor are horizontal lines when known."""
from __future__ import annotations

BALANCE_COLOUR = "tab:blue"
START_COLOUR = "grey"
GOAL_COLOUR = "tab:green"
FLOOR_COLOUR = "tab:red"

SPIN_AXIS_LABEL = "Spins settled by the strategy (a point at the start of each pass)"
BALANCE_AXIS_LABEL = "Balance"


def prepare(axes, title, initial_balance, *, goal=None, max_loss=None, currency=None):
    """Titles, labels, the fixed lines and their legend; returns the balance line to feed with `set_data`."""
    from matplotlib.ticker import MaxNLocator

    axes.set_title(title)
    axes.set_xlabel(SPIN_AXIS_LABEL)
    axes.set_ylabel(BALANCE_AXIS_LABEL if currency is None else f"{BALANCE_AXIS_LABEL} ({currency})")
    axes.xaxis.set_major_locator(MaxNLocator(integer=True))
    axes.grid(True, alpha=0.3)
    axes.axhline(initial_balance, color=START_COLOUR, linestyle="--", linewidth=1,
                 label=f"Start {_amount(initial_balance)}")
    if goal is not None:
        # Each amount in cents and their sum in cents again, as the strategy compares the balance with them.
        target = round(round(initial_balance, 2) + round(goal, 2), 2)
        axes.axhline(target, color=GOAL_COLOUR, linestyle="--", linewidth=1.6, label=f"Goal {_amount(target)}")
    if max_loss is not None:
        floor = round(round(initial_balance, 2) - round(max_loss, 2), 2)
        axes.axhline(floor, color=FLOOR_COLOUR, linestyle=":", linewidth=1.8, label=f"Loss floor {_amount(floor)}")
    (line,) = axes.plot([0], [initial_balance], color=BALANCE_COLOUR, linewidth=2, marker="o", markersize=3,
                        label="Balance")
    axes.legend(loc="best", fontsize="small")
    return line


def show(axes, line, spins, balances) -> None:
    """Puts the points on the line and fits the view to them and to the fixed lines."""
    line.set_data(list(spins), list(balances))
    axes.relim()
    axes.autoscale_view()


def _amount(value) -> str:
    return f"{round(value, 2):,.2f}"
