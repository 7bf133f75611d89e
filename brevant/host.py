"""Where the `brevant` command finds its host: the stand-in host installed beside it (package `virtual_host`),
whose modules the strategy imports as top-level `Tablehand` and `Live_Graph`."""
from __future__ import annotations

import importlib
from types import ModuleType


def use_virtual_host() -> str:
    """Makes `Tablehand`, `Live_Graph` and `roulette` importable; returns the stand-in host's folder."""
    import virtual_host

    return virtual_host.use()


def import_brevant() -> ModuleType:
    """The `Brevant` module, loaded against the stand-in host."""
    use_virtual_host()
    return importlib.import_module("Brevant")
