"""sqlite3 files that hold something of ours and must never be mistaken or damaged: opened read-only for
reading, recognised by their tables before anything is read or written, and probed for writing before a run
depends on them."""
from __future__ import annotations

import sqlite3
from contextlib import closing, contextmanager
from functools import cached_property
from pathlib import Path

# A database left by a writer killed inside a transaction holds a hot journal, which only a connection that
# may write can roll back; a read-only connection refuses to read it with this error.
HOT_JOURNAL = "SQLITE_READONLY_ROLLBACK"
NOT_A_DATABASE = ("file is not a database", "database disk image is malformed")


class StoreError(Exception):
    """A store that cannot be used as it stands; the message says which file and why, in one line."""


class Schema:
    """The tables a store of one kind holds: `script` creates them (CREATE TABLE IF NOT EXISTS ...), `indexes`
    the indexes its writers add (CREATE INDEX IF NOT EXISTS ...), also to a store made before them. A store is
    recognised by its tables alone, so one without the indexes is read all the same."""

    def __init__(self, what: str, script: str, indexes: str = ""):
        self.what = what  # "record store": what the messages call such a file
        self.script = script
        self.indexes = indexes

    @cached_property
    def tables(self) -> dict[str, set[str]]:
        """Each table of the script and its columns, as sqlite itself reads the script."""
        with closing(sqlite3.connect(":memory:")) as db:
            db.executescript(self.script)
            return _tables(db)

    def check(self, db: sqlite3.Connection, path: Path) -> None:
        """Refuses a database that is not a store of this kind. A database without tables is a new one; a store
        of ours holds every table of the script with at least its columns (tables of its own beside them are
        left alone)."""
        found = _tables(db)
        if not found:
            return
        missing = [name for name in self.tables if name not in found]
        if missing:
            raise StoreError(f"{path} is not a {self.what}: it has no table {', '.join(missing)} "
                             f"(it holds {', '.join(sorted(found))})")
        for name, columns in self.tables.items():
            lacking = sorted(columns - found[name])
            if lacking:
                raise StoreError(f"{path} is not a {self.what}: its table {name} has no column {', '.join(lacking)}")


def _tables(db: sqlite3.Connection) -> dict[str, set[str]]:
    names = [name for (name,) in db.execute(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")]
    return {name: {row[1] for row in db.execute(f"PRAGMA table_info({_quoted(name)})")} for name in names}


def _quoted(name: str) -> str:
    return '"' + name.replace('"', '""') + '"'


def open_for_reading(path: Path, schema: Schema) -> sqlite3.Connection | None:
    """A read-only connection to the store at `path`, None when there is no file. Nothing is created or
    written, except that a hot journal left by a killed writer is rolled back first, as any sqlite writer
    would (that needs write access; without it the store cannot be read consistently and is refused)."""
    path = Path(path)
    if not path.exists():
        return None
    try:
        try:
            return _checked(_read_only(path), path, schema)
        except sqlite3.OperationalError as error:
            if getattr(error, "sqlite_errorname", None) != HOT_JOURNAL:
                raise
        try:
            with closing(sqlite3.connect(path)) as recovering:
                recovering.execute("SELECT COUNT(*) FROM sqlite_master").fetchone()  # rolls the journal back
        except sqlite3.Error as error:
            raise StoreError(f"{path} cannot be read: a write to it was cut off, and rolling that back needs "
                             f"write access ({error})") from None
        return _checked(_read_only(path), path, schema)
    except sqlite3.Error as error:
        raise StoreError(_reason(path, schema, error, "read")) from None


@contextmanager
def reading(path: Path, schema: Schema):
    """`open_for_reading` for a `with` block: the connection, or None when there is no file. An sqlite error
    while reading (a store damaged past its first pages) refuses the store as a whole."""
    db = open_for_reading(path, schema)
    try:
        yield db
    except sqlite3.Error as error:
        raise StoreError(_reason(Path(path), schema, error, "read")) from None
    finally:
        if db is not None:
            db.close()


def _read_only(path: Path) -> sqlite3.Connection:
    return sqlite3.connect(f"{path.absolute().as_uri()}?mode=ro", uri=True)


def _checked(db: sqlite3.Connection, path: Path, schema: Schema) -> sqlite3.Connection:
    try:
        schema.check(db, path)
    except BaseException:
        db.close()
        raise
    return db


def open_for_writing(path: Path, schema: Schema) -> sqlite3.Connection:
    """A connection to the store at `path` (made, with its folder, when missing) holding every table of the
    schema; a file that is not such a store is refused before anything is written to it."""
    path = Path(path)
    try:
        path.parent.mkdir(parents=True, exist_ok=True)
        db = sqlite3.connect(path)
    except (OSError, sqlite3.Error) as error:
        raise StoreError(_reason(path, schema, error, "written")) from None
    try:
        _checked(db, path, schema)
        if schema.tables.keys() - _tables(db).keys():
            db.executescript(f"BEGIN; {schema.script}; COMMIT;")  # all the tables or none
        if schema.indexes:
            db.executescript(schema.indexes)
    except sqlite3.Error as error:
        db.close()
        raise StoreError(_reason(path, schema, error, "written")) from None
    except BaseException:
        db.close()
        raise
    return db


def check_writable(path: Path, schema: Schema) -> None:
    """Makes sure a run can write to the store before it depends on it: the file is one of ours (or new) and
    takes a write, here one of its header that is rolled back at once."""
    with closing(open_for_writing(path, schema)) as db:
        try:
            db.isolation_level = None
            db.execute("BEGIN IMMEDIATE")
            (version,) = db.execute("PRAGMA user_version").fetchone()
            db.execute(f"PRAGMA user_version = {int(version)}")
            db.execute("ROLLBACK")
        except sqlite3.Error as error:
            raise StoreError(_reason(path, schema, error, "written")) from None


def _reason(path: Path, schema: Schema, error: Exception, done: str) -> str:
    text = str(error)
    if isinstance(error, sqlite3.DatabaseError) and text in NOT_A_DATABASE:
        return f"{path} is not a {schema.what}: {text}"
    return f"{path} cannot be {done}: {text}"
