# Fresh interpreter processes for tests of loading and of long computations: each starts
# with nothing imported, the stand-in host on its path when asked, and folders of its own
# first on sys.path.
import json
import os
import signal
import statistics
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


# ----- long calls against Python code, in turn in one child -----
#
# A long native call is measured against Python code run in the same child, in turn with it, so that whatever
# the machine is doing at the time weighs on both alike: no time is bounded absolutely. Each round runs one kind
# of work until the parent interrupts it with SIGINT:
#   "call"       the long call itself;
#   "python"     pure-Python statements: the interpreter hands itself to other threads every switch interval
#                and takes a signal between any two of them;
#   "statements" Python code whose every statement takes ANSWER_SECONDS without a look at signals (sum over a
#                range runs in C): it answers Ctrl+C within that time, the time the long calls promise.

ANSWER_SECONDS = 0.1
ROUND_SECONDS = 0.3  # how long a call or Python code runs before it is interrupted

LONG_CALL_CHILD = """
import json, sys, threading, time
import {module}

wakes = []  # when the counting thread woke, if it runs


def count():
    while True:
        wakes.append(time.monotonic())
        time.sleep(0.001)


if {counting_thread}:
    threading.Thread(target=count, daemon=True).start()
    time.sleep(0.05)


def python_code():
    x = 0
    while True:
        x += 1


def timed(length):
    started = time.perf_counter()
    sum(range(length))
    return time.perf_counter() - started


# The length of the slow statement, from the fastest of three timings.
unit = 10 ** 6
slow = max(unit, int(unit * {answer_seconds} / min(timed(unit) for _ in range(3))))


def statements():
    while True:
        sum(range(slow))


def the_call():
    {call}


work = {{"call": the_call, "python": python_code, "statements": statements}}
for kind in {kinds!r}:
    started = time.monotonic()
    try:
        print("ready", flush=True)
        work[kind]()
    except KeyboardInterrupt:
        ended = time.monotonic()
        seen = [started] + [t for t in list(wakes) if started < t < ended] + [ended]
        print(json.dumps({{"kind": kind, "ended": ended, "waits": len(seen) - 2,
                          "largest_gap": max(b - a for a, b in zip(seen, seen[1:]))}}), flush=True)
    else:
        print(json.dumps({{"kind": kind, "finished": True}}), flush=True)
"""


def interrupt_rounds(module, call, kinds, *, host=True, counting_thread=False):
    """Runs the rounds `kinds` (see above) in turn in one child that imports `module`, interrupting each with
    SIGINT: "statements" at once (a twentieth of its statement's length after it said it is ready), the others
    after ROUND_SECONDS. Returns, per round, a dict: its `kind`,
    `latency` (seconds from the signal to KeyboardInterrupt), and with `counting_thread` (a thread that asks to
    wake every millisecond) the thread's `waits` during the round and its `largest_gap` in seconds."""
    code = LONG_CALL_CHILD.format(module=module, call=call, kinds=list(kinds), counting_thread=counting_thread,
                                  answer_seconds=ANSWER_SECONDS)
    child = start_python(code, host=host)
    rounds = []
    try:
        for kind in kinds:
            assert child.stdout.readline().strip() == "ready"
            # Python code's statements are under way a moment after "ready"; a call runs for a while first.
            time.sleep(ROUND_SECONDS if kind != "statements" else ANSWER_SECONDS / 20)
            sent = time.monotonic()
            child.send_signal(signal.SIGINT)
            outcome = json.loads(child.stdout.readline())
            assert not outcome.get("finished"), f"the {kind} round ended before it was interrupted"
            rounds.append({**outcome, "latency": outcome["ended"] - sent})
        assert child.wait(timeout=30) == 0
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    return rounds


def of_kind(rounds, kind, key):
    return [r[key] for r in rounds if r["kind"] == kind]


def assert_answers_ctrl_c(rounds):
    """The call answered Ctrl+C, in the median of its rounds, no later than Python code whose statements each
    take ANSWER_SECONDS does: the median, so that one round the machine delayed does not decide it."""
    call, statements = of_kind(rounds, "call", "latency"), of_kind(rounds, "statements", "latency")
    assert call and statements
    assert statistics.median(call) <= statistics.median(statements), (call, statements)


def assert_shares_the_interpreter(rounds):
    """Another thread ran beside the call at least half as often as beside pure-Python code, and waited at most
    three times as long at a stretch, each side taken at its best round. A call that held the interpreter would
    stop the thread for its whole round; one that gave it up only rarely would keep it waiting far longer
    than the interpreter's own switching does."""
    call_waits, python_waits = of_kind(rounds, "call", "waits"), of_kind(rounds, "python", "waits")
    call_gaps, python_gaps = of_kind(rounds, "call", "largest_gap"), of_kind(rounds, "python", "largest_gap")
    assert call_waits and python_waits
    assert 2 * max(call_waits) >= max(python_waits), (call_waits, python_waits)
    assert min(call_gaps) <= 3 * min(python_gaps), (call_gaps, python_gaps)


def copy_module(origin: Path, folder: Path) -> Path:
    """A copy of a built module file in `folder`, under the same file name."""
    folder.mkdir(parents=True, exist_ok=True)
    target = folder / origin.name
    target.write_bytes(origin.read_bytes())
    return target
