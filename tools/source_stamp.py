"""Prints one digest of everything an install of the package is built from: the sources and build files
(contents, not times), the interpreter and the build settings given as arguments. scripts/build compares it
with the digest of the last install and skips the install when nothing changed."""
import hashlib
import os
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]

# What the install does not read: the Python tests, documents, CI and the scripts that drive builds.
IGNORED_FOLDERS = ("tests/python/", "docs/", ".ci/", "scripts/", "build/", ".venv/", ".git/")
IGNORED_SUFFIXES = (".pyc",)


def source_files() -> list[str]:
    try:
        listed = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=ROOT,
                                capture_output=True, check=True).stdout.decode().split("\0")
    except (OSError, subprocess.CalledProcessError):  # not a git checkout: walk the tree
        listed = [str(path.relative_to(ROOT)) for path in ROOT.rglob("*") if path.is_file()]
    return sorted(name for name in listed
                  if name and not name.startswith(IGNORED_FOLDERS) and not name.endswith(IGNORED_SUFFIXES)
                  and "__pycache__" not in name)


def digest(settings: list[str]) -> str:
    total = hashlib.sha256()
    total.update(f"{sys.executable}\0{sys.version}\0".encode())
    for setting in settings:
        total.update(setting.encode() + b"\0")
    for name in source_files():
        path = ROOT / name
        if not path.is_file():  # deleted but still listed
            continue
        total.update(name.encode() + b"\0")
        total.update(hashlib.sha256(path.read_bytes()).digest())
    return total.hexdigest()


if __name__ == "__main__":
    print(digest(sys.argv[1:]))
