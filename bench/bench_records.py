"""Benchmark of `brevant records` on a large data folder: the listing (the latest runs) and one run in detail on
a store of 100,000 runs, each as a ratio against the same command on a store of 1,000 runs, measured in one run
(the fastest of several repetitions of each side, taken in turn). Both stores hold runs of 50 points in each
list, written in bulk through the stores' own schemas. Each measurement is the installed command end to end;
`brevant --version`, raced with them, gives the interpreter's start, and the command's own time is what it
takes beyond that. Targets: time that does not grow with the store (ratio <= 1.5), and under a second of the
command's own. The listing of every run (--all) is timed too, per run, for information: it reads every summary,
never a point.

    .venv/bin/python bench/bench_records.py [--runs 100000] [--reps 5]
"""
import argparse
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "python"))
sys.path.insert(0, str(Path(__file__).resolve().parent))

from support.stored_runs import fill  # noqa: E402
from timing import Side, format_time, load_line, race, verdict  # noqa: E402

BASELINE_RUNS = 1_000
POINTS = 50
TARGET_SECONDS = 1.0
# The command on the large store against the small one: what a listing that reads only what it shows costs.
TARGET_RATIO = 1.5


def command(*args):
    brevant = Path(sys.executable).with_name("brevant")

    def call():
        done = subprocess.run([str(brevant), *map(str, args)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              text=True)
        if done.returncode != 0:
            raise SystemExit(f"brevant {' '.join(map(str, args))} failed: {done.stderr}")

    return call


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=100_000, help="runs in the large store (default: %(default)s)")
    parser.add_argument("--reps", type=int, default=5, help="repetitions of each side (default: %(default)s)")
    options = parser.parse_args()
    print(load_line())
    with tempfile.TemporaryDirectory(prefix="brevant-bench-records-") as folder:
        small, large = Path(folder) / "small", Path(folder) / "large"
        print(f"Filling a store of {BASELINE_RUNS:,} runs and one of {options.runs:,} runs ({POINTS} points a "
              "list) ...", flush=True)
        fill(small, BASELINE_RUNS, POINTS)
        fill(large, options.runs, POINTS)
        size = sum(path.stat().st_size for path in large.iterdir())
        print(f"  the large data folder holds {size / 2**20:.0f} MiB")
        for what, args in (("listing (the latest runs)", ()), ("one run in detail (--run 5)", ("--run", 5))):
            start = Side("interpreter start", command("--version"), options.reps)
            base = Side(f"{BASELINE_RUNS:,} runs", command("records", "--data-dir", small, *args), options.reps)
            big = Side(f"{options.runs:,} runs", command("records", "--data-dir", large, *args), options.reps)
            race(start, base, big)
            ratio = big.best / base.best
            own = max(0.0, big.best - start.best)
            print(f"{what}: {format_time(big.best)} on {options.runs:,} runs, {format_time(base.best)} on "
                  f"{BASELINE_RUNS:,}: ratio {ratio:.2f} (target <= {TARGET_RATIO}); {format_time(own)} beyond the "
                  f"interpreter's start of {format_time(start.best)} (target < {TARGET_SECONDS:g} s) "
                  f"{verdict(ratio <= TARGET_RATIO and own < TARGET_SECONDS)}")
        base = Side("all", command("records", "--data-dir", small, "--all"), 2)
        big = Side("all", command("records", "--data-dir", large, "--all"), 2)
        race(base, big)
        per_run = (big.best - base.best) / (options.runs - BASELINE_RUNS)
        print(f"every run (--all), for information: {format_time(big.best)} on {options.runs:,} runs, "
              f"{format_time(base.best)} on {BASELINE_RUNS:,}: {format_time(per_run)} a run")


if __name__ == "__main__":
    main()
