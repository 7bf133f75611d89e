# The built module files: named by the interpreter's extension suffix, exporting only
# their entry points.
import shutil
import subprocess
import sysconfig

import pytest

from support.hostpath import module_origin


@pytest.mark.parametrize("name", ["Brevant", "Add_strategy_Brevant", "Brevant_Odds"])
def test_each_module_exports_its_entry_point_alone(name):
    origin = module_origin(name)
    assert origin.name == name + sysconfig.get_config_var("EXT_SUFFIX")
    if shutil.which("nm") is None:
        pytest.skip("nm (binutils) is not installed")
    listing = subprocess.run(["nm", "-D", "--defined-only", str(origin)], capture_output=True, text=True, check=True)
    symbols = [line.split()[-1] for line in listing.stdout.splitlines() if line.strip()]
    assert symbols == [f"PyInit_{name}"]
