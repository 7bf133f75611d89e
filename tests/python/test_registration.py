# Tests of Add_strategy_Brevant: the registration its import applies to the host's page,
# add_code_after_line called directly, the rewrite that never leaves a page half written,
# and a failing module-level statement (the loading rules shared with Brevant: test_loading.py).
import builtins
import contextlib
import errno
import importlib.util
import io
import os
import re
import stat
import sys
import traceback
import types

import pytest

from registration_support import (
    CODE1, ENTRY_LINE, MODULE, REPORT_FAILURE, TARGET, host_folder, module_file, platform_text, run_python,
    run_report)

FUNCTION_ENTRY = f"{MODULE}.add_code_after_line"
INIT_ENTRY = f"init {MODULE}"
NOT_FOUND = f"Target line '{TARGET}' not found in file. Code not added."

MENU = ('<select id="strategy">\n'
        '    <option value="Aster">Aster</option>\n'
        f'    {TARGET}\n'
        '    <option value="Zelwyn">Zelwyn</option>\n'
        '</select>\n')
MENU_REGISTERED = ('<select id="strategy">\n'
                   '    <option value="Aster">Aster</option>\n'
                   f'    {TARGET}\n'
                   f'{ENTRY_LINE}\n'
                   '    <option value="Zelwyn">Zelwyn</option>\n'
                   '</select>\n')
UNCHANGED = "unchanged"


def entry_names(tb) -> list[str]:
    return [entry.name for entry in traceback.extract_tb(tb)]


# ----- the registration, one fresh process per import -----

PAGE_CASES = [
    pytest.param(MENU, 1, MENU_REGISTERED, [], id="entry after a middle line"),
    pytest.param(MENU.replace("\n", "\r\n").replace("</select>\r\n", "</select>\r"), 1,
                 MENU_REGISTERED, [], id="any line end read, the platform's written"),
    pytest.param(f"<select>\n    {TARGET}", 1,
                 f"<select>\n    {TARGET}\n{ENTRY_LINE}\n", [], id="matching last line without line end"),
    pytest.param(f"{TARGET}\n<hr>\n{TARGET}\n", 1,
                 f"{TARGET}\n{ENTRY_LINE}\n<hr>\n{TARGET}\n", [], id="only the first of two matching lines"),
    pytest.param(f'<div><select>{TARGET}<option value="Zelwyn">Zelwyn</option></select></div>\n<p>\n', 1,
                 f'<div><select>{TARGET}<option value="Zelwyn">Zelwyn</option></select></div>\n{ENTRY_LINE}\n<p>\n',
                 [], id="target between other markup"),
    pytest.param('<select>\n    <option value="Orrinmoor">Orrinmoor</option>\n</select>\n', 1, UNCHANGED,
                 [NOT_FOUND], id="no space after the closing tag"),
    pytest.param(f"<select>\n    {TARGET.replace('Orrinmoor<', 'orrinmoor<')}\n</select>\n", 1, UNCHANGED,
                 [NOT_FOUND], id="the test is case-sensitive"),
    pytest.param("", 1, UNCHANGED, [NOT_FOUND], id="empty page"),
    pytest.param(None, 1, None, ["An error occurred: [Errno 2] No such file or directory: {page!r}"],
                 id="no page at all"),
    pytest.param(MENU, 2, MENU_REGISTERED.replace(f"{ENTRY_LINE}\n", f"{ENTRY_LINE}\n{ENTRY_LINE}\n"), [],
                 id="two processes one after the other"),
]


@pytest.mark.parametrize("page, runs, expected, printed", PAGE_CASES)
def test_import_registers_the_strategy_once_per_process(tmp_path, page, runs, expected, printed):
    folder = host_folder(tmp_path / "host")
    index = folder / "index.html"
    if page is not None:
        index.write_bytes(page.encode())

    lines = []
    for _ in range(runs):
        result = run_python(folder, f"import {MODULE}")
        assert result.returncode == 0, result.stderr
        assert result.stderr == ""
        lines += result.stdout.splitlines()

    assert lines == [line.format(page=str(index)) for line in printed]
    if page is None:
        assert not index.exists()
    elif expected is UNCHANGED:
        assert index.read_bytes() == page.encode()
    else:
        assert index.read_bytes() == platform_text(expected)
    # The rewrite leaves nothing of its own behind.
    assert sorted(os.listdir(folder)) == sorted({module_file().name} | ({"index.html"} if page is not None else set()))


