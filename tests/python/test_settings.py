"""read_data_from_file and process_data on real settings files, their use of the namespace's os and json, the file
being closed on every way out, and the scan length the live driver takes from the settings file."""

import json
import os
import traceback
import types

import pytest

from support.fake_host import FakeHost
from support.settings_file import settings_file, write_settings  # noqa: F401 (a fixture)


def write(tmp_path, content, name="form_data.txt"):
    path = tmp_path / name
    path.write_text(content)
    return str(path)


def entries(error):
    return [frame.name for frame in traceback.extract_tb(error.__traceback__)]


# ----- read_data_from_file -----

@pytest.mark.parametrize("content, expected", [
    ("", None),
    ("null", None),
    ("{}", {}),
    ('{"wait": "4", "theme": "dark"}', {"wait": "4", "theme": "dark"}),
    ('  {"wait": 4}\n', {"wait": 4}),
    ("[1, 2]", [1, 2]),
])
def test_read_returns_the_parsed_document_or_none_for_an_empty_file(brevant, tmp_path, content, expected):
    value = brevant.read_data_from_file(write(tmp_path, content))
    assert value == expected and type(value) is type(expected)


@pytest.mark.parametrize("content", ["\n", "   ", '{"wait": 4', '{"wait": 4} {}'])
def test_read_of_anything_but_one_json_document_raises_the_decoding_error(brevant, tmp_path, content):
    with pytest.raises(json.JSONDecodeError) as caught:
        brevant.read_data_from_file(write(tmp_path, content))
    names = entries(caught.value)
    # The JSON reader's own entries stay beneath the module's.
    assert names.index("Brevant.read_data_from_file") < len(names) - 1


def test_read_of_a_missing_file_raises_the_file_not_found_error_of_stat(brevant, tmp_path):
    missing = str(tmp_path / "form_data.txt")
    with pytest.raises(FileNotFoundError) as caught:
        brevant.read_data_from_file(missing)
    assert caught.value.filename == missing
    assert entries(caught.value) == ["test_read_of_a_missing_file_raises_the_file_not_found_error_of_stat",
                                     "Brevant.read_data_from_file"]


def test_read_takes_the_one_argument_by_position_only(brevant, tmp_path):
    path = write(tmp_path, "{}")
    with pytest.raises(TypeError):
        brevant.read_data_from_file(file_path=path)
    with pytest.raises(TypeError):
        brevant.read_data_from_file(path, path)


class RecordingJson:
    """Stands in for the namespace's json: keeps the file it was given, answers or raises as told."""

    def __init__(self, answer=None, error=None):
        self.answer, self.error, self.files = answer, error, []

    def load(self, file):
        self.files.append(file)
        assert not file.closed and file.mode == "r"
        if self.error is not None:
            raise self.error
        return self.answer


@pytest.mark.parametrize("error", [None, ValueError("half-written"), KeyboardInterrupt()])
def test_read_parses_through_the_namespace_json_and_closes_the_file_on_every_way_out(
        brevant, monkeypatch, tmp_path, error):
    answer = object()
    recorder = RecordingJson(answer=answer, error=error)
    monkeypatch.setattr(brevant, "json", recorder)
    path = write(tmp_path, '{"wait": 1}')
    if error is None:
        assert brevant.read_data_from_file(path) is answer
    else:
        with pytest.raises(type(error)) as caught:
            brevant.read_data_from_file(path)
        assert caught.value is error
        assert "Brevant.read_data_from_file" in entries(caught.value)
    (file,) = recorder.files
    assert file.closed and file.name == path


def test_read_takes_the_size_from_the_namespace_os_and_does_not_open_an_empty_file(brevant, monkeypatch, tmp_path):
    stats = []

    def stat(path):
        stats.append(path)
        return types.SimpleNamespace(st_size=0)

    monkeypatch.setattr(brevant, "os", types.SimpleNamespace(stat=stat))
    monkeypatch.setattr(brevant, "json", RecordingJson())
    # The path names no file at all: opening it would raise.
    missing = str(tmp_path / "never-written.txt")
    assert brevant.read_data_from_file(missing) is None
    assert stats == [missing]


