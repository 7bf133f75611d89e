"""Preloaded into the worker processes of a sweep's local cluster. They share the terminal's process group,
so Ctrl+C reaches them too; the sweep itself stops them cleanly, so they ignore it instead of each printing
a traceback."""
import signal


def dask_setup(worker) -> None:
    signal.signal(signal.SIGINT, signal.SIG_IGN)
