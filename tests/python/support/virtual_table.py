"""The stand-in host's virtual table under the live driver, watched through proxies in the strategy's namespace.

`HostProxy` stands between the driver and the stand-in host: a `Tablehand` module, a `Live_Graph` module and a
`time` module (on the tables' own clock) that forward every call to the real thing and log it by name, in one
list and in order. It can make one call fail, instead of the call or once the call has done its work, or put a
function of its own between the driver and an operation:

    proxy = open_virtual_table(brevant, monkeypatch, tmp_path, seed=3, placement="double")
    proxy.fail_at("click_on_square", 2, ConnectionError("lost the table"))
    proxy.fail_at("click_on_triple", 1, ConnectionError("no confirmation"), after=True)
    proxy.fail_at("sleep", 1, KeyboardInterrupt(), matching=lambda seconds: seconds == 1)
    proxy.answer("can_I_bet", lambda real, casino, table: real(casino, table) and coin())
    proxy.interrupt_at("click_on_square", 2, 17, KeyboardInterrupt())  # at the 17th point of the stand-in's code

The window offered by the proxy's `Live_Graph` draws nothing: it only hands each `update_graph` to the
proxy's `on_update` hook (if set), with the driver's own lists.
"""
from __future__ import annotations

import os
import types
from typing import Callable

import Tablehand
from roulette.config import Config

from .interrupts import count_points, interrupted

# What a pass and the table scan may pause for, by length: the kinds of pause of a live run.
PAUSES = {"street": 0.05, "double": 0.2, "double at Stake_us": 0.5, "corner": 0.01, "spin": 1, "scan chip": 0.1}


class HostProxy:
    def __init__(self):
        self.log: list[str] = []  # every operation called, by name; pauses as "sleep"
        self.previous: str | None = None  # the operation called before the one being called
        self.failed_at: int | None = None  # the length of the log when the failure was raised
        self.answered: set[int] = set()  # positions in the log of the calls that returned
        self.on_update: Callable | None = None  # called with (spins, balances, stake) at every update_graph
        self._failure = None
        self._answers: dict[str, Callable] = {}
        self.clock = Tablehand.get_clock()

        self.Tablehand = types.ModuleType("Tablehand", "the stand-in host's table services, watched")
        for name in Tablehand.__all__:
            function = getattr(Tablehand, name)
            if callable(function) and not isinstance(function, type):
                setattr(self.Tablehand, name, self._forwarding(name, function))
        self.time = types.ModuleType("time", "the tables' clock, watched")
        self.time.time = self.clock.time
        self.time.sleep = self._forwarding("sleep", self.clock.sleep)
        self.Live_Graph = types.ModuleType("Live_Graph", "a window that only reports its updates")
        self.Live_Graph.LiveGraph = self._window_class()

    def fail_at(self, name: str, index: int, error: BaseException, matching: Callable | None = None,
                after: bool = False) -> None:
        """Raises `error` instead of making the `index`-th call of `name` (counting from 1, only calls whose
        arguments `matching` accepts, when given), or with `after` once that call has done its work."""
        self._failure = {"name": name, "index": index, "error": error, "matching": matching, "seen": 0,
                         "after": after}

    def answer(self, name: str, function: Callable) -> None:
        """Calls `function(real, *args)` instead of the operation; it may call the real one or not. An answer
        given for an operation that has one already stands in front of it: its `real` is the earlier answer."""
        inner = self._answers.get(name)
        if inner is not None:
            outer = function

            def function(real, *args, **kwargs):
                return outer(lambda *a, **k: inner(real, *a, **k), *args, **kwargs)

        self._answers[name] = function

    def call_points(self, name: str, index: int, counted: dict) -> None:
        """Counts into `counted[index]` the points of the stand-in's code that the `index`-th call of `name`
        passes (see support.interrupts)."""
        seen = [0]

        def count(real, *args):
            seen[0] += 1
            if seen[0] != index:
                return real(*args)
            result = []
            counted[index] = count_points(lambda: result.append(real(*args)))
            return result[0]

        self.answer(name, count)

    def interrupt_at(self, name: str, index: int, point: int, interrupt: BaseException) -> None:
        """Raises `interrupt` at the `point`-th point of the stand-in's code within the `index`-th call of
        `name`."""
        seen = [0]

        def interrupting(real, *args):
            seen[0] += 1
            if seen[0] != index:
                return real(*args)
            self.failed_at = len(self.log)
            return interrupted(lambda: real(*args), point, interrupt)

        self.answer(name, interrupting)

    def after_failure(self) -> list[str]:
        """What was called after the failure was raised."""
        return self.log[self.failed_at:]

    def _forwarding(self, name: str, real: Callable) -> Callable:
        def operation(*args, **kwargs):
            failure = self._failure
            if failure is not None and failure["name"] == name and (
                    failure["matching"] is None or failure["matching"](*args, **kwargs)):
                failure["seen"] += 1
                if failure["seen"] == failure["index"]:
                    self._failure = None
                    if failure["after"]:
                        call(*args, **kwargs)
                        self.answered.discard(len(self.log) - 1)  # the caller gets the error, not the answer
                    else:
                        self.log.append(name)
                    self.failed_at = len(self.log)
                    raise failure["error"]
            return call(*args, **kwargs)

        def call(*args, **kwargs):
            self.previous = self.log[-1] if self.log else None
            self.log.append(name)
            position = len(self.log) - 1
            answer = self._answers.get(name)
            result = real(*args, **kwargs) if answer is None else answer(real, *args, **kwargs)
            self.answered.add(position)
            return result

        operation.__name__ = operation.__qualname__ = name
        return operation

    def _window_class(self):
        proxy = self

        def update_graph(strategy_name, spins, balances, stake):
            if proxy.on_update is not None:
                proxy.on_update(spins, balances, stake)

        class LiveGraph:
            def __init__(self, title, strategy_name, icon_path, initial_balance):
                proxy.log.append("LiveGraph")
                self.update_graph = proxy._forwarding("update_graph", update_graph)
                self.keep_alive = proxy._forwarding("keep_alive", lambda: None)
                self.run = proxy._forwarding("run", lambda: None)

        return LiveGraph


def open_virtual_table(brevant, monkeypatch, data_dir, **settings) -> HostProxy:
    """A fresh stand-in host with `settings` (its data in `data_dir`, APPDATA beside it, whatever BREVANT_VH_*
    variables the developer has set), and its proxies in the namespace."""
    for variable in list(os.environ):
        if variable.startswith("BREVANT_VH_"):
            monkeypatch.delenv(variable)
    monkeypatch.setenv("APPDATA", str(data_dir.parent / "appdata"))
    Tablehand.configure(Config(data_dir=data_dir, **settings))
    proxy = HostProxy()
    for name in ("Tablehand", "Live_Graph", "time"):
        monkeypatch.setattr(brevant, name, getattr(proxy, name))
    return proxy