def test_packaged_host_keeps_its_page_in_the_packager_folder(tmp_path):
    folder = host_folder(tmp_path / "install")
    (folder / "index.html").write_bytes(MENU.encode())
    packaged = tmp_path / "packaged"
    packaged.mkdir()
    (packaged / "index.html").write_bytes(MENU.encode())

    report = run_report(folder, f"import sys; sys._MEIPASS = {str(packaged)!r}\n"
                                f"import json, {MODULE} as m\n"
                                "print(json.dumps({'base_path': m.base_path, 'page': m.file_path_html}))")

    assert report == {"base_path": str(packaged), "page": os.path.join(str(packaged), "index.html"), "printed": []}
    assert (packaged / "index.html").read_bytes() == platform_text(MENU_REGISTERED)
    assert (folder / "index.html").read_bytes() == MENU.encode()


# ----- the module in this process, loaded from a folder without a page -----

@pytest.fixture(scope="session")
def registration(tmp_path_factory):
    folder = host_folder(tmp_path_factory.mktemp("registration_module"))
    loading = importlib.util.spec_from_file_location(MODULE, folder / module_file().name)
    module = importlib.util.module_from_spec(loading)
    with contextlib.redirect_stdout(io.StringIO()):  # the missing page is reported
        loading.loader.exec_module(module)
    return module


def test_namespace_in_the_order_it_is_made(registration):
    names = list(vars(registration))
    assert names == ["__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__", "__builtins__",
                     "os", "sys", "add_code_after_line", "code1", "base_path", "file_path_html", "__test__"]
    assert registration.__builtins__ is builtins
    assert registration.os is os and registration.sys is sys
    assert registration.code1 == CODE1
    own_folder = os.path.dirname(os.path.abspath(registration.__file__))
    assert registration.base_path == own_folder
    assert registration.file_path_html == os.path.join(own_folder, "index.html")
    assert registration.__test__ == {}

    function = registration.add_code_after_line
    assert type(function) is types.BuiltinFunctionType
    assert (function.__name__, function.__module__, function.__doc__) == ("add_code_after_line", MODULE, None)


BINDING_ERRORS = [
    pytest.param((), {}, "add_code_after_line() takes exactly 3 positional arguments (0 given)", id="none"),
    pytest.param(("p", "c"), {}, "add_code_after_line() takes exactly 3 positional arguments (2 given)",
                 id="too few"),
    pytest.param(("p", "c", "t", "x"), {}, "add_code_after_line() takes exactly 3 positional arguments (4 given)",
                 id="too many"),
    pytest.param((), {"file_path": "p", "target_line": "t"},
                 "add_code_after_line() takes exactly 3 positional arguments (1 given)",
                 id="missing one counts the parameters before it"),
    pytest.param(("p", "c"), {"bogus": 1}, "add_code_after_line() takes exactly 3 positional arguments (2 given)",
                 id="missing reported before unexpected"),
    pytest.param(("p", "c", "t"), {"bogus": 1}, "add_code_after_line() got an unexpected keyword argument 'bogus'",
                 id="unexpected keyword"),
    pytest.param(("p", "c", "t"), {"file_path": "p"},
                 "add_code_after_line() got multiple values for keyword argument 'file_path'", id="repeated"),
]


@pytest.mark.parametrize("args, kwargs, message", BINDING_ERRORS)
def test_binding_errors(registration, capsys, args, kwargs, message):
    with pytest.raises(TypeError) as info:
        registration.add_code_after_line(*args, **kwargs)
    assert str(info.value) == message
    assert entry_names(info.tb)[-1] == FUNCTION_ENTRY
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize("call", [
    pytest.param(lambda f, page: f(str(page), "[inserted]", "Orrinmoor"), id="by position"),
    pytest.param(lambda f, page: f(target_line="Orrinmoor", code_to_add="[inserted]", file_path=page),
                 id="by name in another order"),
])
def test_direct_insertion_without_line_feeds_joins_the_lines(registration, tmp_path, capsys, call):
    page = tmp_path / "page.txt"
    page.write_bytes(b"first Orrinmoor line\nsecond line\nthird line\n")

    assert call(registration.add_code_after_line, page) is None

    assert page.read_bytes() == platform_text("first Orrinmoor line[inserted]second line\nthird line\n")
    assert capsys.readouterr().out == ""


