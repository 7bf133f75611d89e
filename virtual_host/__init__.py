"""The stand-in host: `Tablehand`, `Live_Graph` and the virtual roulette table behind them.

The strategy imports the host's modules by their top-level names, so this folder itself goes on `sys.path`:
`import virtual_host; virtual_host.use()`, then `import Brevant` finds `Tablehand` and `Live_Graph`.
"""
import os
import sys

PATH = os.path.dirname(os.path.abspath(__file__))


def use() -> str:
    """Puts the stand-in host's folder first on `sys.path` (once) and returns it."""
    if PATH not in sys.path:
        sys.path.insert(0, PATH)
    return PATH
