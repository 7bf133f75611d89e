# The built module files: named by the interpreter's extension suffix, exporting only
# their entry points; and the pure core, which includes no Python header.
import os
import re
import shutil
import subprocess
import sysconfig

import pytest

from support.hostpath import ROOT, module_origin

CORE_FILES = sorted(p for p in (ROOT / "core").rglob("*") if p.suffix in (".hpp", ".cpp"))


@pytest.mark.parametrize("name", ["Brevant", "Add_strategy_Brevant", "Brevant_Odds"])
def test_each_module_exports_its_entry_point_alone(name):
    origin = module_origin(name)
    assert origin.name == name + sysconfig.get_config_var("EXT_SUFFIX")
    if shutil.which("nm") is None:
        pytest.skip("nm (binutils) is not installed")
    listing = subprocess.run(["nm", "-D", "--defined-only", str(origin)], capture_output=True, text=True, check=True)
    symbols = [line.split()[-1] for line in listing.stdout.splitlines() if line.strip()]
    assert symbols == [f"PyInit_{name}"]


def test_the_core_includes_nothing_but_itself_and_the_standard_library():
    assert CORE_FILES
    for path in CORE_FILES:
        for quoted in re.findall(r'^\s*#\s*include\s*"([^"]+)"', path.read_text(), re.MULTILINE):
            assert quoted.startswith("core/") or path.suffix == ".cpp" and quoted == path.name, (path, quoted)


def test_every_core_file_compiles_without_the_runtime(tmp_path):
    # Each file on its own, with the project root as the only include path: the runtime's header is not found,
    # and one that came in some other way stops the compilation all the same.
    compiler = os.environ.get("CXX") or shutil.which("c++") or shutil.which("g++") or shutil.which("clang++")
    if compiler is None:
        pytest.skip("no C++ compiler")
    jobs = []
    for i, path in enumerate(CORE_FILES):
        relative = path.relative_to(ROOT).as_posix()
        unit = tmp_path / f"unit{i}.cpp"
        unit.write_text(f'#include "{relative}"\n#ifdef Py_PYTHON_H\n#error "{relative} includes Python.h"\n#endif\n')
        jobs.append((relative, subprocess.Popen([compiler, "-std=c++20", "-fsyntax-only", "-I", str(ROOT), str(unit)],
                                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)))
    failed = {relative: job.communicate()[0] for relative, job in jobs if job.wait() != 0}
    assert failed == {}