# Patterns: `{path}` stands for the page's path as the runtime's error texts quote it.
PRINTED_FAILURES = [
    pytest.param(None, CODE1, TARGET, r"An error occurred: \[Errno 2\] No such file or directory: {path}",
                 id="missing file"),
    pytest.param(b"\x81<select>\n" + TARGET.encode() + b"\n", CODE1, TARGET,
                 r"An error occurred: '[\w-]+' codec can't decode byte 0x81 in position 0: .+", id="undecodable"),
    pytest.param(MENU.encode(), CODE1, 5,
                 re.escape("An error occurred: 'in <string>' requires string as left operand, not int"),
                 id="target not text"),
    pytest.param(b"", CODE1, 5, re.escape("Target line '5' not found in file. Code not added."),
                 id="target not text on an empty page is never tested"),
    pytest.param(MENU.encode(), 5, TARGET,
                 re.escape("An error occurred: write() argument must be str, not int"), id="insertion not text"),
]


@pytest.mark.parametrize("content, code, target, pattern", PRINTED_FAILURES)
def test_failures_are_printed_and_the_page_kept(registration, tmp_path, capsys, content, code, target, pattern):
    page = tmp_path / "page.html"
    if content is not None:
        page.write_bytes(content)

    assert registration.add_code_after_line(str(page), code, target) is None

    printed = capsys.readouterr().out
    assert re.fullmatch(pattern.replace("{path}", re.escape(repr(str(page)))) + "\n", printed), printed
    assert sorted(os.listdir(tmp_path)) == ([] if content is None else ["page.html"])
    if content is not None:
        assert page.read_bytes() == content


class FailingPath:
    """A path whose conversion raises: how an error of any family reaches the function."""

    def __init__(self, error):
        self.error = error

    def __fspath__(self):
        raise self.error


@pytest.mark.parametrize("error, printed", [
    pytest.param(ValueError("no such host folder"), "An error occurred: no such host folder\n", id="Exception"),
    pytest.param(KeyboardInterrupt(), None, id="KeyboardInterrupt"),
    pytest.param(SystemExit(3), None, id="SystemExit"),
])
def test_only_the_exception_family_is_caught(registration, capsys, error, printed):
    if printed is not None:
        assert registration.add_code_after_line(FailingPath(error), CODE1, TARGET) is None
    else:
        with pytest.raises(type(error)) as info:
            registration.add_code_after_line(FailingPath(error), CODE1, TARGET)
        assert info.value is error
        names = entry_names(info.tb)
        assert FUNCTION_ENTRY in names and names.index(FUNCTION_ENTRY) == len(names) - 2  # beneath: __fspath__
    assert capsys.readouterr().out == (printed or "")


def test_open_is_bound_at_load_and_print_looked_up_at_use(registration, tmp_path, monkeypatch):
    page = tmp_path / "page.html"
    page.write_bytes(b"<p>\n")
    said = []

    def replaced_open(*args, **kwargs):
        raise AssertionError("the open bound at load is used")

    monkeypatch.setattr(builtins, "open", replaced_open)
    monkeypatch.setattr(builtins, "print", said.append)
    registration.add_code_after_line(str(page), CODE1, TARGET)
    monkeypatch.undo()

    assert said == [NOT_FOUND]


# ----- the rewrite: a temporary file beside the page, renamed over it -----

def big_page() -> bytes:
    # Far more than the text layer buffers, so bytes reach the temporary file before the failure.
    lines = [f'<option value="filler{i:05}">filler number {i:05}</option>\n' for i in range(3000)]
    return ("".join(lines) + f"    {TARGET}\n</select>\n").encode()


def raising(error):
    def replacement(*args):
        raise error
    return replacement


# A lone surrogate has no encoding in any codec: the first row fails whatever the default encoding is.
INJECTED_FAILURES = [
    pytest.param("\n\ud800\n", None, r"An error occurred: '[\w-]+' codec can't encode character '\\ud800' "
                                     r"in position 1: .+", id="unencodable insertion"),
    pytest.param(CODE1, ("fsync", OSError(errno.EIO, os.strerror(errno.EIO))),
                 re.escape(f"An error occurred: [Errno {errno.EIO}] {os.strerror(errno.EIO)}"), id="sync fails"),
    pytest.param(CODE1, ("replace", OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))),
                 re.escape(f"An error occurred: [Errno {errno.ENOSPC}] {os.strerror(errno.ENOSPC)}"),
                 id="rename fails"),
    pytest.param(CODE1, ("fsync", KeyboardInterrupt()), None, id="interrupted while writing"),
]


