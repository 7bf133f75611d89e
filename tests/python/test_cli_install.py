"""An end user's `pip install .` into a new virtual environment, two of them from one checkout at once: each gets
the three modules with their stubs, the `brevant` package, the stand-in host as a package of its own and the
`brevant` command, which finds the host by itself. A plain install builds in a temporary directory of its own,
with no test builds, and writes nothing into the source tree. It compiles the modules afresh (minutes), so
scripts/test runs it (BREVANT_INSTALL_TEST=1) and a plain pytest run skips it."""
import os
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest

from brevant import __version__

ROOT = Path(__file__).resolve().parents[2]

pytestmark = pytest.mark.skipif(os.environ.get("BREVANT_INSTALL_TEST") != "1",
                                reason="the isolated install compiles everything: scripts/test runs it")


def run(command, **options):
    done = subprocess.run([str(part) for part in command], capture_output=True, text=True, timeout=1500, **options)
    assert done.returncode == 0, f"{command}\n{done.stdout[-3000:]}\n{done.stderr[-3000:]}"
    return done.stdout


def test_two_pip_installs_at_once_give_the_command_the_modules_and_the_host(tmp_path):
    env = {name: value for name, value in os.environ.items()
           if name not in ("PYTHONPATH", "LD_PRELOAD", "VIRTUAL_ENV", "BREVANT_BUILD_DIR", "SKBUILD_BUILD_DIR")
           and not name.startswith("BREVANT_VH_")}
    env["XDG_DATA_HOME"] = str(tmp_path / "xdg")
    (tmp_path / "tmp").mkdir()
    env["TMPDIR"] = str(tmp_path / "tmp")  # where the installs' own build directories go
    tree = sorted(path.relative_to(ROOT) for path in (ROOT / "build").glob("*")) if (ROOT / "build").exists() else []
    dev_cache = sorted((ROOT / "build").glob("cp312-*/CMakeCache.txt"))
    dev_stamps = [path.stat().st_mtime_ns for path in dev_cache]

    venvs = [tmp_path / name for name in ("first", "second")]
    for venv in venvs:
        run([getattr(sys, "_base_executable", sys.executable), "-m", "venv", venv], env=env)
    installs = [subprocess.Popen([str(venv / "bin" / "python"), "-m", "pip", "install", "-v", str(ROOT)], env=env,
                                 cwd=tmp_path, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                for venv in venvs]
    logs = [install.communicate(timeout=2400)[0] for install in installs]
    for install, log in zip(installs, logs):
        assert install.returncode == 0, log[-4000:]
        # An end user's build compiles the modules, and no test, variant or benchmark.
        assert "CMakeFiles/Brevant.dir" in log and "brevant_native_tests" not in log and "bare_loop" not in log

    # Nothing was built in the source tree, and the project's own build directory was not touched.
    assert (sorted(path.relative_to(ROOT) for path in (ROOT / "build").glob("*"))
            if (ROOT / "build").exists() else []) == tree
    assert [path.stat().st_mtime_ns for path in dev_cache] == dev_stamps

    for venv in venvs:
        python = venv / "bin" / "python"
        site = Path(run([python, "-c", "import sysconfig; print(sysconfig.get_path('platlib'))"], env=env).strip())
        suffix = sysconfig.get_config_var("EXT_SUFFIX")
        for name in ("Brevant", "Add_strategy_Brevant"):
            assert (site / f"{name}{suffix}").is_file() and (site / f"{name}.pyi").is_file()
        assert (site / f"Brevant_Odds{suffix}").exists() == (site / "Brevant_Odds.pyi").exists()
        for path in ("brevant/cli.py", "brevant/commands/live.py", "virtual_host/__init__.py",
                     "virtual_host/Tablehand.py", "virtual_host/Live_Graph.py", "virtual_host/roulette/table.py"):
            assert (site / path).is_file(), path

        # The command, from any folder, with nothing on the path.
        assert run([venv / "bin" / "brevant", "--version"], env=env, cwd=tmp_path).strip() == f"brevant {__version__}"
        out = run([venv / "bin" / "brevant", "live", "--seed", "5", "--data-dir", venv / "data"], env=env, cwd=tmp_path)
        assert "Run summary" in out and "they agree" in out

        # Plain Python: the host's folder on the path, then the modules.
        out = run([python, "-c", "import virtual_host; virtual_host.use(); import Brevant; "
                                 "print(Brevant.Brevant_Simulator(1, 100, 0, 100), Brevant.fibo(10))"], env=env,
                  cwd=tmp_path)
        assert out.split() == ["yes", "89"]
