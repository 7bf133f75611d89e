"""Ctrl+C at every point of the stand-in host's own code: a trace hook that raises KeyboardInterrupt as the
stand-in (the files under virtual_host/) starts its n-th line, or returns from its n-th frame, within one call.

Those are the points where the interpreter may take a pending signal: when a line starts and when a call it
made returns to it. Counting them in a call and then interrupting that same call at each of them in turn puts
an interrupt everywhere in it:

    points = count_points(lambda: Tablehand.click_on_triple("Evo", 3, 6))
    for at in range(1, points + 1):
        ...  # set the table up afresh
        with pytest.raises(KeyboardInterrupt):
            interrupted(lambda: Tablehand.click_on_triple("Evo", 3, 6), at, KeyboardInterrupt())
"""
from __future__ import annotations

import sys
from typing import Callable

from .hostpath import host_path

STAND_IN = str(host_path())


class _Points:
    def __init__(self, interrupt_at: int | None = None, interrupt: BaseException | None = None):
        self.seen = 0
        self.interrupt_at = interrupt_at
        self.interrupt = interrupt
        self.interrupted = False

    def enter(self, frame, event, arg):
        return self.step if frame.f_code.co_filename.startswith(STAND_IN) else None

    def step(self, frame, event, arg):
        if event in ("line", "return"):
            self.seen += 1
            if self.seen == self.interrupt_at:
                self.interrupted = True
                self.interrupt.add_note(f"raised at point {self.seen}: {event} of {frame.f_code.co_name}, "
                                        f"{frame.f_code.co_filename.rpartition('/')[2]}:{frame.f_lineno}")
                raise self.interrupt
        return self.step


def _traced(call: Callable, points: _Points):
    previous = sys.gettrace()
    sys.settrace(points.enter)
    try:
        return call()
    finally:
        sys.settrace(previous)


def count_points(call: Callable) -> int:
    """How many points of the stand-in's code `call` passes; it is made in full."""
    points = _Points()
    _traced(call, points)
    return points.seen


def interrupted(call: Callable, at: int, interrupt: BaseException):
    """Makes `call`, raising `interrupt` at its `at`-th point of the stand-in's code."""
    points = _Points(at, interrupt)
    result = _traced(call, points)
    assert points.interrupted, f"the call passed only {points.seen} points, not {at}"
    return result
