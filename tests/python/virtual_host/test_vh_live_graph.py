"""The live statistics window: a real Tk window under Xvfb whose plot shows the balance, and the console
fallback without a display."""
import io
import os
import shutil
import subprocess
import time

import pytest

import Live_Graph
import Tablehand
from roulette.config import Config

LINE_BLUE = (31, 119, 180)  # matplotlib's "tab:blue", the colour of the balance line
GOAL_GREEN = (44, 160, 44)  # "tab:green", the goal line
FLOOR_RED = (214, 39, 40)  # "tab:red", the loss-floor line


@pytest.fixture(scope="module")
def xvfb_display():
    if shutil.which("Xvfb") is None:
        pytest.skip("Xvfb is not installed (Debian package xvfb)")
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        number = announced.readline().strip()  # written once the server accepts clients
    if not number:
        server.kill()
        pytest.skip("Xvfb did not start")
    yield f":{number}"
    server.terminate()
    server.wait(timeout=10)


@pytest.fixture
def on_display(xvfb_display, monkeypatch, tmp_path):
    monkeypatch.setenv("DISPLAY", xvfb_display)
    Tablehand.configure(Config(data_dir=tmp_path, auto_close=0.3))
    return xvfb_display


def screenshot(display):
    from PIL import Image

    if shutil.which("import") is None:
        pytest.skip("ImageMagick's import is not installed for screenshots")
    png = subprocess.run(["import", "-display", display, "-window", "root", "png:-"], check=True,
                         capture_output=True).stdout
    return Image.open(io.BytesIO(png)).convert("RGB")


def colour_pixels(image, box, colour=LINE_BLUE, tolerance=40):
    import numpy

    region = numpy.asarray(image.crop(box), dtype=int)
    return int((abs(region - colour) <= tolerance).all(axis=-1).sum())


blue_pixels = colour_pixels


def canvas_box(graph):
    widget = graph.canvas.get_tk_widget()
    return (widget.winfo_rootx(), widget.winfo_rooty(),
            widget.winfo_rootx() + widget.winfo_width(), widget.winfo_rooty() + widget.winfo_height())


def keep_alive_until_drawn(graph):
    """Updates in quick succession are drawn together once a redraw is due: wait for it, as a run's window does."""
    time.sleep(max(0.0, graph.next_draw - time.monotonic()))
    graph.keep_alive()
    assert not graph.stale


def test_window_plots_the_balance_and_shows_the_stake(on_display, capsys):
    graph = Live_Graph.LiveGraph("Live Stats", "Brevant", "assets/Tablehand_logo.ico", 100)
    assert graph.root is not None and graph.root.title() == "Live Stats"
    widget = graph.canvas.get_tk_widget()
    graph.keep_alive()
    box = (widget.winfo_rootx(), widget.winfo_rooty(),
           widget.winfo_rootx() + widget.winfo_width(), widget.winfo_rooty() + widget.winfo_height())
    before = blue_pixels(screenshot(on_display), box)

    spins, balances = [0], [100]
    for spin, balance in enumerate([94, 82, 100, 94, 112, 130], start=1):
        spins.append(spin)  # the driver keeps appending to the lists it handed over
        balances.append(balance)
        graph.update_graph("Brevant", spins, balances, 6 * spin)
        graph.keep_alive()
    keep_alive_until_drawn(graph)
    after = blue_pixels(screenshot(on_display), box)

    assert after > max(200, 5 * before), (before, after)
    assert list(graph.line.get_xdata()) == spins
    assert graph.status.get() == "Balance: 130    Stake: 36"
    assert capsys.readouterr().out == ""
    graph.run()  # auto_close ends the loop by itself
    assert graph.root is None and graph.closed


