"""The digest that lets scripts/build and scripts/live-run skip an install when nothing it is built from
changed: sources and build files count by content, the Python tests and documents do not."""
import importlib.util
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


@pytest.fixture
def stamp(tmp_path, monkeypatch):
    spec = importlib.util.spec_from_file_location("source_stamp", ROOT / "tools" / "source_stamp.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    tree = tmp_path / "tree"
    for name, text in {"CMakeLists.txt": "project(x)\n", "strategy/a.cpp": "int a;\n", "brevant/cli.py": "x = 1\n",
                       "tests/python/test_a.py": "def test(): pass\n", "docs/a.md": "# a\n"}.items():
        (tree / name).parent.mkdir(parents=True, exist_ok=True)
        (tree / name).write_text(text)
    subprocess.run(["git", "init", "-q", str(tree)], check=True)
    monkeypatch.setattr(module, "ROOT", tree)
    return module, tree


@pytest.mark.parametrize("name, changes", [
    ("strategy/a.cpp", True), ("brevant/cli.py", True), ("CMakeLists.txt", True), ("strategy/new.hpp", True),
    ("tests/python/test_a.py", False), ("docs/a.md", False), ("brevant/__pycache__/cli.cpython-312.pyc", False),
])
def test_what_changes_the_digest(stamp, name, changes):
    module, tree = stamp
    before = module.digest(["testing=ON"])
    path = tree / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text((path.read_text() if path.exists() else "") + "// changed\n")
    assert (module.digest(["testing=ON"]) != before) == changes


def test_the_build_settings_and_a_mere_touch(stamp):
    module, tree = stamp
    before = module.digest(["testing=ON"])
    assert module.digest(["testing=OFF"]) != before
    (tree / "strategy" / "a.cpp").touch()  # a new time, the same content
    assert module.digest(["testing=ON"]) == before
