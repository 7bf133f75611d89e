"""The agreement table of the exact odds: for each case the exact goal probability (Brevant_Odds.solve) against
a native estimate of many runs and against the mean of many Brevant.Brevant_Percentage calls, with each gap in
standard errors. Prints a Markdown table (the README's).

usage: python tools/odds_table.py [--runs N] [--calls N] [--seed S]
       (with the modules installed in the running interpreter; defaults: 10**7 runs, 1000 calls)
"""

import argparse
import math
import random
import sys
import time
from pathlib import Path

# (base_unit, initial_balance, goal, max_loss): int and float amounts, goals and loss limits from a few stakes to
# a thousand base units.
CASES = [
    (1, 100, 20, 60),
    (0.5, 50, 12, 21.5),
    (5, 2000, 30, 200),
    (0.1, 20, 1.5, 6.3),
    (2, 500, 40, 300),
    (0.2, 50, 12.6, 35.8),
    (0.25, 100, 25, 100),
    (1, 300, 300, 250),
    (1, 1000, 100, 1000),
]


def host_importable():
    """Brevant imports the host's Tablehand and Live_Graph at load: the stand-in host serves."""
    root = Path(__file__).resolve().parents[1]
    sys.path.insert(0, str(root / "virtual_host"))


def row(case, runs, calls, seed):
    import Brevant
    import Brevant_Odds

    started = time.perf_counter()
    solution = Brevant_Odds.solve(*case)
    solve_seconds = time.perf_counter() - started
    p = solution.goal_probability
    # Each case samples from seeds of its own, so that the cases' gaps are independent.
    estimate = Brevant_Odds.estimate(*case, runs=runs, seed=seed + CASES.index(case) if case in CASES else seed)
    se_estimate = 100 * math.sqrt(p * (1 - p) / runs)
    random.seed(f"{seed} {case}")
    mean = math.fsum(Brevant.Brevant_Percentage(*case, "table", True) for _ in range(calls)) / calls
    se_mean = 100 * math.sqrt(p * (1 - p) / (1000 * calls))
    return {
        "case": case,
        "exact": solution.percentage,
        "estimate": estimate.percentage,
        "z_estimate": (estimate.percentage - solution.percentage) / se_estimate if se_estimate else 0.0,
        "mean": mean,
        "z_mean": (mean - solution.percentage) / se_mean if se_mean else 0.0,
        "spins": solution.expected_spins,
        "states": solution.states,
        "seconds": solve_seconds,
    }


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=10 ** 7, help="runs of each native estimate")
    parser.add_argument("--calls", type=int, default=1000, help="Brevant_Percentage calls per case")
    parser.add_argument("--seed", type=int, default=20240601)
    args = parser.parse_args(argv)
    host_importable()
    print(f"| base_unit, initial_balance, goal, max_loss | exact % | estimate % ({args.runs:,} runs) | gap in SE |"
          f" mean of {args.calls} Brevant_Percentage | gap in SE | expected spins | states | solve s |")
    print("|---|---|---|---|---|---|---|---|---|")
    worst = 0.0
    for case in CASES:
        r = row(case, args.runs, args.calls, args.seed)
        worst = max(worst, abs(r["z_estimate"]), abs(r["z_mean"]))
        print(f"| {', '.join(map(str, case))} | {r['exact']:.6f} | {r['estimate']:.4f} | {r['z_estimate']:+.2f} |"
              f" {r['mean']:.3f} | {r['z_mean']:+.2f} | {r['spins']:.2f} | {r['states']:,} | {r['seconds']:.2f} |",
              flush=True)
    print(f"\nlargest gap: {worst:.2f} standard errors (within 4: {'yes' if worst <= 4 else 'NO'})")
    return 0 if worst <= 4 else 1


if __name__ == "__main__":
    sys.exit(main())