def test_a_fast_run_is_not_paced_by_the_window(on_display, monkeypatch):
    graph = Live_Graph.LiveGraph("Live Stats", "Brevant", "assets/Tablehand_logo.ico", 100)
    draw = graph.canvas.draw
    started = time.perf_counter()
    draw()
    one_draw = time.perf_counter() - started  # the baseline: what drawing every update would cost each time
    draws = []
    monkeypatch.setattr(graph.canvas, "draw", lambda: (draws.append(time.monotonic()), draw()))
    spins, balances = [0], [100]
    started = time.perf_counter()
    for spin in range(1, 301):  # updates as fast as a run on the virtual clock hands them over
        spins.append(spin)
        balances.append(100 + spin % 13)
        graph.update_graph("Brevant", spins, balances, 6)
        graph.keep_alive()
    elapsed = time.perf_counter() - started
    assert elapsed < 300 * one_draw / 5, (elapsed, one_draw)
    assert len(draws) <= 2 + elapsed / Live_Graph.REDRAW_SECONDS, (len(draws), elapsed)
    assert list(graph.line.get_xdata()) == spins
    before = len(draws)
    stale = graph.stale
    graph.run()  # the last points are drawn before the window waits, then auto_close ends it
    assert graph.stale is False and len(draws) == before + stale


def test_window_draws_the_goal_and_the_loss_floor_the_host_knows(xvfb_display, monkeypatch, tmp_path):
    monkeypatch.setenv("DISPLAY", xvfb_display)
    Tablehand.configure(Config(data_dir=tmp_path, auto_close=0.3, goal=10, max_loss=50))
    graph = Live_Graph.LiveGraph("Live Stats", "Brevant", "assets/Tablehand_logo.ico", 100)
    spins, balances = [0], [100]
    for spin, balance in enumerate([94, 82, 100, 106, 100, 112], start=1):
        spins.append(spin)
        balances.append(balance)
        graph.update_graph("Brevant", spins, balances, 6)
        graph.keep_alive()
    keep_alive_until_drawn(graph)
    image = screenshot(xvfb_display)
    box = canvas_box(graph)
    assert colour_pixels(image, box, GOAL_GREEN, 60) > 200 and colour_pixels(image, box, FLOOR_RED, 60) > 200
    axes = graph.axes
    assert [text.get_text() for text in axes.get_legend().get_texts()] == [
        "Start 100.00", "Goal 110.00", "Loss floor 50.00", "Balance"]
    low, high = axes.get_xlim()
    ticks = [tick for tick in axes.get_xticks() if low <= tick <= high]
    assert len(ticks) >= 3 and all(float(tick).is_integer() for tick in ticks)
    assert "Spins settled" in axes.get_xlabel()
    bottom, top = axes.get_ylim()
    assert bottom <= 50 and top >= 112
    graph.run()


def test_without_the_run_settings_the_window_draws_the_start_line_only(on_display):
    graph = Live_Graph.LiveGraph("Live Stats", "Brevant", "assets/Tablehand_logo.ico", 100)
    assert [text.get_text() for text in graph.axes.get_legend().get_texts()] == ["Start 100.00", "Balance"]
    graph.run()


def test_closing_the_window_ends_run_and_later_updates_are_quiet(on_display, capsys):
    graph = Live_Graph.LiveGraph("Live Stats", "Brevant", "missing/icon.ico", 100)
    graph.root.after(50, graph._close)  # what the window manager's close button calls
    graph.run()
    graph.update_graph("Brevant", [0, 1], [100, 106], 6)
    graph.keep_alive()
    graph.run()
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize("setup", ["no display", "headless setting"])
def test_without_a_display_updates_go_to_the_console(monkeypatch, tmp_path, capsys, setup):
    if setup == "no display":
        monkeypatch.delenv("DISPLAY", raising=False)
        Tablehand.configure(Config(data_dir=tmp_path))
    else:
        Tablehand.configure(Config(data_dir=tmp_path, headless=True))
    graph = Live_Graph.LiveGraph("Live Stats", "Brevant", "assets/Tablehand_logo.ico", 100)
    spins, balances = [0], [100]
    graph.update_graph("Brevant", spins, balances, 0)
    graph.keep_alive()
    spins.append(1)
    balances.append(94)
    graph.update_graph("Brevant", spins, balances, 12)
    graph.keep_alive()
    graph.run()
    lines = capsys.readouterr().out.splitlines()
    assert len(lines) == 3
    assert lines[0].startswith("Live stats window unavailable (")
    assert lines[1:] == ["Brevant: spin 0, balance 100, stake 0", "Brevant: spin 1, balance 94, stake 12"]
