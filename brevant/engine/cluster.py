"""Running points on Dask distributed: a LocalCluster of worker processes on this machine, or the workers of
an existing scheduler. Each point is one task with a key derived from its inputs, so a point is computed once
per run however the cluster reschedules it (a worker that dies has its tasks redone elsewhere)."""
from __future__ import annotations

import hashlib
import logging
import os
import time
from contextlib import contextmanager

from brevant.errors import Failed


class ClusterError(Failed):
    """The cluster cannot be reached or cannot run the points; the message says why."""


class PointFailed(Failed):
    def __init__(self, name, error: BaseException):
        super().__init__(f"{name}: {type(error).__name__}: {error}")
        self.name = name
        self.error = error


# Dask's own logging talks about worker start-ups and losses; a sweep shows its progress bar instead.
_QUIET_LOGGERS = ("distributed", "tornado", "bokeh")


def _quiet() -> None:
    for name in _QUIET_LOGGERS:
        logging.getLogger(name).setLevel(logging.ERROR)


@contextmanager
def open_client(scheduler: str | None, workers: int | None, *, connect_timeout: float = 20):
    """A Dask client: on the scheduler at `scheduler`, else on a LocalCluster of `workers` single-threaded
    worker processes (one per core by default) that is shut down on leaving."""
    _quiet()
    try:
        import distributed
    except ImportError as error:
        raise ClusterError(f"sweeps run on Dask distributed, which is not installed here ({error}); "
                           "pip install 'dask[distributed]'") from None

    cluster = None
    try:
        if scheduler:
            deadline = time.monotonic() + connect_timeout
            try:
                _handshake(scheduler, connect_timeout)
                client = distributed.Client(scheduler, timeout=max(0.1, deadline - time.monotonic()),
                                            set_as_default=False)
            except (OSError, TimeoutError, ValueError) as error:
                raise ClusterError(f"cannot reach the Dask scheduler at {scheduler}: {error}") from None
        else:
            # On loopback only; the scheduler's HTTP server runs even without a dashboard, and would take the
            # fixed port 8787 (warning when another cluster holds it) unless given an address of its own.
            # Its workers' own logs stay silent up to their errors: a point that fails reaches the sweep
            # through its task, a worker that dies has its tasks redone, and a worker whose heartbeat meets
            # the scheduler already shut down (a sweep stopped by a full disk, say) would print a traceback.
            cluster = distributed.LocalCluster(
                n_workers=workers or os.cpu_count() or 1, threads_per_worker=1, processes=True, host="127.0.0.1",
                dashboard_address=None, scheduler_kwargs={"dashboard_address": "127.0.0.1:0"},
                silence_logs=logging.CRITICAL, preload=["brevant.engine.local_worker"])
            client = distributed.Client(cluster, set_as_default=False)
    except BaseException:
        if cluster is not None:
            cluster.close()
        raise
    try:
        yield client
    finally:
        client.close()
        if cluster is not None:
            cluster.close()


def _handshake(scheduler: str, timeout: float) -> None:
    """Connects to the scheduler and waits for its answer to the handshake, all within `timeout` seconds.
    Dask's own connect bounds the connection but waits for the handshake without end, so a peer that accepts
    and never speaks would hold the sweep for ever; this bounds the whole of it, and Ctrl+C ends it at once."""
    import asyncio

    from distributed.comm import connect

    async def handshake():
        try:
            comm = await asyncio.wait_for(connect(scheduler, timeout=timeout), timeout)
        except TimeoutError:
            raise TimeoutError(f"no answer to the handshake within {timeout:g} s (--connect-timeout)") from None
        await comm.close()

    asyncio.run(handshake())


def check_workers(client) -> int:
    """Asks every connected worker to import what a point needs; refuses the cluster if one cannot.
    Returns the number of worker threads connected now (0 for a scheduler still waiting for workers)."""
    from .points import probe

    answers = client.run(probe, on_error="return")
    broken = {address: answer for address, answer in answers.items() if isinstance(answer, BaseException)}
    if broken:
        address, error = next(iter(broken.items()))
        raise ClusterError(f"the Dask worker at {address} cannot evaluate points ({type(error).__name__}: "
                           f"{error}); start the workers from an environment where brevant and Brevant_Odds "
                           "are installed")
    return sum(client.nthreads().values())


class Session:
    """The cluster of one sweep, opened on first use: a sweep whose points are all in its files already
    (a finished sweep rerun to redraw its plots) starts no cluster at all."""

    def __init__(self, scheduler: str | None, workers: int | None, on_open=None, connect_timeout: float = 20):
        self.scheduler, self.workers, self.on_open = scheduler, workers, on_open
        self.connect_timeout = connect_timeout
        self._context = self._client = None
        self.threads = 0

    def client(self):
        if self._client is None:
            context = open_client(self.scheduler, self.workers, connect_timeout=self.connect_timeout)
            self._client = context.__enter__()
            self._context = context
            self.threads = check_workers(self._client)
            if self.on_open is not None:
                self.on_open(self._client, self.threads)
        return self._client

    @property
    def opened(self) -> bool:
        return self._client is not None

    def __enter__(self):
        return self

    def __exit__(self, *exc_info):
        if self._context is not None:
            context, self._context, self._client = self._context, None, None
            context.__exit__(*exc_info)
        return False


def task_key(kind: str, args: tuple) -> str:
    return f"brevant-{kind}-" + hashlib.blake2b(repr(args).encode(), digest_size=12).hexdigest()


def run_jobs(session: Session, jobs, on_done) -> None:
    """Runs `jobs` ((name, kind, function, args) each) on the session's cluster. `on_done(name, result)` is
    called on this thread as each finishes, in completion order, and may return further jobs to run. On any
    error or interrupt the outstanding tasks are cancelled and the error passes on."""
    jobs = list(jobs)
    if not jobs:
        return
    import distributed

    client = session.client()
    pending: dict[str, tuple] = {}
    queue = distributed.as_completed(loop=client.loop)

    def submit(batch) -> None:
        for name, kind, function, args in batch:
            key = task_key(kind, args)
            if key in pending:
                pending[key][1].append(name)
                continue
            future = client.submit(function, *args, key=key, pure=False)
            pending[key] = (future, [name])
            queue.add(future)

    try:
        submit(jobs)
        for future in queue:
            _, names = pending.pop(future.key)
            try:
                result = future.result()
            except Exception as error:
                raise PointFailed(names[0], error) from error
            finally:
                future.release()
            for name in names:
                submit(on_done(name, result) or ())
    except BaseException:
        client.cancel([future for future, _ in pending.values()], force=True)
        raise
