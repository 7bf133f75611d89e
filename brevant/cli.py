"""The `brevant` command line: one argparse parser whose subcommands come from `brevant.commands.<name>`, and
the one place where the way a command ends becomes its message and its exit status.

A command's `main(args)` returns when it succeeded; every other ending is an exception of `brevant.errors`
(or Ctrl+C), raised after the command has shown what it computed."""
from __future__ import annotations

import argparse
import difflib
import importlib
import os
import sys
from types import ModuleType

from brevant import __version__, errors, exitcodes

# In the order `brevant --help` lists them. A command whose module is not there yet is left out.
COMMANDS = ("live", "records", "odds", "sweep")

# How each ending is told ("brevant live: " + prefix + message) and its status; the first kind that matches.
ENDINGS = (
    (errors.UsageError, "error: ", exitcodes.USAGE),
    (errors.Refused, "error: ", exitcodes.USAGE),
    (errors.BalancesDiffer, "", exitcodes.BALANCE_DISAGREEMENT),
    (errors.MailKept, "", exitcodes.MAIL_KEPT),
    (errors.Failed, "", exitcodes.RUN_FAILED),
)


def _command_module(name: str) -> ModuleType | None:
    qualified = f"brevant.commands.{name}"
    try:
        return importlib.import_module(qualified)
    except ModuleNotFoundError as error:
        if error.name == qualified:
            return None
        raise  # the module exists but something it imports is missing: that is a real fault


def build_parser() -> argparse.ArgumentParser:
    # No parser takes abbreviations: `--max-los` or `--chip` are mistakes, not options.
    parser = argparse.ArgumentParser(
        prog="brevant", allow_abbrev=False,
        description="The Brevant roulette strategy: live runs at the virtual table, their records, "
                    "the odds of a run and sweeps over many.")
    parser.add_argument("--version", action="version", version=f"%(prog)s {__version__}")
    subparsers = parser.add_subparsers(dest="command", metavar="COMMAND", required=True)
    for name in COMMANDS:
        module = _command_module(name)
        if module is not None:
            module.register(subparsers)
            subparsers.choices[name].set_defaults(parser=subparsers.choices[name])
    return parser


def main(argv: list[str] | None = None) -> int:
    parser = build_parser()
    args, unknown = parser.parse_known_args(argv)
    if unknown:
        # Told by the subcommand's own parser, under its own usage.
        return _usage_error(args.parser, f"unrecognized arguments: {' '.join(unknown)}"
                                         f"{_suggestion(args.parser, unknown)}")
    name = args.command
    try:
        args.func(args)
    except errors.UsageError as ending:
        return _usage_error(args.parser, str(ending))
    except errors.CommandError as ending:
        prefix, status = next((prefix, status) for kind, prefix, status in ENDINGS if isinstance(ending, kind))
        _tell(f"brevant {name}: {prefix}{ending}")
        return status
    except KeyboardInterrupt:
        _tell(f"brevant {name}: interrupted")
        return exitcodes.INTERRUPTED
    except BrokenPipeError:
        # The reader of the output went away (`brevant ... | head`): nothing more can be shown, and the
        # interpreter's own flush at exit must not complain about it either.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return exitcodes.RUN_FAILED
    return exitcodes.OK


def _tell(line: str) -> None:
    sys.stdout.flush()  # what the command printed comes first
    print(line, file=sys.stderr, flush=True)


def _usage_error(parser: argparse.ArgumentParser, message: str) -> int:
    sys.stdout.flush()
    parser.print_usage(sys.stderr)
    _tell(f"{parser.prog}: error: {message}")
    return exitcodes.USAGE


def _suggestion(parser: argparse.ArgumentParser, unknown: list[str]) -> str:
    options = [option for action in parser._actions for option in action.option_strings]
    for text in unknown:
        if text.startswith("--"):
            close = difflib.get_close_matches(text.split("=", 1)[0], options, n=1)
            if close:
                return f" (did you mean {close[0]}?)"
    return ""
