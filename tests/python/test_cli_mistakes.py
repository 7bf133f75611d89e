"""A new user's mistakes, each run end to end through the installed `brevant` command: every output option of
every subcommand pointed where nothing can be written, amounts out of bounds, abbreviated and misspelt options,
mail addresses, names a store or a mail header cannot carry, markup in names, a full disk, a sweep's CSV edited
by hand. Each ends with its exit status and one clear last line; a refusal comes before any work (nothing
printed on standard output, nothing made), and a write that fails after the work keeps everything computed and
leaves no half-written file."""
import csv
import os
import resource
import shutil
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

import pytest

from support.cli import ANSI, brevant_env
from support.readonly import read_only

BREVANT = Path(sys.executable).with_name("brevant")
ODDS = ("1", "100", "10", "50")
SWEEP = ("--base-unit", "1", "--balance", "100", "--goal", "5", "--max-loss", "20", "50")


@dataclass
class Ran:
    status: int
    out: str
    err: str

    @property
    def last_line(self) -> str:
        lines = self.err.strip().splitlines()
        return lines[-1] if lines else ""


def brevant(where: Path, *args, preexec=None, timeout=600) -> Ran:
    done = subprocess.run([str(BREVANT), *map(str, args)], cwd=where, env=brevant_env(where, COLUMNS="200"),
                          capture_output=True, text=True, timeout=timeout, stdin=subprocess.DEVNULL,
                          preexec_fn=preexec)
    return Ran(done.returncode, ANSI.sub("", done.stdout), ANSI.sub("", done.stderr))


def leftovers(folder: Path) -> list[Path]:
    """Half-written files and the probes of a path check: none may stay behind."""
    return [path for path in folder.rglob("*")
            if path.name.endswith(".part") or path.name.startswith(".brevant-probe-")]


# --- refused before any work -------------------------------------------------------------------------------

def a_file(where):
    (where / "note.txt").write_text("a file, not a folder")
    return where / "note.txt"


def locked_folder(where):
    (where / "locked").mkdir(exist_ok=True)
    return where / "locked"


# (arguments, a part of the last line, whether the subcommand's usage comes first); every one ends with status 2.
# "{file}" is a plain file and "{locked}" a folder nobody may write.
REFUSED = {
    # every output option of every subcommand
    "live --data-dir a file": (["live", "--data-dir", "{file}"], "--data-dir {file}: {file} is not a folder", False),
    "live --data-dir read-only": (["live", "--data-dir", "{locked}"], "the run could not be stored", False),
    "live --plot through a file": (["live", "--plot", "{file}/run.png"],
                                   "--plot {file}/run.png: {file} is not a folder", False),
    "live --plot read-only folder": (["live", "--plot", "{locked}/run.png"], "no file can be made in {locked}",
                                     False),
    "live --plot not png": (["live", "--plot", "run.jpg"], "charts are written as PNG", True),
    "odds --plot through a file": (["odds", *ODDS, "--plot", "{file}/x.png"],
                                   "--plot {file}/x.png: {file} is not a folder", False),
    "odds --plot read-only folder": (["odds", *ODDS, "--plot", "{locked}/x.png"], "no file can be made in {locked}",
                                     False),
    "odds --plot not png": (["odds", *ODDS, "--plot", "x.jpg"], "charts are written as PNG", True),
    "records --plot through a file": (["records", "--plot", "{file}/x.png"],
                                      "--plot {file}/x.png: {file} is not a folder", False),
    "records --plot not png": (["records", "--plot", "x.svg"], "charts are written as PNG", True),
    "sweep --out a file": (["sweep", *SWEEP, "--out", "{file}"], "--out {file}: {file} is not a folder", False),
    "sweep --out read-only": (["sweep", *SWEEP, "--out", "{locked}/out"], "no file can be made in {locked}", False),
    # one bound and one rule for amounts, named as typed
    "live balance past the bound": (["live", "--balance", "1e13"], "argument --balance: must be at most 1e12", True),
    "odds balance past the bound": (["odds", "1", "1e13", "10", "50"], "argument BALANCE: must be at most 1e12",
                                    True),
    "sweep goal past the bound": (["sweep", *SWEEP, "--goal", "2e12"], "argument --goal: must be at most 1e12", True),
    "live goal under a cent": (["live", "--goal", "0.004"], "argument --goal: rounds to 0.00 in cents", True),
    "odds chip too small to end": (["odds", *ODDS, "--chips", "0.00001"],
                                   "--chips 1e-05: base_unit 1e-05 is too small", True),
    "memory that rounds to nothing": (["odds", *ODDS, "--memory-limit", "0.5"],
                                      "argument --memory-limit: the memory size '0.5' is less than one byte", True),
    # abbreviations and misspellings, told by the subcommand's own parser
    "abbreviated --max-loss": (["live", "--max-los", "100"],
                               "unrecognized arguments: --max-los 100 (did you mean --max-loss?)", True),
    "abbreviated --chips": (["odds", *ODDS, "--chip", "1"], "unrecognized arguments: --chip 1 (did you mean --chips?)",
                            True),
    "abbreviated --target": (["sweep", *SWEEP, "--targ", "50"], "unrecognized arguments: --targ 50", True),
    "misspelt records option": (["records", "--jsno"], "unrecognized arguments: --jsno (did you mean --json?)", True),
    # addresses and names
    "two recipients": (["live", "--to", "a@example.org, b@example.org"], "argument --to: not one mail address", True),
    "a display name": (["live", "--to", "Bob <bob@example.org>"], "argument --to: not one mail address", True),
    "no domain": (["live", "--to", "nobody"], "argument --to: not one mail address", True),
    "a header in the casino": (["live", "--casino", "Casino\r\nBcc: x@example.org"],
                               "argument --casino: '\\r' cannot be stored or mailed", True),
    "a control character in the table": (["live", "--table", "t\x01"],
                                         "argument --table: '\\x01' cannot be stored or mailed", True),
}


