"""A scripted fake of the host: `Tablehand`, `Live_Graph` and `time` stand-ins that record every call made on them,
in one list and in order, and answer each operation from a script.

    fake = FakeHost()
    fake.script("result_check", [13, 2, 7])                  # one answer per call, in order
    fake.script("can_I_bet", default=True)                   # the same answer for every call
    fake.script("get_base_units", lambda casino, table, currency: [0.5, 1])   # computed from the arguments
    fake.script("click_on_black", [None, RuntimeError("lost the table")])     # an exception instance is raised
    fake.fail_at("sleep", 2, KeyboardInterrupt(), matching=lambda s: s == 1)  # the second pause of 1 s raises
    monkeypatch.setattr(brevant, "Tablehand", fake.Tablehand)
    monkeypatch.setattr(brevant, "time", fake.time)
    ...
    assert fake.calls == [Call("save_last_results", ("casino", "table")), ...]

Operations whose answer the strategy ignores answer None unless scripted; the others (and any scripted list
that has run out without a default) raise `ScriptExhausted`, which also stops a loop that would never end.
`time.sleep` advances a virtual clock that `time.time` reads; neither waits.
"""
from __future__ import annotations

import copy
import types
from dataclasses import dataclass, field
from typing import Any, Callable

# Tablehand operations whose answer the strategy ignores: answered with None unless scripted.
TABLEHAND_IGNORED = (
    "mute", "speak_message", "save_last_results", "click_at_base_unit", "click_on_black", "click_at_undo",
    "click_on_triple", "click_at_double", "click_on_square", "save_balance", "save_data", "send_email",
)
# Tablehand operations whose answer the strategy uses: they must be scripted.
TABLEHAND_ANSWERING = (
    "is_light", "max_bets", "can_I_bet", "bet_time_closed", "result_check", "is_there_a_difference",
    "get_base_units", "optimize_bet_placement", "find_best_combination", "format_time",
)
TABLEHAND_OPERATIONS = TABLEHAND_IGNORED + TABLEHAND_ANSWERING
WINDOW_METHODS = ("update_graph", "keep_alive", "run")

_MISSING = object()


class ScriptExhausted(AssertionError):
    """A call the script has no answer for."""


@dataclass(frozen=True)
class Call:
    """One call on the fake host. `args` and `kwargs` are as they were at the moment of the call (lists and
    dicts copied, so that later changes by the caller do not show); `passed` holds the objects themselves.
    `window` is the index of the LiveGraph window a method was called on (None for everything else)."""

    name: str
    args: tuple = ()
    kwargs: dict = field(default_factory=dict)
    passed: tuple = field(default=(), compare=False, repr=False)
    window: int | None = field(default=None, compare=False)


class _Script:
    def __init__(self, answers, default):
        self.responder: Callable | None = answers if callable(answers) else None
        self.queue: list = [] if self.responder is not None else list(answers)
        self.default = default

    def answer(self, call: Call) -> Any:
        if self.responder is not None:
            return self.responder(*call.passed, **call.kwargs)
        if self.queue:
            value = self.queue.pop(0)
        elif self.default is not _MISSING:
            value = self.default
        else:
            raise ScriptExhausted(f"no answer scripted for {call.name}{call.args!r}")
        if isinstance(value, BaseException):
            raise value
        return value


class FakeWindow:
    """A LiveGraph window object: its methods record and answer like the module operations."""

    def __init__(self, host: "FakeHost", index: int):
        self.index = index
        for method in WINDOW_METHODS:
            setattr(self, method, host._operation(method, window=index))


class FakeHost:
    def __init__(self, start_time: float = 1_700_000_000.0):
        self.calls: list[Call] = []
        self.clock = start_time
        self.windows: list[FakeWindow] = []
        self._scripts: dict[str, _Script] = {}
        for name in TABLEHAND_IGNORED + WINDOW_METHODS:
            self._scripts[name] = _Script((), None)
        self._scripts["sleep"] = _Script(self._sleep, _MISSING)
        self._scripts["time"] = _Script(lambda: self.clock, _MISSING)
        self._scripts["LiveGraph"] = _Script(self._new_window, _MISSING)

        self.Tablehand = types.ModuleType("Tablehand", "fake host table services")
        for name in TABLEHAND_OPERATIONS:
            setattr(self.Tablehand, name, self._operation(name))
        self.Live_Graph = types.ModuleType("Live_Graph", "fake host live statistics window")
        self.Live_Graph.LiveGraph = self._operation("LiveGraph")
        self.time = types.ModuleType("time", "fake clock: sleeps are recorded and advance it")
        self.time.sleep = self._operation("sleep")
        self.time.time = self._operation("time")

    # ----- scripting -----

    def script(self, name: str, answers=(), *, default=_MISSING) -> "FakeHost":
        """Answers for `name`: a list consumed one per call (then `default`, when given), or a callable that
        receives the call's arguments. An exception instance among the answers is raised instead."""
        self._scripts[name] = _Script(answers, default)
        return self

    def fail_at(self, name: str, index: int, error: BaseException, matching: Callable | None = None) -> "FakeHost":
        """Raises `error` at the `index`-th call of `name` (counting from 1, and only calls whose arguments
        `matching` accepts, when given) instead of answering; every other call is answered as scripted."""
        scripted = self._scripts[name]
        seen = 0

        def answer(*args, **kwargs):
            nonlocal seen
            if matching is None or matching(*args, **kwargs):
                seen += 1
                if seen == index:
                    raise error
            return scripted.answer(Call(name, args, kwargs, passed=args))

        self._scripts[name] = _Script(answer, _MISSING)
        return self

    def pending(self, name: str) -> list:
        """The scripted answers of `name` not used yet."""
        return list(self._scripts[name].queue)

    # ----- what happened -----

    def names(self) -> list[str]:
        return [call.name for call in self.calls]

    def calls_of(self, name: str) -> list[Call]:
        return [call for call in self.calls if call.name == name]

    def sleeps(self) -> list[float]:
        return [call.args[0] for call in self.calls_of("sleep")]

    # ----- the recording operations -----

    def _operation(self, name: str, window: int | None = None) -> Callable:
        def operation(*args, **kwargs):
            call = Call(name, tuple(_snapshot(a) for a in args), {k: _snapshot(v) for k, v in kwargs.items()},
                        passed=args, window=window)
            self.calls.append(call)
            return self._scripts[name].answer(call)

        operation.__name__ = operation.__qualname__ = name
        return operation

    def _sleep(self, seconds):
        self.clock += seconds

    def _new_window(self, *args):
        window = FakeWindow(self, len(self.windows))
        self.windows.append(window)
        return window


def _snapshot(value):
    return copy.copy(value) if isinstance(value, (list, dict)) else value