@pytest.mark.parametrize("code, failure, pattern", INJECTED_FAILURES)
def test_failed_rewrite_leaves_the_page_and_no_temporary_file(registration, tmp_path, monkeypatch, capsys,
                                                              code, failure, pattern):
    page = tmp_path / "index.html"
    original = big_page()
    page.write_bytes(original)
    removed = []  # (name, size) of each file removed while the function ran
    real_unlink = os.unlink

    def watched_unlink(path, *args, **kwargs):
        removed.append((os.path.basename(path), os.path.getsize(path)))
        return real_unlink(path, *args, **kwargs)

    monkeypatch.setattr(os, "unlink", watched_unlink)
    if failure is not None:
        monkeypatch.setattr(os, failure[0], raising(failure[1]))

    if pattern is not None:
        assert registration.add_code_after_line(str(page), code, TARGET) is None
    else:
        with pytest.raises(KeyboardInterrupt) as info:
            registration.add_code_after_line(str(page), code, TARGET)
        assert FUNCTION_ENTRY in entry_names(info.tb)
    monkeypatch.undo()

    printed = capsys.readouterr().out
    assert re.fullmatch(f"{pattern}\n", printed) if pattern is not None else printed == "", printed
    assert page.read_bytes() == original
    assert os.listdir(tmp_path) == ["index.html"]
    # The failure came after content had been written: the removed temporary file held some.
    [(name, size)] = removed
    assert name.startswith(".index.html.") and size > 0


@pytest.mark.skipif(os.name == "nt", reason="POSIX permission bits and links")
def test_rewrite_keeps_permission_bits_and_links(registration, tmp_path):
    target = tmp_path / "site" / "index.html"
    target.parent.mkdir()
    target.write_bytes(MENU.encode())
    target.chmod(0o640)
    link = tmp_path / "index.html"
    link.symlink_to(target)

    registration.add_code_after_line(str(link), CODE1, TARGET)

    assert link.is_symlink() and link.resolve() == target
    assert target.read_bytes() == platform_text(MENU_REGISTERED)
    assert stat.S_IMODE(target.stat().st_mode) == 0o640
    assert sorted(os.listdir(target.parent)) == ["index.html"]


@pytest.mark.skipif(hasattr(os, "geteuid") and os.geteuid() == 0, reason="root may write a read-only page")
def test_read_only_page_is_refused_as_in_place(registration, tmp_path, capsys):
    page = tmp_path / "index.html"
    page.write_bytes(MENU.encode())
    page.chmod(0o444)

    registration.add_code_after_line(str(page), CODE1, TARGET)

    assert capsys.readouterr().out == f"An error occurred: [Errno 13] Permission denied: {str(page)!r}\n"
    assert page.read_bytes() == MENU.encode()


# ----- a failing statement, one fresh process each (the rules shared with Brevant: test_loading.py) -----

FAILING_IMPORTS = [
    pytest.param("saved = sys.modules['os']; sys.modules['os'] = None", "sys.modules['os'] = saved",
                 "ModuleNotFoundError", "import of os halted; None in sys.modules", [INIT_ENTRY], id="os missing"),
    pytest.param("class Unreadable(types.ModuleType):\n"
                 "    def __getattr__(self, name):\n"
                 "        raise ValueError('packager state unreadable')\n"
                 "saved = sys.modules['sys']; sys.modules['sys'] = Unreadable('sys')",
                 "sys.modules['sys'] = saved",
                 "ValueError", "packager state unreadable", [INIT_ENTRY], id="packager folder lookup fails"),
    pytest.param("def interrupted(fd):\n    raise KeyboardInterrupt\n"
                 "saved = os.fsync; os.fsync = interrupted", "os.fsync = saved",
                 "KeyboardInterrupt", "", [INIT_ENTRY, FUNCTION_ENTRY], id="interrupted while writing"),
]


@pytest.mark.parametrize("break_it, mend_it, error_type, error_text, entries", FAILING_IMPORTS)
def test_failing_statement_fails_the_import_and_a_retry_starts_afresh(tmp_path, break_it, mend_it, error_type,
                                                                       error_text, entries):
    folder = host_folder(tmp_path / "host")
    (folder / "index.html").write_bytes(MENU.encode())

    report = run_report(folder, REPORT_FAILURE + f"""
import os, sys, types
{break_it}
try:
    import {MODULE}
    failed = None
except BaseException as error:
    failed = failure(error)
{mend_it}
page_after_failure = open("index.html", newline="").read()
import {MODULE}
print(json.dumps({{"failed": failed, "page_after_failure": page_after_failure, "loaded": "{MODULE}" in sys.modules}}))
""")

    failed = report["failed"]
    assert (failed["type"], failed["text"]) == (error_type, error_text)
    assert [name for name in failed["entries"] if name in (INIT_ENTRY, FUNCTION_ENTRY)] == entries
    assert report["page_after_failure"] == MENU
    assert report["loaded"] is True
    assert (folder / "index.html").read_bytes() == platform_text(MENU_REGISTERED)
    assert sorted(os.listdir(folder)) == sorted([module_file().name, "index.html"])