@pytest.mark.parametrize("args, line, usage", REFUSED.values(), ids=REFUSED)
def test_a_mistake_is_refused_before_any_work(tmp_path, args, line, usage):
    where = tmp_path / "here"
    where.mkdir()
    names = {"file": a_file(where), "locked": locked_folder(where)}
    args = [arg.format(**names) for arg in args]
    before = sorted(where.rglob("*"))
    with read_only(names["locked"]):
        ran = brevant(where, *args, *(["--data-dir", where / "data"] if args[0] == "live" and "--data-dir" not in args
                                     else []))
    assert ran.status == 2, ran.out + ran.err
    assert line.format(**names) in ran.last_line, ran.err
    assert ran.last_line.startswith(f"brevant {args[0]}: error: ")
    assert ("usage: brevant " + args[0]) in ran.err if usage else len(ran.err.strip().splitlines()) == 1
    assert "Traceback" not in ran.err and ran.out == ""
    assert sorted(where.rglob("*")) == before  # nothing made, nothing left


# --- text from a user or a store is shown as text -------------------------------------------------------------

@pytest.mark.parametrize("casino", ["[/bold]", "[link=https://example.org]here[/link] :smile: [red]x"])
def test_markup_in_a_name_is_shown_as_typed(tmp_path, casino):
    data = tmp_path / "data"
    played = brevant(tmp_path, "live", "--seed", "3", "--casino", casino, "--data-dir", data)
    assert played.status == 0, played.err
    assert f"Brevant at {casino} / table-1" in played.out
    listing = brevant(tmp_path, "records", "--data-dir", data)
    assert listing.status == 0, listing.err
    assert casino in listing.out and "\x1b]8;" not in listing.out  # no terminal hyperlink either
    detail = brevant(tmp_path, "records", "--data-dir", data, "--run", "1")
    assert detail.status == 0 and casino in detail.out


# --- a full disk: what was computed is shown and kept, nothing half-written -------------------------------------

class SmallDisk:
    """A folder with `room` bytes left: a small tmpfs, filled up to that, where this process may mount one (as
    root); else an ordinary folder where the command may write no file past `room` bytes (RLIMIT_FSIZE: a write
    past it fails, "File too large", as one on a full disk does)."""

    def __init__(self, folder: Path, room: int):
        self.folder = folder
        self.room = room
        folder.mkdir()
        self.mounted = os.geteuid() == 0 and shutil.which("mount") is not None and subprocess.run(
            ["mount", "-t", "tmpfs", "-o", f"size={room + 256 * 1024}", "tmpfs", str(folder)],
            capture_output=True).returncode == 0
        if self.mounted:
            filler = folder / "filler"
            with open(filler, "wb") as file:
                try:
                    file.write(b"\0" * (256 * 1024))
                except OSError:
                    pass

    def preexec(self):
        if self.mounted:
            return None
        return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (self.room, self.room))

    def free(self) -> None:
        (self.folder / "filler").unlink(missing_ok=True)
        if not self.mounted:
            self.room = resource.RLIM_INFINITY

    def remove(self) -> None:
        if self.mounted:
            subprocess.run(["umount", str(self.folder)], check=True)


@pytest.fixture
def small_disk(tmp_path):
    disks = []

    def make(room):
        disk = SmallDisk(tmp_path / f"disk-{len(disks)}", room)
        disks.append(disk)
        return disk

    yield make
    for disk in disks:
        disk.remove()


FULL = ("No space left on device", "File too large")


