"""How much faster the Brevant module's simulation is than its plain-Python transcription, and how close it comes
to a bare C++ loop. Prints one line per figure: each side's fastest of several repetitions, the two sides taken in
turn, and their ratio against its target; exits 0 unless something fails to run.

usage: python bench/bench_simulation.py   (with the module installed in the running interpreter)
"""

import os
import random
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "python"))
sys.path.insert(0, str(Path(__file__).resolve().parent))

from reference import simulation as reference  # noqa: E402
from timing import Side, format_time, load_line, race, verdict  # noqa: E402

SEED = 20240601


def make_host_importable():
    """Brevant imports Tablehand and Live_Graph at load: use the stand-in host, or empty modules without it."""
    try:
        import Live_Graph  # noqa: F401
        import Tablehand  # noqa: F401
        return "host modules already importable"
    except ImportError:
        pass
    virtual_host = str(ROOT / "virtual_host")
    sys.path.insert(0, virtual_host)
    try:
        import Live_Graph  # noqa: F401
        import Tablehand  # noqa: F401
        return f"host modules from {virtual_host}"
    except Exception:
        sys.path.remove(virtual_host)
        for name in ("Tablehand", "Live_Graph"):
            sys.modules.pop(name, None)
    empty = tempfile.mkdtemp(prefix="brevant-bench-host-")
    for name in ("Tablehand", "Live_Graph"):
        Path(empty, f"{name}.py").write_text("")
    sys.path.insert(0, empty)
    return f"empty host modules in {empty}"


def seeded(call, seed):
    """The call from a freshly seeded shared generator: its answer and the generator state after, which both
    sides must give alike."""

    def run():
        random.seed(seed)
        answer = call()
        return answer, random.getstate()

    return run


def agreement(label, module, other):
    """The module and the transcription from the same seed must agree (and each with itself across
    repetitions), or a ratio means nothing."""
    answers = module.answers + other.answers
    if all(answer == answers[0] for answer in answers):
        return True
    first = next(answer for answer in answers if answer != answers[0])
    states = "equal" if first[1] == answers[0][1] else "differ"
    print(f"{label}: MISMATCH: answers {answers[0][0]!r} and {first[0]!r}, generator states {states}")
    return False


def bench_percentage(brevant, amounts, target, module_reps=15, python_reps=5):
    label = "percentage(" + ",".join(map(str, amounts)) + ")"
    module, python = race(
        Side("module", seeded(lambda: brevant.Brevant_Percentage(*amounts, "u", True), SEED), module_reps),
        Side("python", seeded(lambda: reference.Brevant_Percentage(*amounts, "u", True), SEED), python_reps),
    )
    ok = agreement(label, module, python)
    ratio = python.best / module.best
    print(f"{label}: module {format_time(module.best)}, python {format_time(python.best)} (fastest of "
          f"{module_reps} and {python_reps}), ratio {ratio:.1f}x (target >= {target}x) "
          f"{verdict(ratio >= target, ok, 'answers differ')}")
    return module


def find_bare_loop():
    explicit = os.environ.get("BREVANT_BENCH_DIR")
    if explicit:
        candidate = Path(explicit) / "bare_loop"
        return candidate if candidate.exists() else None
    # An instrumented build (sanitizers) would flatter the module; prefer the plain ones.
    found = sorted(ROOT.glob("build/*/bench/bare_loop"), key=lambda p: ("sanitize" in str(p), str(p)))
    return found[0] if found else None


def bare_loop_seconds(program, amounts, estimates):
    """Seconds per estimate as the bare loop measures itself (its process start left out)."""
    command = [str(program), *map(str, amounts), str(estimates), str(SEED)]
    output = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    fields = dict(re.findall(r"(\w+)=(\S+)", output))
    return float(fields["seconds_per_estimate"])


def bench_bare_loop(brevant, amounts, target=1.5, reps=7, estimates=10):
    label = "percentage(" + ",".join(map(str, amounts)) + ") vs bare_loop"
    program = find_bare_loop()
    if program is None:
        print(f"{label}: not measured (no bare_loop: set BREVANT_BENCH_DIR or build it under build/*/bench)")
        return
    bare_times = []
    module = Side("module", seeded(lambda: brevant.Brevant_Percentage(*amounts, "u", True), SEED), reps)
    # Taken in turn: one estimate of the module, then one run of the bare loop.
    bare = Side("bare loop", lambda: bare_times.append(bare_loop_seconds(program, amounts, estimates)), reps)
    race(module, bare)
    bare_s = min(bare_times)
    ratio = module.best / bare_s
    print(f"{label}: module {format_time(module.best)}, bare loop {format_time(bare_s)} (fastest of {reps} each), "
          f"ratio {ratio:.2f}x (target <= {target}x) {verdict(ratio <= target)}  [{program}]")


def bench_simulator(brevant, amounts, target, calls=2000, module_reps=9, python_reps=3):
    label = "simulator(" + ",".join(map(str, amounts)) + ")"
    seed = SEED + 100
    module, python = race(
        Side("module", seeded(lambda: [brevant.Brevant_Simulator(*amounts) for _ in range(calls)], seed),
             module_reps),
        Side("python", seeded(lambda: [reference.Brevant_Simulator(*amounts) for _ in range(calls)], seed),
             python_reps),
    )
    ok = agreement(label, module, python)
    ratio = python.best / module.best
    print(f"{label}: module {format_time(module.best / calls)}, python {format_time(python.best / calls)} per call "
          f"over {calls} calls (fastest of {module_reps} and {python_reps}), ratio {ratio:.1f}x "
          f"(target >= {target}x) {verdict(ratio >= target, ok, 'answers differ')}")


def main():
    print(make_host_importable())
    import Brevant

    print(f"module {Brevant.__file__}")
    print(load_line())
    bench_percentage(Brevant, (1, 1000, 100, 1000), target=40)
    bench_percentage(Brevant, (0.5, 200, 20, 100), target=80)
    bench_bare_loop(Brevant, (1, 1000, 100, 1000))
    bench_bare_loop(Brevant, (0.5, 200, 20, 100))
    bench_simulator(Brevant, (1, 1000, 100, 1000), target=5)
    return 0


if __name__ == "__main__":
    sys.exit(main())
