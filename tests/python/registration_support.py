# Helpers for the Add_strategy_Brevant tests: where the built module is, the exact texts
# of the menu entry, and fresh interpreters that import the module from a folder of
# their own (the registration runs once per process).
import json
import os
import shutil
import subprocess
from pathlib import Path

from support import processes
from support.hostpath import build_dir, module_origin

MODULE = "Add_strategy_Brevant"
TARGET = '<option value="Orrinmoor">Orrinmoor</option> '
ENTRY_LINE = " " * 48 + '<option value="Brevant">Brevant</option>'
CODE1 = "\n" + ENTRY_LINE + "\n"


def module_file() -> Path:
    """The built module: the installed one, else the one in the CMake build directory."""
    try:
        return module_origin(MODULE)
    except RuntimeError:
        pass
    found = sorted(build_dir().glob(f"{MODULE}.*.so")) + sorted(build_dir().glob(f"{MODULE}.*.pyd"))
    if not found:
        raise RuntimeError(f"{MODULE} is neither installed nor built in {build_dir()}")
    return found[0]


def platform_text(text: str) -> bytes:
    """What a text written by the module looks like on disk: line feeds as os.linesep."""
    return text.replace("\n", os.linesep).encode()


def host_folder(folder: Path, module: Path | None = None) -> Path:
    """Puts a copy of the module into `folder`, as the host's install would hold it."""
    folder.mkdir(parents=True, exist_ok=True)
    shutil.copy(module or module_file(), folder)
    return folder


def run_python(folder: Path, script: str, env: dict | None = None) -> subprocess.CompletedProcess:
    """Runs `script` in a fresh interpreter whose working folder (first on its path) is `folder`."""
    return processes.run_python(script, host=False, cwd=folder, env=env, timeout=60)


def run_report(folder: Path, script: str, env: dict | None = None) -> dict:
    """Runs a script whose last stdout line is a JSON report, and returns that report with
    the lines printed before it under "printed"."""
    result = run_python(folder, script, env)
    assert result.returncode == 0, result.stderr
    *printed, last = result.stdout.splitlines()
    report = json.loads(last)
    report["printed"] = printed
    return report


# Put into scripts: reports an exception leaving the import, with the names of its
# traceback entries.
REPORT_FAILURE = """
import json, traceback
def failure(error):
    return {"type": type(error).__name__, "text": str(error),
            "entries": [entry.name for entry in traceback.extract_tb(error.__traceback__)]}
"""
