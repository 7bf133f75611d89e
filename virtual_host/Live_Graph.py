"""Live statistics window of the stand-in host: a tkinter window with an embedded matplotlib plot of the balance
(roulette.chart: the start, goal and loss-floor lines when the host knows them, whole-number spin ticks).

Without a display (or with `headless` set) it reports every update as one console line instead, and `run`
returns at once. `auto_close` in the settings makes `run` close the window by itself, for unattended runs.

Drawing the plot takes far longer than a spin on the virtual clock, so the window never sets the pace of a run:
an update only changes the plot's data, and the plot is drawn again at most every REDRAW_SECONDS of real time,
and never more often than leaves DRAWING_SHARE of the real time to drawing; the last update is always drawn
before the window waits in `run`.
"""
from __future__ import annotations

import gc
import os
import time

from roulette import config as _config
from roulette import chart
from roulette import events as _events

try:
    import tkinter
except ImportError:  # a Python built without Tk still runs, on the console
    tkinter = None

__all__ = ["LiveGraph"]

REDRAW_SECONDS = 0.25  # at most four redraws a second
DRAWING_SHARE = 0.2  # and at most a fifth of the real time spent drawing


class LiveGraph:
    def __init__(self, title, strategy_name, icon_path, initial_balance):
        self.title = title
        self.strategy_name = strategy_name
        self.initial_balance = initial_balance
        self.closed = False
        self.root = None
        self.stale = False  # the plot's data changed since it was last drawn
        self.next_draw = 0.0  # the real time (time.monotonic) from which the plot may be drawn again
        settings = _config.current()
        self.auto_close = settings.auto_close
        reason = "headless is set" if settings.headless else self._open_window(title, icon_path)
        if reason:
            print(f"Live stats window unavailable ({reason}); updates follow on the console.", flush=True)

    def _open_window(self, title, icon_path) -> str | None:
        """Opens the window; returns why it could not, or None."""
        if tkinter is None:
            return "tkinter is not installed"
        try:
            root = tkinter.Tk()
        except tkinter.TclError as error:
            return str(error)
        # Imported only with a display: matplotlib's Tk backend needs a working Tk.
        from matplotlib.backends.backend_tkagg import FigureCanvasTkAgg
        from matplotlib.figure import Figure

        root.title(title)
        if icon_path and os.path.exists(icon_path):
            try:
                root.iconbitmap(icon_path)
            except tkinter.TclError:
                pass  # an .ico is a Windows icon; other window systems cannot show it
        root.protocol("WM_DELETE_WINDOW", self._close)
        self.status = tkinter.StringVar(root, value=self._status_text(self.initial_balance, 0))
        tkinter.Label(root, textvariable=self.status, anchor="w", font=("TkDefaultFont", 11)).pack(
            side=tkinter.TOP, fill=tkinter.X, padx=8, pady=4)
        settings = _config.current()
        self.figure = Figure(figsize=(7.2, 4.5), dpi=100, layout="constrained")
        self.axes = self.figure.add_subplot()
        self.line = chart.prepare(self.axes, self.strategy_name, self.initial_balance, goal=settings.goal,
                                  max_loss=settings.max_loss)
        self.canvas = FigureCanvasTkAgg(self.figure, master=root)
        self.canvas.get_tk_widget().pack(side=tkinter.TOP, fill=tkinter.BOTH, expand=True)
        self.root = root
        self._draw()
        return None

    def _draw(self) -> None:
        started = time.monotonic()
        self.canvas.draw()
        took = time.monotonic() - started
        self.stale = False
        self.next_draw = started + max(REDRAW_SECONDS, took / DRAWING_SHARE)

    def _draw_if_due(self) -> None:
        if self.stale and time.monotonic() >= self.next_draw:
            self._draw()

    @staticmethod
    def _status_text(balance, stake) -> str:
        return f"Balance: {balance}    Stake: {stake}"

    def update_graph(self, strategy_name, spins, balances, stake):
        # The lists are the caller's own and keep growing: take what they hold now.
        xs, ys = list(spins), list(balances)
        _events.notify(_events.GraphUpdated(strategy_name, tuple(xs), tuple(ys), stake))
        if self.root is None:
            if not self.closed and _config.current().echo:
                last = f"spin {xs[-1]}, balance {ys[-1]}" if xs and ys else "no points"
                print(f"{strategy_name}: {last}, stake {stake}", flush=True)
            return
        self.axes.set_title(strategy_name)
        chart.show(self.axes, self.line, xs, ys)
        self.status.set(self._status_text(ys[-1] if ys else self.initial_balance, stake))
        self.stale = True
        self._draw_if_due()

    def keep_alive(self):
        if self.root is not None:
            self._draw_if_due()
            self.root.update()

    def run(self):
        if self.root is None:
            return
        if self.stale:
            self._draw()  # the run's last points, before the window waits
        if self.auto_close is not None:
            self.root.after(max(0, int(self.auto_close * 1000)), self._close)
        self.root.mainloop()

    def _close(self):
        if self.root is not None:
            root, self.root = self.root, None
            self.closed = True
            root.quit()
            root.destroy()
            # The canvas holds Tk images: let them go now, on this thread, rather than
            # whenever a collection happens to run on another one.
            self.canvas = self.figure = self.axes = self.line = self.status = None
            gc.collect()
