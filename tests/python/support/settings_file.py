"""The live driver's settings file for tests: "form_data.txt" in the folder "Quillmark_Roulette" under APPDATA.

    from support.settings_file import settings_file, write_settings  # settings_file is a fixture
"""
import pytest


@pytest.fixture
def settings_file(tmp_path, monkeypatch):
    """The settings file's path under a fresh APPDATA (the test's folder). Neither the file nor its folder exists
    until a test writes it."""
    monkeypatch.setenv("APPDATA", str(tmp_path))
    return tmp_path / "Quillmark_Roulette" / "form_data.txt"


def write_settings(path, content):
    """Writes the settings as the host would, making the folder when it is missing."""
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(content)
