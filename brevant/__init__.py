"""The `brevant` command: live runs of the strategy at the stand-in host's virtual table, their records,
the odds of a run and sweeps over many runs."""

__version__ = "0.1.0"
