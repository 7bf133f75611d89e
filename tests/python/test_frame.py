# Loading of the Brevant module (the rules it shares with the registration: test_loading.py), its namespace,
# argument binding and traceback entries.
import builtins
import inspect
import random
import sys
import traceback

import pytest

from support.processes import run_python

FUNCTIONS = ["fibo", "read_data_from_file", "process_data", "scan_n_numbers", "Brevant_Strategy",
             "Brevant_Simulator", "Brevant_Percentage", "Brevant_Optimal_Base_Unit"]
# A new module object already holds __name__, __doc__, __package__, __loader__ and __spec__;
# the entries the module makes itself follow in this order.
NAMESPACE = ["__file__", "__builtins__", "Tablehand", "time", "random", "Live_Graph", "os", "json", "datetime",
             *FUNCTIONS, "__test__"]


def check(result):
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout


# ----- loading -----

def test_a_failing_module_level_import_fails_the_load_and_a_later_attempt_starts_afresh(tmp_path):
    host = tmp_path / "host"
    host.mkdir()
    (host / "Tablehand.py").write_text("")
    out = check(run_python(f"""
        import importlib, sys, traceback
        try:
            import Brevant
        except ModuleNotFoundError as error:
            assert error.name == "Live_Graph", error
            names = [entry.name for entry in traceback.extract_tb(error.__traceback__)]
            assert names[-1] == "init Brevant", names
        else:
            raise AssertionError("the import should have failed")
        assert {{"Tablehand", "time", "random"}} <= set(sys.modules), "imported before the failure"
        assert "Brevant" not in sys.modules
        open({str(host / "Live_Graph.py")!r}, "w").close()
        importlib.invalidate_caches()
        import Brevant
        assert Brevant.Tablehand is sys.modules["Tablehand"] and Brevant.Live_Graph is sys.modules["Live_Graph"]
        assert list(Brevant.__dict__)[-1] == "__test__"
        print("loaded")
    """, path=[host], host=False))
    assert out.strip() == "loaded"


def test_the_namespace_holds_its_entries_in_order(brevant):
    keys = [key for key in brevant.__dict__ if key in NAMESPACE]
    assert keys == NAMESPACE
    assert brevant.__loader__ is brevant.__spec__.loader and brevant.__package__ == ""
    assert brevant.__doc__ is None and brevant.__test__ == {}
    assert brevant.random is random and brevant.datetime is __import__("datetime").datetime
    assert brevant.Tablehand is sys.modules["Tablehand"]


@pytest.mark.parametrize("name", FUNCTIONS)
def test_the_functions_are_builtin_functions_of_Brevant(brevant, name):
    function = getattr(brevant, name)
    assert type(function).__name__ == "builtin_function_or_method"
    assert (function.__name__, function.__module__, function.__doc__) == (name, "Brevant", None)
    with pytest.raises(ValueError):
        inspect.signature(function)


# ----- argument binding -----

SIMULATOR = "Brevant_Simulator() takes exactly 4 positional arguments ({} given)"


@pytest.mark.parametrize("args, kwargs, message", [
    ((1, 2, 3), {}, SIMULATOR.format(3)),
    ((1, 2, 3, 4, 5), {}, SIMULATOR.format(5)),
    ((), {"base_unit": 1, "goal": 3, "max_loss": 4}, SIMULATOR.format(1)),
    ((1, 2, 3), {"bogus": 1}, SIMULATOR.format(3)),
    ((1, 2, 3, 4), {"bogus": 1}, "Brevant_Simulator() got an unexpected keyword argument 'bogus'"),
    ((1, 2, 3, 4), {"base_unit": 1}, "Brevant_Simulator() got multiple values for keyword argument 'base_unit'"),
    ((1, 2, 3, 4), {"goal": 1, "bogus": 2}, "Brevant_Simulator() got multiple values for keyword argument 'goal'"),
    ((1, 2, 3, 4), {"bogus": 2, "goal": 1}, "Brevant_Simulator() got an unexpected keyword argument 'bogus'"),
    ((), {}, SIMULATOR.format(0)),
])
def test_binding_errors_of_the_simulator(brevant, args, kwargs, message):
    with pytest.raises(TypeError) as error:
        brevant.Brevant_Simulator(*args, **kwargs)
    assert str(error.value) == message
    assert traceback.extract_tb(error.tb)[-1].name == "Brevant.Brevant_Simulator"


