# Fresh interpreter processes for tests of loading: each starts with nothing imported,
# the stand-in host on its path and, when asked, a folder of its own first on sys.path.
import os
import subprocess
import sys
import textwrap
from pathlib import Path

from .hostpath import host_path


def run_python(code, *, path=(), host=True, cwd=None, env=None, args=(), timeout=120):
    """Runs `code` in a new interpreter of the test environment and returns the result.

    `host` puts the stand-in host on the path; `path` entries come first."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    entries = [str(p) for p in path] + ([str(host_path())] if host else [])
    if full_env.get("PYTHONPATH"):
        entries.append(full_env["PYTHONPATH"])
    full_env["PYTHONPATH"] = os.pathsep.join(entries)
    return subprocess.run(
        [sys.executable, *args, "-c", textwrap.dedent(code)],
        cwd=cwd, env=full_env, capture_output=True, text=True, timeout=timeout,
    )


def copy_module(origin: Path, folder: Path) -> Path:
    """A copy of a built module file in `folder`, under the same file name."""
    folder.mkdir(parents=True, exist_ok=True)
    target = folder / origin.name
    target.write_bytes(origin.read_bytes())
    return target
