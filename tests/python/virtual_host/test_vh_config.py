"""Settings of the stand-in host from the environment, as a command-line run gives them."""
from decimal import Decimal
from pathlib import Path

import pytest

import Tablehand
from roulette.clock import VirtualClock, WallClock
from roulette.config import Config


def test_environment_overrides_the_defaults():
    config = Config.from_env({
        "BREVANT_VH_SEED": "42", "BREVANT_VH_CLOCK": "wall", "BREVANT_VH_BANKROLL": "250.50",
        "BREVANT_VH_DATA_DIR": "~/vh", "BREVANT_VH_SMTP_HOST": "mail.example.test", "BREVANT_VH_SMTP_PORT": "2525",
        "BREVANT_VH_SMTP_STARTTLS": "no", "BREVANT_VH_AUTO_CLOSE": "2.5", "BREVANT_VH_HEADLESS": "1",
        "BREVANT_VH_LIGHT_CALLS": "3", "BREVANT_VH_PLACEMENT": "double", "BREVANT_VH_OUTBOX": "",
        "BREVANT_VH_SMTP_TIMEOUT": "2.5",
    })
    assert (config.seed, config.clock, config.bankroll) == (42, "wall", "250.50")
    assert config.data_dir == Path.home() / "vh" and config.outbox_path == Path.home() / "vh" / "outbox"
    assert (config.smtp_host, config.smtp_port, config.smtp_starttls, config.smtp_timeout) == \
        ("mail.example.test", 2525, False, 2.5)
    assert (config.auto_close, config.headless, config.light_calls, config.placement) == (2.5, True, 3, "double")


@pytest.mark.parametrize("variable, text, match", [
    ("BREVANT_VH_CLOCK", "sundial", "clock must be"),
    ("BREVANT_VH_PLACEMENT", "random", "placement must be"),
    ("BREVANT_VH_HEADLESS", "maybe", "BREVANT_VH_HEADLESS='maybe'"),
    ("BREVANT_VH_SMTP_PORT", "smtp", "BREVANT_VH_SMTP_PORT='smtp'"),
    ("BREVANT_VH_SMTP_TIMEOUT", "soon", "BREVANT_VH_SMTP_TIMEOUT='soon'"),
    ("BREVANT_VH_SMTP_TIMEOUT", "0", "smtp_timeout must be a positive number of seconds"),
    ("BREVANT_VH_SMTP_TIMEOUT", "nan", "smtp_timeout must be a positive number of seconds"),
])
def test_bad_settings_are_refused_with_their_name(variable, text, match):
    with pytest.raises(ValueError, match=match):
        Config.from_env({variable: text})


def test_configure_reads_the_environment_and_takes_changes(monkeypatch, tmp_path):
    monkeypatch.setenv("BREVANT_VH_DATA_DIR", str(tmp_path))
    monkeypatch.setenv("BREVANT_VH_BANKROLL", "77.70")
    config = Tablehand.configure(clock="wall")
    assert Tablehand.get_config() is config and config.data_dir == tmp_path
    assert isinstance(Tablehand.get_clock(), WallClock)
    assert Tablehand.table_state("Evo", 1).balance == Tablehand.table_state("Evo", 2).balance == Decimal("77.70")
    Tablehand.configure(Config(data_dir=tmp_path))
    assert isinstance(Tablehand.get_clock(), VirtualClock)
    assert Tablehand.table_state("Evo", 1).balance == 1000
