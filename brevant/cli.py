"""The `brevant` command line: one argparse parser whose subcommands come from `brevant.commands.<name>`."""
from __future__ import annotations

import argparse
import importlib
import os
import sys
from types import ModuleType

from brevant import __version__, exitcodes

# In the order `brevant --help` lists them. A command whose module is not there yet is left out.
COMMANDS = ("live", "records", "odds", "sweep")


def _command_module(name: str) -> ModuleType | None:
    qualified = f"brevant.commands.{name}"
    try:
        return importlib.import_module(qualified)
    except ModuleNotFoundError as error:
        if error.name == qualified:
            return None
        raise  # the module exists but something it imports is missing: that is a real fault


def build_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="brevant",
        description="The Brevant roulette strategy: live runs at the virtual table, their records, "
                    "the odds of a run and sweeps over many.")
    parser.add_argument("--version", action="version", version=f"%(prog)s {__version__}")
    subparsers = parser.add_subparsers(dest="command", metavar="COMMAND", required=True)
    for name in COMMANDS:
        module = _command_module(name)
        if module is not None:
            module.register(subparsers)
    return parser


def main(argv: list[str] | None = None) -> int:
    parser = build_parser()
    args = parser.parse_args(argv)
    try:
        return args.func(args)
    except KeyboardInterrupt:
        print("brevant: interrupted", file=sys.stderr)
        return exitcodes.INTERRUPTED
    except BrokenPipeError:
        # The reader of the output went away (`brevant ... | head`): nothing more can be shown, and the
        # interpreter's own flush at exit must not complain about it either.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return exitcodes.RUN_FAILED
