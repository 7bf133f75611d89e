"""Clocks the virtual table runs on: a virtual one that jumps ahead at once, and the wall clock.

Either object can stand in for the `time` module in the strategy's namespace (it offers `time` and `sleep`),
so the strategy's pauses and the table's betting windows run on one and the same time line.
"""
from __future__ import annotations

import time as _time


class VirtualClock:
    """Seconds that pass only when someone sleeps; starts at the wall time of its creation."""

    def __init__(self, start: float | None = None):
        self._now = float(int(_time.time())) if start is None else float(start)

    def time(self) -> float:
        return self._now

    monotonic = time
    perf_counter = time

    def sleep(self, seconds) -> None:
        if seconds < 0:
            raise ValueError("sleep length must be non-negative")
        self._now += float(seconds)

    def sleep_until(self, moment: float) -> None:
        # Assigned, not added: now + (moment - now) can miss moment by one ulp, and the table compares exactly.
        if moment > self._now:
            self._now = float(moment)

    def __repr__(self) -> str:
        return f"VirtualClock(now={self._now!r})"


class WallClock:
    """Real time; sleeping blocks the caller's thread."""

    time = staticmethod(_time.time)
    monotonic = staticmethod(_time.monotonic)
    perf_counter = staticmethod(_time.perf_counter)
    sleep = staticmethod(_time.sleep)

    def sleep_until(self, moment: float) -> None:
        while (left := moment - _time.time()) > 0:
            _time.sleep(left)

    def __repr__(self) -> str:
        return "WallClock()"


def make_clock(mode: str):
    if mode == "virtual":
        return VirtualClock()
    if mode == "wall":
        return WallClock()
    raise ValueError(f"clock must be 'virtual' or 'wall', not {mode!r}")
