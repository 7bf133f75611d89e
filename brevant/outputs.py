"""The files a `brevant` command writes: each path checked before any work, so that a long computation never
ends at a file it cannot write, and each file written whole or not at all (a temporary file beside it, renamed
over it), so that a write that fails half-way leaves no half a file."""
from __future__ import annotations

import os
import tempfile
from pathlib import Path
from typing import Callable

from brevant.errors import NotWritten, Refused

PROBE_PREFIX = ".brevant-probe-"


def reason(error: OSError) -> str:
    """An OSError in a few words: "No space left on device", "Permission denied"."""
    return error.strerror or str(error)


def check_file(path: Path, option: str) -> None:
    """Refuses (one line, before any work) a path where no file can be written: a folder, a path through a
    file, a folder that takes no new file, a file that takes no write."""
    path = Path(path)
    problem = _file_problem(path)
    if problem:
        raise Refused(f"{option} {path}: {problem}")


def _file_problem(path: Path) -> str | None:
    if path.is_dir():
        return "is a folder"
    folder = path.parent
    while not folder.exists() and folder != folder.parent:
        folder = folder.parent  # the folders missing below it are made when the file is written
    if not folder.is_dir():
        return f"{folder} is not a folder"
    if path.exists():
        try:
            with open(path, "r+b"):  # nothing is written: only asks whether it could be
                pass
        except OSError as error:
            return f"cannot be written ({reason(error)})"
    return folder_problem(folder)


def check_folder(path: Path, option: str, *, probe: bool = True) -> None:
    """Refuses (one line, before any work) a path that is no folder, or lies through a file; with `probe`, also
    a folder in which no file can be made (without, the caller's own checks tell that more precisely)."""
    path = Path(path)
    folder = path
    while not folder.exists() and folder != folder.parent:
        folder = folder.parent
    problem = f"{folder} is not a folder" if not folder.is_dir() else folder_problem(folder) if probe else None
    if problem:
        raise Refused(f"{option} {path}: {problem}")


def folder_problem(folder: Path) -> str | None:
    """Why no file can be made in the existing folder `folder`, found by making one; None when one can."""
    try:
        descriptor, probe = tempfile.mkstemp(dir=folder, prefix=PROBE_PREFIX)
    except OSError as error:
        return f"no file can be made in {folder} ({reason(error)})"
    os.close(descriptor)
    os.unlink(probe)
    return None


def write_file(path: Path, write: Callable) -> None:
    """Writes the file at `path` whole: `write(binary_file)` fills a temporary file in the same folder, which
    then replaces `path` at once. On any failure `path` is as it was and the temporary file is gone."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    descriptor, temporary = tempfile.mkstemp(dir=path.parent, prefix=f".{path.name}.", suffix=".part")
    try:
        with os.fdopen(descriptor, "wb") as file:
            write(file)
        os.chmod(temporary, _mode_for(path))
        os.replace(temporary, path)
    except BaseException:
        Path(temporary).unlink(missing_ok=True)
        raise


def _mode_for(path: Path) -> int:
    """The permission bits of the file it replaces, else those a plain open() would give (mkstemp's are 0600)."""
    try:
        return path.stat().st_mode & 0o777
    except OSError:
        mask = os.umask(0)
        os.umask(mask)
        return 0o666 & ~mask


class Writes:
    """The output files of one command, written after its figures are shown: every file is attempted, and
    those that could not be written end the command afterwards (NotWritten, exit status 1) in one line."""

    def __init__(self):
        self.written: list[Path] = []
        self.failed: list[str] = []

    def write(self, path: Path, write: Callable) -> bool:
        try:
            write_file(path, write)
        except OSError as error:
            self.failed.append(f"{path} ({reason(error)})")
            return False
        self.written.append(Path(path))
        return True

    def finish(self, kept: str = "everything computed is shown above") -> None:
        if self.failed:
            raise NotWritten(f"could not write {', '.join(self.failed)}; {kept}")