def test_read_opens_the_file_when_stat_reports_a_size(brevant, monkeypatch, tmp_path):
    # A size the file does not really have: the content decides, the size only gates the opening.
    monkeypatch.setattr(brevant, "os", types.SimpleNamespace(stat=lambda path: types.SimpleNamespace(st_size=1)))
    assert brevant.read_data_from_file(write(tmp_path, '{"wait": 2}')) == {"wait": 2}


# ----- process_data -----

@pytest.mark.parametrize("settings, expected", [
    ({"wait": "4"}, "4"),
    ({"wait": 4}, 4),
    ({"wait": " "}, " "),
    ({"wait": False}, False),
    ({"wait": None}, None),
    ({}, None),
    ({"Wait": 3}, None),
])
def test_process_data_returns_the_wait_member_unchanged(brevant, settings, expected):
    value = brevant.process_data(settings)
    assert value == expected and type(value) is type(expected)


def test_process_data_asks_get_for_wait_without_a_default(brevant):
    class Settings:
        def __init__(self):
            self.asked = []

        def get(self, *args, **kwargs):
            self.asked.append((args, kwargs))
            return marker

    marker = object()
    settings = Settings()
    assert brevant.process_data(settings) is marker
    assert settings.asked == [(("wait",), {})]


@pytest.mark.parametrize("settings", [[1, 2], 3, "wait", None])
def test_process_data_of_settings_that_are_not_an_object_raises_attribute_error(brevant, settings):
    with pytest.raises(AttributeError) as caught:
        brevant.process_data(settings)
    assert entries(caught.value)[-1] == "Brevant.process_data"


# ----- the scan length the live driver takes from the settings file -----

# The settings file's content, and the scan_times the live run then scans with (None: it bets without a scan).
WAIT_CASES = [
    ('{"wait": "4"}', 4),
    ('{"wait": 4, "other": [1]}', 4),  # the host's other members are not read
    ('{"wait": 4}', 4),
    ('{"wait": " 7 "}', 7),
    ('{"wait": 2.9}', 2),
    ('{"wait": true}', 1),
    ('{"wait": " "}', None),
    ('{"wait": ""}', None),
    ('{"wait": false}', None),
    ('{"wait": null}', None),
    ('{"wait": 0}', None),
    ('{"wait": "0"}', None),
    ('{"wait": -2}', None),
    ("{}", None),
]


class ScanReached(Exception):
    pass


@pytest.fixture
def live_run(brevant, monkeypatch, settings_file):
    """Starts a live run with `number` 0 on settings file content `content` and stops it at its first scan or,
    without one, at its first placement. Gives the scan_times of that scan (None without one) and the settings
    file's content afterwards."""
    fake = FakeHost()
    fake.script("is_light", default=False).script("max_bets", default=(0, 0, 0, 1000)).script("can_I_bet", default=True)
    fake.script("optimize_bet_placement", [ScanReached("placing")])
    monkeypatch.setattr(brevant, "Tablehand", fake.Tablehand)
    monkeypatch.setattr(brevant, "Live_Graph", fake.Live_Graph)
    monkeypatch.setattr(brevant, "time", fake.time)
    scans = []

    def scan_n_numbers(*args):
        scans.append(args[6])
        raise ScanReached("scanning")

    monkeypatch.setattr(brevant, "scan_n_numbers", scan_n_numbers)

    def run(content):
        write_settings(settings_file, content)
        with pytest.raises(ScanReached):
            brevant.Brevant_Strategy("Evo", 1, "USD", 1, 1000, 100, 1000, 0, "me@example.org", 1, False)
        return (scans[0] if scans else None), settings_file.read_text()

    return run


@pytest.mark.parametrize("content, scan_length", WAIT_CASES)
def test_live_run_takes_the_scan_length_from_wait_and_empties_the_file(live_run, content, scan_length):
    scan_times, left = live_run(content)
    assert scan_times == scan_length and type(scan_times) is type(scan_length)
    assert left == ""


@pytest.mark.parametrize("content", ['{"wait": "abc"}', '{"wait": "2.5"}', '{"wait": [3]}'])
def test_live_run_ends_with_the_conversion_error_for_a_wait_int_rejects(live_run, content):
    with pytest.raises((ValueError, TypeError)) as caught:
        live_run(content)
    assert "Brevant.Brevant_Strategy" in entries(caught.value)