def test_odds_on_a_full_disk_prints_its_figures_and_says_what_it_could_not_write(tmp_path, small_disk):
    disk = small_disk(8 * 1024)
    ran = brevant(tmp_path, "odds", *ODDS, "--runs", "2000", "--seed", "5", "--plot", disk.folder / "x.png",
                  preexec=disk.preexec())
    assert ran.status == 1, ran.out + ran.err
    assert "Goal probability" in ran.out and "Expected spins" in ran.out  # every figure is shown
    assert ran.last_line.startswith(f"brevant odds: could not write {disk.folder / 'x.png'} (")
    assert any(reason in ran.last_line for reason in FULL) and "the figures are shown above" in ran.last_line
    assert not (disk.folder / "x.png").exists() and leftovers(disk.folder) == []


def test_live_and_records_on_a_full_disk_keep_the_run(tmp_path, small_disk):
    disk = small_disk(8 * 1024)
    if not disk.mounted:
        pytest.skip("the run's own stores grow past a per-file limit: only a small file system shows this")
    data = tmp_path / "data"
    ran = brevant(tmp_path, "live", "--seed", "3", "--data-dir", data, "--plot", disk.folder / "run.png")
    assert ran.status == 1, ran.out + ran.err
    assert "Run summary" in ran.out and "they agree" in ran.out
    assert ran.last_line.startswith(f"brevant live: could not write {disk.folder / 'run.png'} (")
    assert ran.last_line.endswith("; the run is stored")
    listed = brevant(tmp_path, "records", "--data-dir", data, "--plot", disk.folder / "again.png")
    assert listed.status == 1 and "Run 1 of" in listed.out
    assert listed.last_line.startswith(f"brevant records: could not write {disk.folder / 'again.png'} (")
    assert leftovers(disk.folder) == [] and not (disk.folder / "run.png").exists()


def read_rows(path: Path) -> list[list[str]]:
    with open(path, newline="") as file:
        return list(csv.reader(file))


FAST_GRID = ("--base-unit", "1", "--balance", "30", "--goal", "1:20:1", "--max-loss", "6:30:6")  # 100 small points


def test_a_sweep_on_a_full_disk_keeps_every_whole_row_and_resumes(tmp_path, small_disk):
    disk = small_disk(8 * 1024)  # the grid's record and a part of its CSV
    out = disk.folder / "out"
    args = [*FAST_GRID, "--out", out, "--workers", "1", "--seed", "1"]
    ran = brevant(tmp_path, "sweep", *args, preexec=disk.preexec())
    assert ran.status == 1, ran.out + ran.err
    assert "Traceback" not in ran.err
    assert ran.last_line.startswith(f"brevant sweep: cannot write to {out / 'points.csv'} (")
    assert any(reason in ran.last_line for reason in FULL)
    rows = read_rows(out / "points.csv")
    assert rows and all(len(row) == len(rows[0]) for row in rows)  # whole rows only
    kept = len(rows) - 1
    assert 0 < kept < 100 and f"{kept} of 100 points are in {out / 'points.csv'}" in ran.last_line
    assert leftovers(disk.folder) == []

    disk.free()
    resumed = brevant(tmp_path, "sweep", *args, "--no-plots", preexec=disk.preexec())
    assert resumed.status == 0, resumed.out + resumed.err
    assert f"resuming: {kept} already" in " ".join(resumed.out.split())
    again = read_rows(out / "points.csv")
    assert again[: kept + 1] == rows and len(again) == 101


# --- a sweep's CSV edited by hand ---------------------------------------------------------------------------

@pytest.mark.parametrize("cell, said", [("abc", "the percentage 'abc' is not a number"),
                                        ("", "the percentage is empty")], ids=["not a number", "empty"])
def test_a_resumed_csv_with_a_bad_percentage_is_refused_before_any_work(tmp_path, cell, said):
    out = tmp_path / "out"
    args = [*SWEEP, "--out", out, "--workers", "1", "--no-plots"]
    assert brevant(tmp_path, "sweep", *args).status == 0
    rows = read_rows(out / "points.csv")
    header = rows[0]
    rows[2][header.index("percentage")] = cell
    with open(out / "points.csv", "w", newline="") as file:
        csv.writer(file, lineterminator="\n").writerows(rows)
    before = (out / "points.csv").read_bytes()
    ran = brevant(tmp_path, "sweep", *args)
    assert ran.status == 2, ran.out + ran.err
    assert len(ran.err.strip().splitlines()) == 1 and ran.out == ""
    assert ran.last_line == (f"brevant sweep: error: {out / 'points.csv'}, line 3: {said}; nothing was changed (mend "
                             "or remove that line, or pass --restart to start the sweep afresh)")
    assert (out / "points.csv").read_bytes() == before
