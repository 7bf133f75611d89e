"""PNG charts of the `brevant` command, drawn without a display (matplotlib's Agg canvas, no pyplot)."""
from __future__ import annotations

from pathlib import Path

from brevant.host import use_virtual_host


def save_run_chart(path: Path, spins, balances, initial_balance, *, goal=None, max_loss=None, title="Brevant",
                   currency=None) -> Path:
    """The run's balance per recorded point, as the live window draws it, saved as PNG."""
    use_virtual_host()
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure
    from roulette import chart

    figure = Figure(figsize=(8, 5), dpi=100, layout="constrained")
    FigureCanvasAgg(figure)
    axes = figure.add_subplot()
    line = chart.prepare(axes, title, initial_balance, goal=goal, max_loss=max_loss, currency=currency)
    chart.show(axes, line, spins, balances)
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    figure.savefig(path, format="png")
    return path
