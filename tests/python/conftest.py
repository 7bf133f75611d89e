# Shared fixtures: the host modules the Brevant module imports at load, the module
# itself, and fresh interpreter processes for tests of loading.
import importlib
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

from support.hostpath import host_path  # noqa: E402

sys.path.insert(0, str(host_path()))


@pytest.fixture(scope="session")
def brevant():
    return importlib.import_module("Brevant")
