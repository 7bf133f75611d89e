"""What the command draws and prints, checked on the drawings themselves: every title inside its chart, the
heatmap left out (and said so) where only one axis varies, a spin without a bet in the balance column of the
others, the live panel after the run."""
from decimal import Decimal

import pytest

import Brevant_Odds
from brevant.engine.inverse import SearchResult, SearchSpec
from brevant.render import plots


def inside(figure, text) -> bool:
    figure.canvas.draw()
    box, frame = text.get_window_extent(), figure.bbox
    return frame.x0 <= box.x0 and box.x1 <= frame.x1 and frame.y0 <= box.y0 and box.y1 <= frame.y1


def test_the_inverse_plots_title_is_whole():
    results = [SearchResult(SearchSpec("max-loss", unit, goal, 500, 70.0), cents, 70.1, 69.9, 50000, "balance")
               for unit, goal, cents in ((1, 50, 20300), (1, 100, 41800), (5, 50, 26500))]
    figure = plots.inverse(results, "loss limit", 70.0)
    (axes,) = figure.axes
    assert inside(figure, axes.title)


def test_the_distributions_title_is_whole():
    figure = plots.distribution(Brevant_Odds.solve(0.5, 1000.25, 100.5, 500.75))
    (axes,) = figure.axes
    assert inside(figure, axes.title)


def test_one_varying_axis_draws_lines_and_no_heatmap():
    choice = plots.PlotChoice({"base_unit": (1,), "initial_balance": (100,), "goal": (5,), "max_loss": (20, 50)})
    assert (choice.x, choice.y) == ("max_loss", None)
    from brevant.engine.stages import GridRow

    rows = [GridRow((1, 100, 5, loss), "exact", 50.0, None, None) for loss in (20, 50)]
    assert plots.heatmap(rows, choice) is None and plots.lines(rows, choice) is not None


def test_a_spin_without_a_bet_keeps_the_balance_column():
    from brevant.live.display import spin_line
    from brevant.live.watch import SpinView

    views = [SpinView(1, 4, Decimal(0), Decimal(0), Decimal("1000.00"), None, None),
             SpinView(2, 28, Decimal("12.00"), Decimal("24.00"), Decimal("1012.00"), 2, "street"),
             SpinView(3, 1, Decimal("6.00"), Decimal(0), Decimal("1006.00"), 1, None)]
    lines = [spin_line(view).plain for view in views]
    assert len({line.index("balance") for line in lines}) == 1, lines


@pytest.mark.parametrize("stored, shown", [(False, "betting open: closes in"), (True, "the run has ended")])
@pytest.mark.parametrize("casino", ["c", "[/bold]"])
def test_the_live_panel_after_the_run(stored, shown, casino):
    from rich.console import Console

    from brevant.live.display import LivePanel
    from brevant.live.watch import RunWatch

    class Clock:
        def time(self):
            return 100.0

    settings = type("Settings", (), dict(balance=1000, goal=100, max_loss=500, casino=casino, table="t",
                                         wall_clock=True))()
    watch = RunWatch("c", "t", Decimal(1), betting_open=True, closes_at=107.0)
    if stored:
        watch.record = ("17/12/2026", "c", "Brevant", 1, 1000, 100, 1100, "Won", "00:10:00")
    console = Console(width=100, record=True)
    console.print(LivePanel(watch, settings, Clock()))
    text = console.export_text()
    assert shown in text and f"Brevant at {casino} / t" in text  # a name in the title is shown as typed
