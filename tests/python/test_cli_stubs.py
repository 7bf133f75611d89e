"""The type stubs shipped beside the modules name what each module offers, with the parameters its callers
use: a stub that drifts from its module would mislead every editor."""
import ast
import importlib
import inspect
from pathlib import Path

import pytest

STUBS = Path(__file__).resolve().parents[2] / "stubs"

# Parameters each Brevant function binds, in order (its functions have no signatures of their own).
BREVANT_PARAMETERS = {
    "fibo": ["n"], "read_data_from_file": ["file_path"], "process_data": ["data"],
    "scan_n_numbers": ["casino", "table", "currency", "balance", "initial_balance", "version", "scan_times",
                       "categories", "just_start"],
    "Brevant_Strategy": ["casino", "table", "currency", "base_unit", "initial_balance", "goal", "max_loss",
                         "number", "to_addr", "version", "liveStats"],
    "Brevant_Simulator": ["base_unit", "initial_balance", "goal", "max_loss"],
    "Brevant_Percentage": ["base_unit", "initial_balance", "goal", "max_loss", "username", "quiet"],
    "Brevant_Optimal_Base_Unit": ["casino", "table", "currency", "initial_balance", "goal", "max_loss", "username"],
}


def stub_names(module):
    """Public functions (with their parameter names) and classes the stub declares."""
    tree = ast.parse((STUBS / f"{module}.pyi").read_text())
    functions, classes, constants = {}, set(), set()
    for node in tree.body:
        if isinstance(node, ast.FunctionDef) and not node.name.startswith("_"):
            arguments = node.args
            functions[node.name] = [a.arg for a in arguments.posonlyargs + arguments.args + arguments.kwonlyargs]
        elif isinstance(node, ast.ClassDef) and not node.name.startswith("_"):
            classes.add(node.name)
        elif isinstance(node, ast.AnnAssign) and not node.target.id.startswith("_"):
            constants.add(node.target.id)
    return functions, classes, constants


def test_the_brevant_stub_matches_the_module(brevant):
    functions, classes, _ = stub_names("Brevant")
    assert functions == BREVANT_PARAMETERS and not classes
    for name, parameters in functions.items():
        assert callable(getattr(brevant, name)) and getattr(brevant, name).__doc__ is None
    # Binding by keyword: every stub parameter name is one the function accepts (a wrong name would be
    # "unexpected keyword argument"; all arguments present but nonsense fails later, in the body).
    for name in ("Brevant_Simulator", "Brevant_Percentage"):
        with pytest.raises((TypeError, ValueError)) as caught:
            getattr(brevant, name)(**{parameter: "x" for parameter in functions[name]})
        assert "keyword argument" not in str(caught.value)


def test_the_registration_stub_matches_the_module():
    from support.processes import run_python

    functions, _, constants = stub_names("Add_strategy_Brevant")
    assert functions == {"add_code_after_line": ["file_path", "code_to_add", "target_line"]}
    assert constants == {"code1", "base_path", "file_path_html"}
    # Importing the module registers the strategy in the page beside it: do it in a fresh process.
    result = run_python("""
        import Add_strategy_Brevant as m
        print(sorted(n for n in vars(m) if not n.startswith("_")))
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip().splitlines()[-1] == str(sorted(["add_code_after_line", *constants, "os", "sys"]))


def test_the_odds_stub_matches_the_module_where_it_is_built():
    try:
        odds = importlib.import_module("Brevant_Odds")
    except ModuleNotFoundError:
        pytest.skip("Brevant_Odds is not built in this tree")
    functions, classes, constants = stub_names("Brevant_Odds")
    for name, parameters in functions.items():
        assert list(inspect.signature(getattr(odds, name)).parameters) == parameters, name
    public = {name for name in vars(odds) if not name.startswith("_")}
    assert set(functions) | classes | constants <= public
    assert {name for name in public if callable(getattr(odds, name))} <= set(functions) | classes
