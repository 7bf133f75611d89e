"""The rich consoles every subcommand prints through: results on standard output, problems on standard error.

Everything printed is text as it stands: the consoles read no markup and no emoji codes, so a name from the
user or from a store ("[/bold]", "[link=...]", ":smile:") shows as typed; styles come from rich Text objects.

On a terminal rich follows its width. Output to a file or a pipe has no width of its own: it gets 120 columns
(or $COLUMNS), so that tables stay whole instead of being squeezed to rich's 80."""
import os
import sys

from rich.console import Console

PIPE_WIDTH = 120


def _width(stream):
    if os.environ.get("COLUMNS") or (stream is not None and stream.isatty()):
        return None  # rich's own choice
    return PIPE_WIDTH


def _console(**options) -> Console:
    return Console(highlight=False, markup=False, emoji=False, **options)


console = _console(width=_width(sys.stdout))
error_console = _console(stderr=True, width=_width(sys.stderr))
