"""Timing shared by the benchmark programs: each side of a comparison repeated several times, the repetitions of
the sides taken in turn so that a change of load falls on both, the fastest repetition of each side kept (noise
only ever adds time), and a look at how much of the machine the measurement really had."""

import os
import time
from dataclasses import dataclass, field
from typing import Callable


@dataclass
class Side:
    """One side of a comparison: a call and how many times to repeat it."""

    name: str
    call: Callable[[], object]
    repetitions: int
    best: float = float("inf")  # seconds of the fastest repetition
    cpu_seconds: float = 0.0  # processor time of that repetition (all threads of the process)
    cpu_share: float = 0.0  # processor seconds per second of it
    answers: list = field(default_factory=list)

    def run_once(self):
        cpu_start, start = time.process_time(), time.perf_counter()
        answer = self.call()
        seconds = time.perf_counter() - start
        cpu = time.process_time() - cpu_start
        if seconds < self.best:
            self.best = seconds
            self.cpu_seconds = cpu
            self.cpu_share = cpu / seconds if seconds > 0 else 0.0
        self.answers.append(answer)


def race(*sides):
    """Runs the sides' repetitions interleaved (one of each side in turn) and returns the sides."""
    for repetition in range(max(side.repetitions for side in sides)):
        for side in sides:
            if repetition < side.repetitions:
                side.run_once()
    return sides


def format_time(seconds):
    if seconds >= 1:
        return f"{seconds:.3g} s"
    if seconds >= 1e-3:
        return f"{seconds * 1e3:.3g} ms"
    return f"{seconds * 1e6:.3g} us"


def cores():
    """The processors this process may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def load_line():
    """The machine's load averages against its cores, for the head of a report."""
    try:
        one, five, fifteen = os.getloadavg()
    except OSError:
        return "load average: unknown"
    return f"load average {one:.2f} / {five:.2f} / {fifteen:.2f} (1 / 5 / 15 min) on {cores()} cores"


def looked_loaded(side, threads=1, share=0.9):
    """Whether the side's fastest repetition had less than `share` of the processors it could use: other work
    on the machine took the rest."""
    return side.cpu_share < share * threads


def verdict(passed, meaningful=True, why=""):
    if not meaningful:
        return f"NOT MEANINGFUL ({why})"
    return "PASS" if passed else "FAIL"
