# Fresh interpreter processes for tests of loading and of long computations: each starts
# with nothing imported, the stand-in host on its path when asked, and folders of its own
# first on sys.path.
import os
import signal
import subprocess
import sys
import textwrap
import time
from pathlib import Path

from .hostpath import host_path


def python_environment(*, path=(), host=True, env=None):
    """The environment of a test interpreter: `path` entries first on its path, then the stand-in host (when
    `host`), then the test run's own PYTHONPATH; the developer's warning settings left out."""
    full_env = dict(os.environ)
    full_env.pop("PYTHONWARNINGS", None)
    full_env.update(env or {})
    entries = [str(p) for p in path] + ([str(host_path())] if host else [])
    if full_env.get("PYTHONPATH"):
        entries.append(full_env["PYTHONPATH"])
    full_env["PYTHONPATH"] = os.pathsep.join(entries)
    return full_env


def run_python(code, *, path=(), host=True, cwd=None, env=None, args=(), timeout=120):
    """Runs `code` in a new interpreter of the test environment and returns the finished process."""
    return subprocess.run(
        [sys.executable, *args, "-c", textwrap.dedent(code)],
        cwd=cwd, env=python_environment(path=path, host=host, env=env), capture_output=True, text=True,
        timeout=timeout,
    )


def start_python(code, *, path=(), host=True, env=None):
    """Starts `code` in a new interpreter of the test environment; its output comes through a pipe."""
    return subprocess.Popen([sys.executable, "-c", textwrap.dedent(code)], stdout=subprocess.PIPE, text=True,
                            env=python_environment(path=path, host=host, env=env))


def start_long_call(module, call, *, before="", host=True):
    """A child interpreter that imports `module`, runs `before`, says "started", then runs the long `call`;
    an interrupt ends the call with the line "interrupted <monotonic time>" ("finished <time>" if it ends)."""
    code = f"""
import sys, time, threading
import {module}
{before}
print("started", flush=True)
try:
    {call}
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), flush=True)
else:
    print("finished", time.monotonic(), flush=True)
"""
    child = start_python(code, host=host)
    assert child.stdout.readline().strip() == "started"
    return child


def seconds_to_interrupt(child, after):
    """Sends SIGINT to a long call's child `after` seconds into it; the seconds until the call ended by
    KeyboardInterrupt."""
    time.sleep(after)
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=30)
    word, when = out.split()
    assert word == "interrupted"
    return float(when) - sent


# Code for a child interpreter: a thread that asks to wake every millisecond and records each wait; at exit
# the child prints how many waits there were and the longest. A call that held the interpreter would stop it.
COUNTING_THREAD = """
import atexit, threading, time
gaps = []
def count():
    last = time.perf_counter()
    while True:
        now = time.perf_counter()
        gaps.append(now - last)
        last = now
        time.sleep(0.001)
threading.Thread(target=count, daemon=True).start()
time.sleep(0.05)
atexit.register(lambda: print(len(gaps), max(gaps[1:]), flush=True))
"""


def waits_until_interrupted(child, seconds=1.0):
    """Lets a child that runs COUNTING_THREAD beside a long call go on for `seconds`, then interrupts it with
    SIGINT; the call must end by KeyboardInterrupt (its first line "interrupted ..."). Returns how many waits
    the thread made, and the longest in seconds."""
    time.sleep(seconds)
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=30)
    interrupted, counted = out.strip().splitlines()
    assert interrupted.startswith("interrupted")
    count, largest = counted.split()
    return int(count), float(largest)


def copy_module(origin: Path, folder: Path) -> Path:
    """A copy of a built module file in `folder`, under the same file name."""
    folder.mkdir(parents=True, exist_ok=True)
    target = folder / origin.name
    target.write_bytes(origin.read_bytes())
    return target
