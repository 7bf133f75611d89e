"""`brevant live --plot`: the run's chart saved as PNG without a display, with the balance line, the start,
goal and loss-floor lines and a legend."""
import numpy
import pytest

from support.cli import run_brevant

# matplotlib's colours of the chart's lines (roulette.chart)
BLUE, GREEN, RED, GREY = (31, 119, 180), (44, 160, 44), (214, 39, 40), (128, 128, 128)


def colour_pixels(image, colour, tolerance=30):
    region = numpy.asarray(image.convert("RGB"), dtype=int)
    return int((abs(region - colour) <= tolerance).all(axis=-1).sum())


def assert_run_chart(path, *, floor):
    from PIL import Image

    image = Image.open(path)
    assert image.format == "PNG" and image.size == (800, 500)
    assert colour_pixels(image, BLUE) > 500  # the balance line
    assert colour_pixels(image, GREEN) > 100  # the goal line, in the plot and in the legend
    assert (colour_pixels(image, RED) > 100) == floor
    return image


def test_plot_saves_the_chart_without_a_display(tmp_path):
    result = run_brevant(tmp_path, "live", "--seed", "7", "--data-dir", tmp_path / "data", "--plot",
                         "charts/run.png")
    assert result.status == 0, result.err
    assert "Chart of the run saved to charts/run.png" in result.out
    assert_run_chart(tmp_path / "charts" / "run.png", floor=True)


def test_the_chart_shows_whole_spins_and_says_which_spins_it_counts(tmp_path):
    from brevant.host import use_virtual_host

    use_virtual_host()
    from matplotlib.figure import Figure
    from roulette import chart

    figure = Figure()
    axes = figure.add_subplot()
    line = chart.prepare(axes, "Brevant", 100, goal=10, max_loss=50)
    chart.show(axes, line, [0, 1, 2, 3], [100, 94, 82, 100])
    figure.canvas.draw()
    ticks = [tick for tick in axes.get_xticks() if axes.get_xlim()[0] <= tick <= axes.get_xlim()[1]]
    assert ticks and all(float(tick).is_integer() for tick in ticks)
    assert axes.get_xlabel() == chart.SPIN_AXIS_LABEL and "settled" in axes.get_xlabel()
    labels = [text.get_text() for text in axes.get_legend().get_texts()]
    assert labels == ["Start 100.00", "Goal 110.00", "Loss floor 50.00", "Balance"]
    low, high = axes.get_ylim()
    assert low <= 50 and high >= 110  # the goal and the floor are in view
