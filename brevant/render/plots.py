"""The PNG charts of the `brevant` command: a live run's balance (as the live window draws it), the sweep's
heatmap and line plots, the inverse search's answers and one run's final-balance distribution. Each is drawn on
a matplotlib Figure with the Agg canvas, so no display is needed and no global pyplot state is touched, and
handed back for the command to write (`png`): drawing never touches a file."""
from __future__ import annotations

import itertools
import math

from brevant.engine.grid import LABELS, TABLE_AXIS, axes_of
from brevant.lines import goal_line, loss_floor

MAX_PANELS = 12
MAX_ANNOTATED_CELLS = 150
PANEL_SIZE = (5.2, 4.2)
DPI = 100


class PlotChoice:
    """Which axes a sweep's plots put where: `x` across, `y` down the heatmap (or one line each in the line
    plot), one panel per combination of the other axes that vary."""

    def __init__(self, axes: dict, chosen: tuple[str, str] | None = None):
        self.names = axes_of(axes)
        # At a table the figure is the share of runs that end "Won".
        self.figure = "won at the table" if TABLE_AXIS in self.names else "goal probability"
        varying = [name for name in self.names if len(axes[name]) > 1]
        if chosen:
            self.x, self.y = chosen
        else:
            # The axes with the most values go across and down; the loss limit first among equals.
            ranked = sorted(varying, key=lambda name: (-len(axes[name]), (TABLE_AXIS, "max_loss", "goal",
                                                                          "initial_balance", "base_unit").index(name)))
            self.x = ranked[0] if ranked else None
            self.y = ranked[1] if len(ranked) > 1 else None
        self.panels_by = [name for name in varying if name not in (self.x, self.y)]
        combos = list(itertools.product(*(axes[name] for name in self.panels_by)))
        self.all_panels = len(combos)
        self.panels = combos[:MAX_PANELS]
        self.axes = axes

    def panel_title(self, combo) -> str:
        return ", ".join(f"{LABELS[name]} {value}" for name, value in zip(self.panels_by, combo)) or None

    def fixed_text(self) -> str:
        fixed = [f"{LABELS[name]} {self.axes[name][0]}" for name in self.names if len(self.axes[name]) == 1]
        return ", ".join(fixed)


def png(figure):
    """What writes `figure` as PNG into an open binary file (for brevant.outputs)."""
    return lambda file: figure.savefig(file, format="png")


def _figure(panels: int, width: float = PANEL_SIZE[0]):
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    columns = min(3, panels)
    rows = math.ceil(panels / columns)
    figure = Figure(figsize=(width * columns, PANEL_SIZE[1] * rows + 0.6), dpi=DPI, layout="constrained")
    FigureCanvasAgg(figure)
    return figure, figure.subplots(rows, columns, squeeze=False).ravel()


def run_chart(spins, balances, initial_balance, *, goal=None, max_loss=None, title="Brevant", currency=None):
    """A live run's balance per recorded point, with the start, goal and loss-floor lines."""
    from brevant.host import use_virtual_host

    use_virtual_host()
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure
    from roulette import chart

    figure = Figure(figsize=(8, 5), dpi=100, layout="constrained")
    FigureCanvasAgg(figure)
    axes = figure.add_subplot()
    line = chart.prepare(axes, title, initial_balance, goal=goal, max_loss=max_loss, currency=currency)
    chart.show(axes, line, spins, balances)
    return figure


def _select(rows, choice: PlotChoice, combo):
    wanted = dict(zip(choice.panels_by, combo))
    return [row for row in rows
            if all(row.point[choice.names.index(name)] == value for name, value in wanted.items())]


def _suptitle(figure, title: str, choice: PlotChoice) -> None:
    parts = [title]
    fixed = choice.fixed_text()
    if fixed:
        parts.append(fixed)
    if choice.all_panels > len(choice.panels):
        parts.append(f"first {len(choice.panels)} of {choice.all_panels} panels")
    figure.suptitle(" · ".join(parts))


def heatmap(rows, choice: PlotChoice):
    """Goal probability over two axes, one panel per combination of the others. Cells from an estimate
    carry a "~"; points not played (loss limit above the balance) stay grey. None when fewer than two
    axes vary."""
    if choice.y is None:
        return None
    import numpy

    xs, ys = choice.axes[choice.x], choice.axes[choice.y]
    xi, yi = choice.names.index(choice.x), choice.names.index(choice.y)
    figure, panels = _figure(len(choice.panels))
    image = None
    for axes, combo in zip(panels, choice.panels):
        grid = numpy.full((len(ys), len(xs)), numpy.nan)
        marks = {}
        for row in _select(rows, choice, combo):
            r, c = ys.index(row.point[yi]), xs.index(row.point[xi])
            grid[r, c] = row.percentage
            marks[r, c] = ("" if row.exact else "~") + f"{row.percentage:.1f}"
        colours = numpy.ma.masked_invalid(grid)
        image = axes.imshow(colours, origin="lower", aspect="auto", vmin=0, vmax=100, cmap="viridis")
        axes.set_facecolor("#d0d0d0")
        if len(xs) * len(ys) <= MAX_ANNOTATED_CELLS:
            for (r, c), text in marks.items():
                axes.text(c, r, text, ha="center", va="center", fontsize=7,
                          color="white" if grid[r, c] < 60 else "black")
        axes.set_xticks(range(len(xs)), [str(x) for x in xs], rotation=45 if len(xs) > 8 else 0)
        axes.set_yticks(range(len(ys)), [str(y) for y in ys])
        axes.set_xlabel(LABELS[choice.x])
        axes.set_ylabel(LABELS[choice.y])
        axes.set_title(choice.panel_title(combo) or "")
    for axes in panels[len(choice.panels):]:
        axes.set_visible(False)
    figure.colorbar(image, ax=panels[: len(choice.panels)].tolist(), label=f"{choice.figure} (%)")
    _suptitle(figure, choice.figure.capitalize() + ("" if all(row.exact for row in rows) else " (~ estimated)"),
              choice)
    return figure