def test_non_string_keywords_are_rejected_with_the_runtimes_text(brevant):
    # Unreachable through call syntax, which checks keys itself; the C-level call is not.
    import ctypes
    call = ctypes.pythonapi.PyObject_Call
    call.restype = ctypes.py_object
    call.argtypes = [ctypes.py_object, ctypes.py_object, ctypes.py_object]
    with pytest.raises(TypeError, match=r"^Brevant_Simulator\(\) keywords must be strings$"):
        call(brevant.Brevant_Simulator, (1, 2, 3, 4), {5: 6})


@pytest.mark.parametrize("order", [
    ("base_unit", "initial_balance", "goal", "max_loss"),
    ("max_loss", "goal", "initial_balance", "base_unit"),
    ("goal", "base_unit", "max_loss", "initial_balance"),
])
def test_every_parameter_binds_by_name_in_any_order(brevant, order):
    values = {"base_unit": 1, "initial_balance": 100, "goal": 10, "max_loss": 5}
    assert brevant.Brevant_Simulator(**{name: values[name] for name in order}) == "no"  # the stake does not fit


@pytest.mark.parametrize("name, count", [
    ("scan_n_numbers", 9), ("Brevant_Strategy", 11), ("Brevant_Percentage", 6), ("Brevant_Optimal_Base_Unit", 7)])
def test_the_count_message_of_every_keyword_function(brevant, name, count):
    with pytest.raises(TypeError) as error:
        getattr(brevant, name)(*range(count + 1))
    assert str(error.value) == f"{name}() takes exactly {count} positional arguments ({count + 1} given)"


@pytest.mark.parametrize("name", ["fibo", "read_data_from_file", "process_data"])
@pytest.mark.parametrize("call, message", [
    (lambda f: f(n=3), "takes no keyword arguments"),
    (lambda f: f(1, 2), "takes exactly one argument (2 given)"),
    (lambda f: f(), "takes exactly one argument (0 given)"),
])
def test_the_one_argument_functions_take_one_positional_argument(brevant, name, call, message):
    with pytest.raises(TypeError) as error:
        call(getattr(brevant, name))
    # The runtime names a built-in function with its module in its own binding errors.
    assert str(error.value) == f"Brevant.{name}() {message}"


def test_a_binding_error_comes_before_anything_runs(brevant, capsys):
    with pytest.raises(TypeError):
        brevant.Brevant_Percentage(1, 100, 10, 100, "user")
    assert capsys.readouterr().out == ""


# ----- traceback entries and module-level names -----

def test_the_function_entry_stands_above_the_called_code(brevant, monkeypatch):
    def failing_simulator(*args):
        raise LookupError("from the simulator")

    monkeypatch.setattr(brevant, "Brevant_Simulator", failing_simulator)
    with pytest.raises(LookupError) as error:
        brevant.Brevant_Percentage(1, 100, 10, 100, "user", True)
    names = [entry.name for entry in traceback.extract_tb(error.tb)]
    assert names[-2:] == ["Brevant.Brevant_Percentage", "failing_simulator"]
    entry = traceback.extract_tb(error.tb)[-2]
    assert entry.lineno > 0 and entry.filename.startswith("strategy/") and entry.filename.endswith((".cpp", ".hpp"))


def test_a_runtime_error_inside_a_function_carries_its_entry(brevant):
    with pytest.raises(TypeError) as error:
        brevant.Brevant_Simulator("1", 100, 10, 100)
    assert traceback.extract_tb(error.tb)[-1].name == "Brevant.Brevant_Simulator"


def test_a_missing_module_level_name_is_a_NameError(brevant, monkeypatch):
    monkeypatch.delattr(brevant, "Brevant_Simulator")
    with pytest.raises(NameError, match=r"^name 'Brevant_Simulator' is not defined$"):
        brevant.Brevant_Percentage(1, 100, 10, 100, "user", True)


def test_the_bound_builtins_do_not_follow_the_builtins_module(brevant, monkeypatch):
    def broken(*args):
        raise AssertionError("a builtin looked up at call time")

    for name in ("round", "range", "max", "min", "open"):
        monkeypatch.setattr(builtins, name, broken)
    assert brevant.fibo(7) == 21
    assert brevant.Brevant_Simulator(1.5, 100, 0, 100) == "yes"
    monkeypatch.undo()


def test_a_replaced_random_gives_the_spins(brevant, monkeypatch):
    class Misses:
        calls = 0

        def randint(self, a, b):
            Misses.calls += 1
            return 0

    monkeypatch.setattr(brevant, "random", Misses())
    # Misses only: 100 -> 94 -> 82 -> 64, then the level-4 stake of 26 no longer fits.
    assert brevant.Brevant_Simulator(1, 100, 10, 40) == "no"
    assert Misses.calls == 3
