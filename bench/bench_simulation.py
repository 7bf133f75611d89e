"""How much faster the Brevant module's simulation is than its plain-Python transcription, and how close it comes
to a bare C++ loop. Prints one line per figure; exits 0 unless something fails to run.

usage: python bench/bench_simulation.py   (with the module installed in the running interpreter)
"""

import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "python"))

from reference import simulation as reference  # noqa: E402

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


def timed(call, seed):
    """Seconds for one call from a freshly seeded shared generator, its answer and the generator state after."""
    random.seed(seed)
    start = time.perf_counter()
    answer = call()
    seconds = time.perf_counter() - start
    return seconds, answer, random.getstate()


def measure(call, seeds):
    return [timed(call, seed) for seed in seeds]


def median_seconds(runs, per=1):
    return statistics.median(seconds for seconds, _, _ in runs) / per


def compare_answers(label, module_runs, python_runs, seeds):
    """The module and the transcription from the same seeds must agree, or a ratio means nothing."""
    mismatches = [seed for seed, m, p in zip(seeds, module_runs, python_runs) if m[1:] != p[1:]]
    if mismatches:
        seed = mismatches[0]
        m, p = module_runs[seeds.index(seed)], python_runs[seeds.index(seed)]
        print(f"{label}: MISMATCH on {len(mismatches)} of {len(seeds)} seeds; seed {seed}: module {m[1]!r}, "
              f"python {p[1]!r}, generator states {'equal' if m[2] == p[2] else 'differ'}")
        return False
    return True


def verdict(ok, passed):
    if not ok:
        return "NOT MEANINGFUL (answers differ)"
    return "PASS" if passed else "FAIL"


def format_time(seconds):
    if seconds >= 1e-3:
        return f"{seconds * 1e3:.3g} ms"
    return f"{seconds * 1e6:.3g} us"


def bench_percentage(brevant, amounts, target, module_reps=21, python_reps=7):
    label = "percentage(" + ",".join(map(str, amounts)) + ")"
    seeds = [SEED + i for i in range(max(module_reps, python_reps))]
    module_runs = measure(lambda: brevant.Brevant_Percentage(*amounts, "u", True), seeds[:module_reps])
    python_runs = measure(lambda: reference.Brevant_Percentage(*amounts, "u", True), seeds[:python_reps])
    ok = compare_answers(label, module_runs[:python_reps], python_runs, seeds[:python_reps])
    module_s, python_s = median_seconds(module_runs), median_seconds(python_runs)
    ratio = python_s / module_s
    print(f"{label}: module {format_time(module_s)}, python {format_time(python_s)}, ratio {ratio:.1f}x "
          f"(target >= {target}x) {verdict(ok, ratio >= target)}")
    return module_s


def find_bare_loop():
    explicit = os.environ.get("BREVANT_BENCH_DIR")
    if explicit:
        candidate = Path(explicit) / "bare_loop"
        return candidate if candidate.exists() else None
    # An instrumented build (sanitizers) would flatter the module; prefer the plain ones.
    found = sorted(ROOT.glob("build/*/bench/bare_loop"), key=lambda p: ("sanitize" in str(p), str(p)))
    return found[0] if found else None


def bench_bare_loop(amounts, module_seconds, target=1.5, estimates=30, reps=3):
    label = "percentage(" + ",".join(map(str, amounts)) + ") vs bare_loop"
    program = find_bare_loop()
    if program is None:
        print(f"{label}: not measured (no bare_loop: set BREVANT_BENCH_DIR or build it under build/*/bench)")
        return
    per_estimate = []
    for rep in range(reps):
        command = [str(program), *map(str, amounts), str(estimates), str(SEED + rep)]
        output = subprocess.run(command, capture_output=True, text=True, check=True).stdout
        fields = dict(re.findall(r"(\w+)=(\S+)", output))
        per_estimate.append(float(fields["seconds_per_estimate"]))
    bare_s = statistics.median(per_estimate)
    ratio = module_seconds / bare_s
    print(f"{label}: module {format_time(module_seconds)}, bare loop {format_time(bare_s)}, ratio {ratio:.2f}x "
          f"(target <= {target}x) {'PASS' if ratio <= target else 'FAIL'}  [{program}]")


def bench_simulator(brevant, amounts, target, calls=2000, module_reps=7, python_reps=3):
    label = "simulator(" + ",".join(map(str, amounts)) + ")"
    seeds = [SEED + 100 + i for i in range(max(module_reps, python_reps))]
    module_runs = measure(lambda: [brevant.Brevant_Simulator(*amounts) for _ in range(calls)], seeds[:module_reps])
    python_runs = measure(lambda: [reference.Brevant_Simulator(*amounts) for _ in range(calls)],
                          seeds[:python_reps])
    ok = compare_answers(label, module_runs[:python_reps], python_runs, seeds[:python_reps])
    module_s, python_s = median_seconds(module_runs, calls), median_seconds(python_runs, calls)
    ratio = python_s / module_s
    print(f"{label}: module {format_time(module_s)}, python {format_time(python_s)} per call over {calls} calls, "
          f"ratio {ratio:.1f}x (target >= {target}x) {verdict(ok, ratio >= target)}")


def main():
    print(make_host_importable())
    import Brevant

    print(f"module {Brevant.__file__}")
    quick = bench_percentage(Brevant, (1, 1000, 100, 1000), target=40)
    small = bench_percentage(Brevant, (0.5, 200, 20, 100), target=80)
    bench_bare_loop((1, 1000, 100, 1000), quick)
    bench_bare_loop((0.5, 200, 20, 100), small)
    bench_simulator(Brevant, (1, 1000, 100, 1000), target=5)
    return 0


if __name__ == "__main__":
    sys.exit(main())
