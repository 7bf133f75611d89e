# Files and folders that nobody may write, also when the tests run as root (whom permission bits do not stop):
# then the file is made immutable (chattr +i), and the test skips where the file system cannot do that.
import os
import shutil
import subprocess
from contextlib import contextmanager

import pytest


@contextmanager
def read_only(*paths):
    if os.geteuid() != 0:
        modes = [(path, path.stat().st_mode) for path in paths]
        for path in paths:
            path.chmod(0o555 if path.is_dir() else 0o444)
        try:
            yield
        finally:
            for path, mode in modes:
                path.chmod(mode)
        return
    if shutil.which("chattr") is None:
        pytest.skip("running as root without chattr: nothing can be made read-only")
    made = []
    try:
        for path in paths:
            done = subprocess.run(["chattr", "+i", str(path)], capture_output=True, text=True)
            if done.returncode != 0:
                pytest.skip(f"running as root and chattr +i fails here: {done.stderr.strip()}")
            made.append(path)
        yield
    finally:
        for path in reversed(made):
            subprocess.run(["chattr", "-i", str(path)], check=True)
