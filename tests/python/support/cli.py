# Runs of the `brevant` command in fresh processes of the test environment, with the per-user data folder
# and the stand-in host's settings kept inside the test's temporary folder.
import os
import re
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

ANSI = re.compile(r"\x1b\[[0-9;]*[A-Za-z]")


@dataclass
class Result:
    status: int
    out: str
    err: str


def brevant_env(tmp_path: Path, **extra) -> dict:
    env = {name: value for name, value in os.environ.items()
           if not name.startswith("BREVANT_VH_") and name not in ("COLUMNS", "APPDATA", "DISPLAY")}
    env.update(XDG_DATA_HOME=str(tmp_path / "xdg-data"), PYTHONUNBUFFERED="1", **extra)
    return env


def run_brevant(tmp_path: Path, *args, env=None, timeout=120, code=None) -> Result:
    """`python -m brevant ARGS` (or `code` run with ARGS as sys.argv[1:]) from `tmp_path`."""
    command = [sys.executable, "-m", "brevant", *map(str, args)] if code is None else \
        [sys.executable, "-c", code, *map(str, args)]
    done = subprocess.run(command, cwd=tmp_path, env=env or brevant_env(tmp_path), capture_output=True, text=True,
                          timeout=timeout, stdin=subprocess.DEVNULL)
    return Result(done.returncode, ANSI.sub("", done.stdout), ANSI.sub("", done.stderr))


def summary(out: str) -> dict:
    """The closing table of `brevant live`: row name -> text."""
    rows = {}
    lines = out.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("Run summary"))
    for line in lines[start + 1:]:
        match = re.match(r"\s+(\S.*?)\s{2,}(\S.*?)\s*$", line)
        if match:
            rows[match.group(1)] = match.group(2)
    return rows
