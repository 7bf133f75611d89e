"""Fixtures for the stand-in host's tests: its folder on sys.path, and every test on a fresh host whose data
stays in the test's temporary folder, whatever BREVANT_VH_* variables the developer has set."""
import os
import sys
from pathlib import Path

import pytest

VIRTUAL_HOST = Path(__file__).resolve().parents[3] / "virtual_host"
if str(VIRTUAL_HOST) not in sys.path:
    sys.path.insert(0, str(VIRTUAL_HOST))

import Tablehand  # noqa: E402
from roulette.config import Config  # noqa: E402


@pytest.fixture(autouse=True)
def isolated_host(tmp_path, monkeypatch):
    for name in list(os.environ):
        if name.startswith("BREVANT_VH_"):
            monkeypatch.delenv(name)
    Tablehand.configure(Config(data_dir=tmp_path / "data"))
    yield
    Tablehand.configure(Config(data_dir=tmp_path / "data"))


@pytest.fixture
def host(tmp_path):
    """Tablehand on a virtual clock with a fixed seed."""
    Tablehand.configure(Config(seed=7, data_dir=tmp_path / "data"))
    return Tablehand
