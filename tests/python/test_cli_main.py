"""The `brevant` command line itself: version, subcommand registry, amount types, exit statuses."""
import argparse
import importlib
import sys
import types

import pytest

from support.cli import run_brevant

from brevant import __version__, argtypes, cli, exitcodes


def test_version_and_the_subcommands_listed(tmp_path):
    result = run_brevant(tmp_path, "--version")
    assert (result.status, result.out.strip()) == (0, f"brevant {__version__}")
    listing = run_brevant(tmp_path, "--help").out
    for name in ("live", "records"):
        assert f"    {name} " in listing


def test_no_subcommand_is_a_usage_error(tmp_path):
    result = run_brevant(tmp_path)
    assert result.status == exitcodes.USAGE and "required: COMMAND" in result.err


def test_the_installed_console_command_runs(tmp_path):
    import subprocess
    from pathlib import Path

    command = Path(sys.executable).parent / "brevant"
    done = subprocess.run([str(command), "--version"], capture_output=True, text=True, check=True)
    assert done.stdout.strip() == f"brevant {__version__}"


def test_a_missing_command_module_is_left_out_and_a_broken_one_is_not(monkeypatch):
    real_import = importlib.import_module
    called = []

    def fake_import(name, *rest):
        if name == "brevant.commands.sweep":
            raise ModuleNotFoundError(f"No module named {name!r}", name=name)
        if name == "brevant.commands.odds":
            module = types.ModuleType(name)
            module.register = lambda subparsers: subparsers.add_parser("odds").set_defaults(
                func=lambda args: called.append(args.command))
            return module
        return real_import(name, *rest)

    monkeypatch.setattr(importlib, "import_module", fake_import)
    assert cli.main(["odds"]) == exitcodes.OK and called == ["odds"]
    with pytest.raises(SystemExit):
        cli.main(["sweep"])

    def broken_import(name, *rest):
        if name == "brevant.commands.odds":
            raise ModuleNotFoundError("No module named 'dask'", name="dask")  # the module is there, its need is not
        return real_import(name, *rest)

    monkeypatch.setattr(importlib, "import_module", broken_import)
    with pytest.raises(ModuleNotFoundError, match="dask"):
        cli.build_parser()


def test_ctrl_c_in_a_command_is_status_130(monkeypatch, capsys):
    def interrupted(args):
        raise KeyboardInterrupt

    monkeypatch.setattr(cli, "_command_module", lambda name: types.SimpleNamespace(
        register=lambda subparsers: subparsers.add_parser(name).set_defaults(func=interrupted)))
    assert cli.main(["live"]) == exitcodes.INTERRUPTED
    assert "interrupted" in capsys.readouterr().err


@pytest.mark.parametrize("text, value", [
    ("100", 100), (" 7 ", 7), ("-3", -3), ("2.5", 2.5), ("1e3", 1000.0), ("0.1", 0.1), ("0", 0),
])
def test_amount_is_int_for_integer_text_else_float(text, value):
    result = argtypes.amount(text)
    assert result == value and type(result) is type(value)


@pytest.mark.parametrize("function, text, message", [
    (argtypes.amount, "ten", "not a number"),
    (argtypes.amount, "", "not a number"),
    (argtypes.amount, "nan", "finite"),
    (argtypes.amount, "-inf", "finite"),
    (argtypes.positive_amount, "0", "above zero"),
    (argtypes.positive_amount, "-0.01", "above zero"),
    (argtypes.positive_amount, "0.0", "above zero"),
    (argtypes.positive_amount, "inf", "finite"),
])
def test_amount_refusals(function, text, message):
    with pytest.raises(argparse.ArgumentTypeError, match=message):
        function(text)
