"""The loading rules both extension modules share (the frame), each case run for each module in fresh processes:
one module object per process whose statements run once, the refusal of a second module object and of a second
interpreter, the version check and its warning, and loading under another name. What only one module does while
it loads is tested with that module (test_frame.py, test_registration.py)."""

import json

import pytest

from registration_support import ENTRY_LINE, TARGET, platform_text
from support.hostpath import module_origin, variant_file
from support.processes import copy_module, run_python

# Each module and a function it defines.
MODULES = {"Brevant": "fibo", "Add_strategy_Brevant": "add_code_after_line"}
# The page the registration updates when it loads, once per process; Brevant leaves it alone.
PAGE = f"<select>\n    {TARGET}\n</select>\n"
LOADED_PAGE = {"Brevant": PAGE, "Add_strategy_Brevant": f"<select>\n    {TARGET}\n{ENTRY_LINE}\n</select>\n"}
INTERPRETER_CHANGE = ("<class 'ImportError'>: Interpreter change detected - this module can only be loaded into "
                      "one interpreter per process.")


@pytest.fixture(params=MODULES)
def name(request):
    return request.param


def variant(name):
    try:
        return variant_file(name)
    except RuntimeError as missing:
        pytest.skip(str(missing))


def host_folder(folder, module_file):
    """A folder holding the module, as the host's install would, with the page beside it."""
    copy_module(module_file, folder)
    (folder / "index.html").write_text(PAGE)
    return folder


def report(folder, code, **options):
    """Runs `code` with `folder` first on the path and as the working folder; its last output line is JSON."""
    result = run_python(code, path=[folder], cwd=folder, **options)
    assert result.returncode == 0, result.stdout + result.stderr
    return json.loads(result.stdout.splitlines()[-1])


def test_one_module_object_whose_statements_run_once(name, tmp_path):
    folder = host_folder(tmp_path / "host", module_origin(name))
    assert report(folder, f"""
        import importlib, importlib.util, json, sys
        loading = importlib.util.find_spec("{name}")
        first = importlib.util.module_from_spec(loading)
        second = importlib.util.module_from_spec(loading)
        loading.loader.exec_module(first)
        statements_made = first.__test__
        try:
            loading.loader.exec_module(second)
            refused = None
        except RuntimeError as error:
            refused = str(error)
        import {name} as imported
        del sys.modules["{name}"]
        import {name} as after_delete
        reloaded = importlib.reload(after_delete)
        print(json.dumps({{"refused": refused, "same": [m is first for m in (imported, after_delete, reloaded)],
                          "statements_once": reloaded.__test__ is statements_made}}))
    """) == {"refused": f"Module '{name}' has already been imported. Re-initialisation is not supported.",
             "same": [True, True, True], "statements_once": True}
    assert (folder / "index.html").read_bytes() == platform_text(LOADED_PAGE[name])


def test_a_second_interpreter_is_refused_even_after_the_first_let_go(name, tmp_path):
    folder = host_folder(tmp_path / "host", module_origin(name))
    assert report(folder, f"""
        import gc, json, sys
        import _xxsubinterpreters as interpreters
        import {name}
        del {name}, sys.modules["{name}"]
        gc.collect()
        other = interpreters.create(isolated=False)
        try:
            interpreters.run_string(other, "import {name}")
            error = None
        except interpreters.RunFailedError as failure:
            error = str(failure)
        print(json.dumps(error))
    """) == INTERPRETER_CHANGE


def test_another_compiled_for_version_warns_and_loads_and_an_error_starts_afresh(name, tmp_path):
    folder = host_folder(tmp_path / "host", variant(name))
    text = f"compiletime version 3.11 of module '{name}' does not match runtime version 3.12"
    assert report(folder, f"""
        import json, sys, warnings
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            try:
                import {name}
                refused = None
            except RuntimeWarning as warning:
                refused = str(warning)
        left_out = "{name}" not in sys.modules
        page_after_refusal = open("index.html", newline="").read()
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            import {name}
        print(json.dumps({{"refused": refused, "left_out": left_out, "page_after_refusal": page_after_refusal,
                          "loaded": hasattr({name}, "{MODULES[name]}"),
                          "warnings": [[w.category.__name__, str(w.message)] for w in caught]}}))
    """) == {"refused": text, "left_out": True, "page_after_refusal": PAGE, "loaded": True,
             "warnings": [["RuntimeWarning", text]]}
    assert (folder / "index.html").read_bytes() == platform_text(LOADED_PAGE[name])


def test_loaded_under_another_name_it_still_names_itself(name, tmp_path):
    package = tmp_path / "hostapp"
    copy_module(module_origin(name), package)
    (package / "__init__.py").write_text("")
    (package / "index.html").write_text(PAGE)
    assert report(tmp_path, f"""
        import json, sys
        import hostapp.{name} as module
        print(json.dumps([module.__name__, module.{MODULES[name]}.__module__, sys.modules["{name}"] is module]))
    """) == [f"hostapp.{name}", name, True]
