"""The per-user data folder of the `brevant` command: where live runs keep their records and mail unless
`--data-dir` says otherwise (platformdirs: $XDG_DATA_HOME/brevant, by default ~/.local/share/brevant)."""
from pathlib import Path

APP_NAME = "brevant"


def default_data_dir() -> Path:
    import platformdirs

    return platformdirs.user_data_path(APP_NAME, appauthor=False)
