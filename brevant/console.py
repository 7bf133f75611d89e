"""The rich consoles every subcommand prints through: results on standard output, problems on standard error."""
from rich.console import Console

console = Console(highlight=False)
error_console = Console(stderr=True, highlight=False)
