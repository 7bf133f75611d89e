"""The files of a sweep folder: CSV tables of finished points, appended and flushed one row at a time so that
an interrupted sweep keeps everything it finished, the record of the grid that lets a rerun resume it (or
notice that the grid has changed), and the lock that keeps a second sweep out of a folder in use."""
from __future__ import annotations

import csv
import io
import json
import os
from pathlib import Path

try:
    import fcntl
except ImportError:  # Windows: no advisory lock, the rest works
    fcntl = None

from brevant.errors import Failed, Refused
from brevant.outputs import reason, write_file

from .grid import AXES, OPTIONS, TABLE_AXES

FORMAT = 1
LOCK_FILE = ".sweep.lock"


class SweepFileError(Refused):
    """A sweep folder that this run cannot use as it stands; the message says why and what to do."""


class StoreWriteFailed(Failed):
    """A finished point could not be appended (a full disk, a file gone read-only); the file holds every row
    written before it, whole."""


def _cell(value) -> str:
    if value is None:
        return ""
    if isinstance(value, float):
        return repr(value)
    return str(value)


class FolderLock:
    """Held by the one sweep that uses a folder, from before it reads or changes anything there until it ends.
    The lock is on a file of its own that no sweep ever removes or replaces, so it holds whatever happens to
    the results beside it; the kernel drops it when the process ends, however it ends."""

    def __init__(self, folder: Path):
        self.folder = Path(folder)
        self._file = None

    def acquire(self) -> None:
        self.folder.mkdir(parents=True, exist_ok=True)
        self._file = open(self.folder / LOCK_FILE, "a")
        if fcntl is None:
            return
        try:
            fcntl.flock(self._file, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            self.release()
            raise SweepFileError(f"{self.folder} is being written by another sweep; wait for it to end, or choose "
                                 "another --out folder") from None

    def release(self) -> None:
        if self._file is not None:
            self._file.close()
            self._file = None


class PointStore:
    """One CSV table of points keyed by their amounts (`axes`, as written), opened for appending by the sweep
    that holds the folder's lock. `numbers` are the columns that hold a number or nothing, `required` those
    that must hold a number; `remedy` says what a user can do about a row that breaks them."""

    def __init__(self, path: Path, columns: tuple[str, ...], *, numbers=(), required=(), remedy: str = "",
                 axes: tuple[str, ...] = AXES):
        self.path = Path(path)
        self.keyed = len(axes)
        self.columns = (*axes, *columns)
        self.numbers, self.required, self.remedy = tuple(numbers), tuple(required), remedy
        self._file = None
        self.rows: dict[tuple, dict] = {}

    def open(self) -> dict[tuple, dict]:
        """Reads the finished rows (a torn last line, from a sweep killed while writing, is cut off) and
        opens the file for appending. Returns the finished rows by key."""
        self.path.parent.mkdir(parents=True, exist_ok=True)
        new = not self.path.exists()
        # Unbuffered bytes: a row is on disk, or cut off again, when `add` returns; none waits in a buffer.
        self._file = open(self.path, "a+b", buffering=0)
        if new:
            self._write_line(self.columns)
            return self.rows
        self._file.seek(0)
        data = self._file.read()
        whole = data[: data.rfind(b"\n") + 1]
        if len(whole) != len(data):
            self._file.truncate(len(whole))
        reader = csv.reader(io.StringIO(whole.decode("utf-8")))
        header = next(reader, None)
        if header is None:
            self._write_line(self.columns)
            return self.rows
        if tuple(header) != self.columns:
            raise SweepFileError(f"{self.path} has the columns {','.join(header)}, not those of this sweep")
        for number, cells in enumerate(reader, start=2):
            if len(cells) != len(self.columns):
                raise SweepFileError(f"{self.path}, line {number}: {len(cells)} fields, expected "
                                     f"{len(self.columns)}")
            row = dict(zip(self.columns, cells))
            self._check_cells(number, row)
            self.rows.setdefault(tuple(cells[: self.keyed]), row)
        self._file.seek(0, os.SEEK_END)
        return self.rows

    def _check_cells(self, line: int, row: dict) -> None:
        """Refuses, before anything is computed, a row whose figures are not numbers (a file edited by hand):
        read later, it would end the sweep after its work."""
        for name in (*self.required, *self.numbers):
            cell = row[name]
            if cell == "" and name not in self.required:
                continue
            try:
                float(cell)
            except ValueError:
                what = "is empty" if cell == "" else f"{cell!r} is not a number"
                raise SweepFileError(f"{self.path}, line {line}: the {name} {what}; nothing was changed "
                                     f"({self.remedy})") from None

    def written_keys(self) -> set[tuple]:
        """The keys of the complete rows in the file itself: after an interrupt, what a rerun will find."""
        text = self.path.read_text(encoding="utf-8")
        rows = list(csv.reader(io.StringIO(text[: text.rfind("\n") + 1])))[1:]
        return {tuple(cells[: self.keyed]) for cells in rows if len(cells) == len(self.columns)}

    def add(self, key: tuple, values: dict) -> None:
        """Appends one finished point and makes it durable before returning. A row that cannot be written
        whole is cut off again, so that the file ends with the last whole row (StoreWriteFailed)."""
        cells = [*key, *(_cell(values.get(name)) for name in self.columns[self.keyed:])]
        end = self._file.seek(0, os.SEEK_END)
        try:
            self._write_line(cells)
        except OSError as error:
            try:
                self._file.truncate(end)
            except OSError:
                pass  # the next open cuts a torn last line off all the same
            raise StoreWriteFailed(f"cannot write to {self.path} ({reason(error)})") from None
        self.rows[key] = dict(zip(self.columns, cells))

    def _write_line(self, cells) -> None:
        buffer = io.StringIO()
        csv.writer(buffer, lineterminator="\n").writerow(cells)
        data = memoryview(buffer.getvalue().encode("utf-8"))
        while data:
            data = data[self._file.write(data):]  # a raw write may take part of it
        os.fsync(self._file.fileno())

    def close(self) -> None:
        if self._file is not None:
            self._file.close()
            self._file = None


def _changes(held: dict, record: dict) -> tuple[list[str], list[str]]:
    """The axes whose values differ between two grid records, and the other settings that do, each as the
    option and its value in the folder ("--seed 5")."""
    held_grid, grid = held.get("grid") or {}, record.get("grid") or {}
    axes = [OPTIONS[name] for name in TABLE_AXES if held_grid.get(name) != grid.get(name)]
    settings = ["--" + name.replace("_", "-") + f" {held.get(name)}" for name in sorted(set(held) | set(record))
                if name not in ("grid", "format") and held.get(name) != record.get(name)]
    return axes, settings


def read_manifest(manifest_path: Path) -> dict | None:
    """The grid record a folder holds, or None when it holds none that can be read."""
    try:
        held = json.loads(manifest_path.read_text(encoding="utf-8"))
    except (OSError, ValueError):
        return None
    return held if isinstance(held, dict) else None


def claim_folder(manifest_path: Path, grid_record: dict, restart: bool, results: list[Path]) -> bool:
    """Makes the folder a sweep of this grid; the caller holds the folder's lock. A folder that holds the same
    grid is resumed; one that holds another is refused unless `restart`, which removes the old results first.
    Returns whether it resumes."""
    record = {"format": FORMAT, **grid_record}
    if manifest_path.exists() and not restart:
        held = read_manifest(manifest_path)
        if held is None:
            raise SweepFileError(f"{manifest_path} cannot be read; pass --restart to start afresh")
        if held != record:
            axes, settings = _changes(held, record)
            if axes:
                raise SweepFileError(
                    f"{manifest_path.parent} holds a sweep of another grid (it differs in {', '.join(axes)}); "
                    "pass --restart to discard it, or choose another --out folder")
            raise SweepFileError(
                f"{manifest_path.parent} holds a sweep of this grid made with {', '.join(settings)}; give "
                "the same to resume it, pass --restart to discard it, or choose another --out folder")
        return True
    if not restart and any(path.exists() for path in results):
        raise SweepFileError(f"{manifest_path.parent} holds sweep results without {manifest_path.name}; "
                             "pass --restart to discard them, or choose another --out folder")
    for path in results:
        path.unlink(missing_ok=True)
    manifest_path.parent.mkdir(parents=True, exist_ok=True)
    write_file(manifest_path, lambda file: file.write((json.dumps(record, indent=2) + "\n").encode()))
    return False
