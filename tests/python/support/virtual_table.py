"""The stand-in host's virtual table under the live driver, watched through proxies in the strategy's namespace.

`HostProxy` stands between the driver and the stand-in host: a `Tablehand` module, a `Live_Graph` module and a
`time` module (on the tables' own clock) that forward every call to the real thing and log it by name, in one
list and in order. It can make one call fail, or put a function of its own between the driver and an operation:

    proxy = open_virtual_table(brevant, monkeypatch, tmp_path, seed=3, placement="double")
    proxy.fail_at("click_on_square", 2, ConnectionError("lost the table"))
    proxy.fail_at("sleep", 1, KeyboardInterrupt(), matching=lambda seconds: seconds == 1)
    proxy.answer("can_I_bet", lambda real, casino, table: real(casino, table) and coin())

The window offered by the proxy's `Live_Graph` draws nothing: it only hands each `update_graph` to the
proxy's `on_update` hook (if set), with the driver's own lists.
"""
from __future__ import annotations

import os
import types
from typing import Callable

import Tablehand
from roulette.config import Config

# What a pass and the table scan may pause for, by length: the kinds of pause of a live run.
PAUSES = {"street": 0.05, "double": 0.2, "double at Stake_us": 0.5, "corner": 0.01, "spin": 1, "scan chip": 0.1}


class HostProxy:
    def __init__(self):
        self.log: list[str] = []  # every operation called, by name; pauses as "sleep"
        self.previous: str | None = None  # the operation called before the one being called
        self.failed_at: int | None = None  # the length of the log when the failure was raised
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

    def fail_at(self, name: str, index: int, error: BaseException, matching: Callable | None = None) -> None:
        """Raises `error` instead of making the `index`-th call of `name` (counting from 1, only calls whose
        arguments `matching` accepts, when given)."""
        self._failure = {"name": name, "index": index, "error": error, "matching": matching, "seen": 0}

    def answer(self, name: str, function: Callable) -> None:
        """Calls `function(real, *args)` instead of the operation; it may call the real one or not."""
        self._answers[name] = function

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
                    self.log.append(name)
                    self.failed_at = len(self.log)
                    raise failure["error"]
            self.previous = self.log[-1] if self.log else None
            self.log.append(name)
            if name in self._answers:
                return self._answers[name](real, *args, **kwargs)
            return real(*args, **kwargs)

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