def lines(rows, choice: PlotChoice):
    """Goal probability along the x axis, one line per value of the y axis; estimated points drawn with
    their 95 % interval. None when no axis varies."""
    if choice.x is None:
        return None
    xi = choice.names.index(choice.x)
    yi = choice.names.index(choice.y) if choice.y else None
    figure, panels = _figure(len(choice.panels))
    for axes, combo in zip(panels, choice.panels):
        selected = _select(rows, choice, combo)
        for value in (choice.axes[choice.y] if choice.y else [None]):
            series = sorted((row for row in selected if yi is None or row.point[yi] == value),
                            key=lambda row: row.point[xi])
            if not series:
                continue
            label = f"{LABELS[choice.y]} {value}" if choice.y else None
            drawn = axes.plot([row.point[xi] for row in series], [row.percentage for row in series],
                              marker="o", markersize=3, label=label)
            guessed = [row for row in series if not row.exact]
            if guessed:
                axes.errorbar([row.point[xi] for row in guessed], [row.percentage for row in guessed],
                              yerr=[[row.percentage - row.low for row in guessed],
                                    [row.high - row.percentage for row in guessed]],
                              fmt="x", color=drawn[0].get_color(), capsize=3)
        axes.set_xlabel(LABELS[choice.x])
        axes.set_ylabel(f"{choice.figure} (%)")
        axes.set_ylim(0, 100)
        axes.grid(alpha=0.3)
        axes.set_title(choice.panel_title(combo) or "")
        if choice.y:
            axes.legend(fontsize=7)
    for axes in panels[len(choice.panels):]:
        axes.set_visible(False)
    _suptitle(figure, choice.figure.capitalize() + ("" if all(row.exact for row in rows)
                                                   else " (x: estimated, with its 95 % interval)"), choice)
    return figure


def distribution(solution):
    """One run's final balances and their probabilities, with the start, the goal and the loss floor."""
    figure, (axes,) = _figure(1, width=7.5)
    start = round(solution.initial_balance, 2)
    goal = goal_line(solution.initial_balance, solution.goal)
    floor = loss_floor(solution.initial_balance, solution.max_loss)
    balances = [balance for balance, _ in solution.distribution]
    chances = [chance * 100 for _, chance in solution.distribution]
    colours = ["tab:green" if balance >= goal else "tab:red" for balance in balances]
    # Stems, not bars: the balances are cents apart in places and hundreds apart in others.
    axes.vlines(balances, 0, chances, colors=colours, linewidth=2)
    axes.scatter(balances, chances, c=colours, s=8, zorder=3)
    axes.set_ylim(bottom=0)
    for x, text, style in ((floor, "loss floor", ":"), (start, "start", "--"), (goal, "goal", "-")):
        axes.axvline(x, color="black", linestyle=style, linewidth=1, label=f"{text} {x:g}")
    axes.set_xlabel("final balance")
    axes.set_ylabel("probability (%)")
    axes.set_title(f"Final balance of one run: base unit {solution.base_unit}, balance {solution.initial_balance}, "
                   f"goal {solution.goal}, loss limit {solution.max_loss}\n"
                   f"goal reached {solution.percentage:.4f} %, expected final balance "
                   f"{solution.expected_final_balance:.2f}", fontsize=9)
    axes.legend(fontsize=8)
    axes.grid(alpha=0.3, axis="y")
    return figure


def inverse(results, label: str, target: float):
    """The smallest amount reaching the target against the goal, one line per base unit (and balance).
    Combinations that never reach it are left out. None when none does."""
    reached = [result for result in results if result.answer is not None]
    if not reached:
        return None
    figure, (axes,) = _figure(1, width=7.5)
    lines_by = {}
    for result in reached:
        spec = result.spec
        name = f"base unit {spec.base_unit}" + (f", balance {spec.initial_balance}"
                                                if spec.initial_balance is not None else "")
        lines_by.setdefault(name, []).append((spec.goal, result.answer))
    for name, series in lines_by.items():
        series.sort()
        axes.plot([goal for goal, _ in series], [answer for _, answer in series], marker="o", label=name)
    axes.set_xlabel("goal")
    axes.set_ylabel(f"smallest {label}")
    axes.set_title(f"Smallest {label} whose exact goal probability reaches {target:g} %")
    axes.grid(alpha=0.3)
    axes.legend(fontsize=8)
    return figure
