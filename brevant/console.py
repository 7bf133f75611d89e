"""The rich consoles every subcommand prints through: results on standard output, problems on standard error.

On a terminal rich follows its width. Output to a file or a pipe has no width of its own: it gets 120 columns
(or $COLUMNS), so that tables stay whole instead of being squeezed to rich's 80."""
import os
import sys

from rich.console import Console

from brevant import exitcodes

PIPE_WIDTH = 120


def _width(stream):
    if os.environ.get("COLUMNS") or (stream is not None and stream.isatty()):
        return None  # rich's own choice
    return PIPE_WIDTH


console = Console(highlight=False, width=_width(sys.stdout))
error_console = Console(stderr=True, highlight=False, width=_width(sys.stderr))


def refuse(command: str, message: str) -> int:
    """A refusal before anything is done, as one line on standard error; returns the usage status."""
    error_console.print(f"brevant {command}: error: {message}", markup=False, highlight=False, soft_wrap=True)
    return exitcodes.USAGE
