"""Benchmarks of the Brevant_Odds module. Prints each figure as a ratio against its target:

  exact    exact_goal_probability(1, 1000, 100, 1000) against a 10^6-run single-thread estimate of the same case
           (target <= 0.25)
  threads  the estimate on all cores against one thread, as throughput (target >= 1.7 on two cores); it needs
           an idle machine, and says so when the processors it could use were busy with other work
  players  every case of the players' table (base units 0.1 to 5, balances 100 to 2000, goal a tenth and loss limit
           half of the balance) exact against a 10^6-run estimate of the same case on all cores (target <= 1 each;
           for exact_goal_probability(0.1, 1000, 100, 500) also the moonshot, <= 0.25); cases predicted to take
           longer than --budget are predicted, not solved; with --baseline, each exact solve also against the
           same solve in another interpreter's install of the module (an earlier version), taken in turn
  agreement the shared graph's solve against every group explored and solved on its own, up to 10^7 states
           (target: within 1e-12 in probability), and the default solve against a 10^7-run estimate beyond
           (target: within 4 standard errors)
  growth   how the exact solve's time and memory grow with the goal and the loss limit in base units, up to the
           largest case within the default memory bound (cases whose solve would take longer than --budget by
           the growth so far are predicted, not solved); each case in a child process of its own, whose peak
           resident memory, solved within a bound of the module's own byte count (its fewest threads), is held
           against that count, and solved within the default bound (on every core it leaves room for), against
           the bound

Times are the fastest of several repetitions on each side, the sides taken in turn, so that noise, which only
ever adds time, cannot flip a verdict. Exits 0 unless something fails to run (1 without the module).

usage: python bench/bench_odds.py [--parts exact,threads,players,agreement,growth] [--reps N] [--budget SECONDS]
                                  [--baseline PYTHON]
       (with the module installed in the running interpreter)
"""

import argparse
import json
import math
import resource
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from timing import Side, cores, format_time, load_line, looked_loaded, race, verdict  # noqa: E402

CASE = (1, 1000, 100, 1000)
RUNS = 10**6
SEED = 20240601
EXACT_TARGET = 0.25
THREADS_TARGET = 1.7
# Memory the solve may take beyond the module's own count: the allocator's rounding and the interpreter's
# own small allocations during the call.
MEMORY_SLACK = 1.10
MEMORY_SLACK_BYTES = 32 * 2**20


def percent(figure):
    return f"{figure:.4f} %"


def bench_exact(odds, reps):
    """The exact figure against the estimate it replaces; they must also agree, or the ratio compares
    different answers.

    On a loaded machine the wall-clock ratio says little, but the processor time does: a solve that takes c
    times the estimate's processor time needs at least c / cores of its wall-clock time even with every core to
    itself. So a miss under load is a failure only when that bound already misses the target."""
    exact, estimate = race(
        Side("exact", lambda: odds.exact_goal_probability(*CASE), reps),
        Side("estimate", lambda: odds.estimate(*CASE, runs=RUNS, seed=SEED, threads=1), reps),
    )
    probability, result = exact.answers[0], estimate.answers[0]
    within = abs(probability - result.percentage) <= 4 * result.standard_error
    ratio = exact.best / estimate.best
    cpu_ratio = exact.cpu_seconds / estimate.cpu_seconds
    label = f"exact_goal_probability{CASE}"
    print(f"{label}: exact {format_time(exact.best)} ({percent(probability)}, {exact.cpu_share:.2f} processors "
          f"busy), 1-thread estimate of {RUNS} runs {format_time(estimate.best)} ({percent(result.percentage)}, "
          f"95 % {percent(result.low)} .. {percent(result.high)}, {estimate.cpu_share:.2f} processors busy), "
          f"fastest of {reps} each; processor-time ratio {cpu_ratio:.3f}")
    loaded = looked_loaded(estimate, 1)
    if loaded:
        print(f"  the machine looked loaded ({load_line()}): the wall-clock ratio stands only if it passes")
    passed = ratio <= EXACT_TARGET
    if not passed and loaded and cpu_ratio / cores() > EXACT_TARGET:
        loaded = False  # cannot pass even on an idle machine
    meaningful = within and (passed or not loaded)
    why = "the figures differ by more than 4 standard errors" if not within else "machine loaded"
    print(f"{label}: time ratio exact / estimate {ratio:.3f} (target <= {EXACT_TARGET}) "
          f"{verdict(passed, meaningful, why)}")


def bench_threads(odds, reps):
    """All cores against one, on the same seed: the same successes, in less time."""
    single, everyone = race(
        Side("1 thread", lambda: odds.estimate(*CASE, runs=RUNS, seed=SEED, threads=1), reps),
        Side("all cores", lambda: odds.estimate(*CASE, runs=RUNS, seed=SEED), reps),
    )
    threads = everyone.answers[0].threads
    same = all(answer.successes == single.answers[0].successes for answer in single.answers + everyone.answers)
    ratio = single.best / everyone.best
    print(f"estimate{CASE}, {RUNS} runs: 1 thread {format_time(single.best)} ({RUNS / single.best:.3g} runs/s, "
          f"{single.cpu_share:.2f} processors busy), {threads} threads {format_time(everyone.best)} "
          f"({RUNS / everyone.best:.3g} runs/s, {everyone.cpu_share:.2f} processors busy), fastest of {reps} each")
    loaded = looked_loaded(single, 1) or looked_loaded(everyone, threads)
    if loaded:
        print(f"  the machine looked loaded: the runs had {single.cpu_share:.2f} of 1 and {everyone.cpu_share:.2f} "
              f"of {threads} processors ({load_line()}); run again on an idle machine")
    passed = ratio >= THREADS_TARGET
    # A pass under load stands (an idle machine only does better); a miss under load says nothing.
    meaningful = same and (passed or not loaded)
    why = "the thread counts gave different successes" if not same else "machine loaded"
    print(f"estimate{CASE}: throughput ratio all cores / 1 thread {ratio:.2f} (target >= {THREADS_TARGET} on "
          f"{threads} cores) {verdict(passed, meaningful, why)}")


# ----- the players' amounts -----

PLAYERS_UNITS = (0.1, 0.2, 0.5, 1, 2, 5)
PLAYERS_BALANCES = (100, 500, 1000, 2000)
MOONSHOT_CASE = (0.1, 1000, 100, 500)
MOONSHOT_TARGET = 0.25
PLAYERS_TARGET = 1.0


class BaselineSide(Side):
    """The exact solve in another interpreter (an earlier install of the module), timed inside that process so
    that its start-up and import are left out."""

    SCRIPT = ("import sys, time, Brevant_Odds as o; case = [float(a) for a in sys.argv[1:]]; "
              "c, t = time.process_time(), time.perf_counter(); p = o.exact_goal_probability(*case); "
              "print(time.perf_counter() - t, time.process_time() - c, repr(p))")

    def __init__(self, python, case, repetitions):
        super().__init__("baseline", None, repetitions)
        self.command = [python, "-c", self.SCRIPT, *(repr(float(a)) for a in case)]

    def run_once(self):
        out = subprocess.run(self.command, check=True, capture_output=True, text=True).stdout.split()
        seconds, cpu, answer = float(out[0]), float(out[1]), float(out[2])
        if seconds < self.best:
            self.best, self.cpu_seconds = seconds, cpu
            self.cpu_share = cpu / seconds if seconds > 0 else 0.0
        self.answers.append(answer)


def baseline_predicts(python, case):
    """The baseline's own predicted solve time for the case."""
    script = "import sys, Brevant_Odds as o; print(o.solve_time(*[float(a) for a in sys.argv[1:]]))"
    out = subprocess.run([python, "-c", script, *(repr(float(a)) for a in case)], check=True, capture_output=True,
                         text=True).stdout
    return float(out)


def players_cases():
    return [(unit, balance, balance // 10, balance // 2) for unit in PLAYERS_UNITS for balance in PLAYERS_BALANCES]


def bench_players(odds, reps, budget, baseline=None):
    """Each case of the table exact against its own 10^6-run estimate on all cores, in one run: the exact
    figure within the estimate's 4 standard errors, the solve within the time of the estimate. With a baseline
    interpreter, its exact solve of each case too (the same figure to 1e-12), and the time against it."""
    print(f"\nthe players' amounts (goal a tenth, loss limit half of the balance): exact against a {RUNS}-run "
          f"estimate on all cores, fastest of {reps} each taken in turn; solves predicted past {budget:g} s are "
          f"not run")
    if baseline:
        print(f"baseline: {baseline} (its exact solve, timed in its own process, taken in turn with the others)")
    print(f"{'case':>26} {'states':>13} {'bytes':>13} {'predicted':>10} {'exact':>9} {'estimate':>9} {'ratio':>6}"
          + (f" {'baseline':>9} {'x base':>6}" if baseline else "") + "  verdict")
    all_ok = True
    for case in players_cases():
        states, size = odds.chain_size(*case)
        predicted = odds.solve_time(*case)
        fits = size <= odds.DEFAULT_MEMORY_LIMIT
        head = f"{str(case):>26} {states:>13,} {size:>13,} {format_time(predicted):>10}"
        if not fits:
            print(f"{head}  refused by the memory bound {verdict(False)}")
            all_ok = False
            continue
        if predicted > budget:
            print(f"{head}  predicted, not solved (over the budget; --budget to raise it)")
            continue
        sides = [Side("exact", lambda: odds.exact_goal_probability(*case), reps),
                 Side("estimate", lambda: odds.estimate(*case, runs=RUNS, seed=SEED), reps)]
        if baseline and baseline_predicts(baseline, case) <= budget:
            sides.append(BaselineSide(baseline, case, reps))
        exact, estimate, *base = race(*sides)
        result = estimate.answers[0]
        within = abs(exact.answers[0] - result.percentage) <= 4 * result.standard_error
        ratio = exact.best / estimate.best
        target = MOONSHOT_TARGET if case == MOONSHOT_CASE else PLAYERS_TARGET
        passed = ratio <= PLAYERS_TARGET
        compared = ""
        if base:
            # percentages: 1e-12 in probability is 1e-10 here
            same = abs(base[0].answers[0] - exact.answers[0]) <= 1e-10
            within = within and same
            compared = f" {format_time(base[0].best):>9} {exact.best / base[0].best:6.2f}"
        elif baseline:
            compared = f" {'not run':>9} {'':>6}"
        line = (f"{head} {format_time(exact.best):>9} {format_time(estimate.best):>9} {ratio:6.2f}{compared}  "
                f"{verdict(passed, within, 'the figures differ (the estimate by 4 standard errors, the baseline by 1e-12)')}")
        if case == MOONSHOT_CASE:
            line += f"; moonshot <= {target}: {'yes' if ratio <= target else 'no'}"
        print(line, flush=True)
        all_ok = all_ok and passed and within
    print(f"players: every case exact within the time of its own estimate {verdict(all_ok)}")


AGREEMENT_STATES = 10**7
AGREEMENT_RUNS = 10**7


def bench_agreement(odds, budget):
    """The shared graph against the per-group path up to 10^7 states, the default solve against a 10^7-run
    estimate beyond."""
    print(f"\nagreement: the shared graph against every group solved on its own (up to {AGREEMENT_STATES:,} "
          f"states), against a {AGREEMENT_RUNS:,}-run estimate beyond; solves predicted past {budget:g} s are not "
          f"run")
    cases = [(1, 1000, 100, 1000), (0.5, 500, 50, 250), (0.2, 500, 50, 250), (0.1, 100, 10, 50),
             (0.5, 1000, 100, 500), (0.5, 2000, 200, 1000), (0.2, 1000, 100, 500), (0.1, 500, 50, 250),
             (0.1, 1000, 100, 500)]
    all_ok = True
    for case in cases:
        states, _ = odds.chain_size(*case)
        if odds.solve_time(*case) > budget:
            print(f"{str(case):>26} {states:>13,} states: predicted past the budget, not solved")
            continue
        if states <= AGREEMENT_STATES:
            solution = odds._solve_with(*case, odds.DEFAULT_MEMORY_LIMIT, "shared graph")
            alone = odds._solve_with(*case, odds.DEFAULT_MEMORY_LIMIT, "per group")
            gap = abs(solution.goal_probability - alone.goal_probability)
            ok = gap <= 1e-12
            print(f"{str(case):>26} {states:>13,} states: {solution.goal_probability:.15f} against "
                  f"{alone.goal_probability:.15f} per group, gap {gap:.1e} (<= 1e-12) {verdict(ok)}", flush=True)
        else:
            solution = odds.solve(*case)
            estimate = odds.estimate(*case, runs=AGREEMENT_RUNS, seed=SEED)
            gap = (solution.percentage - estimate.percentage) / estimate.standard_error
            ok = abs(gap) <= 4
            print(f"{str(case):>26} {states:>13,} states: {solution.percentage:.6f} % against "
                  f"{estimate.percentage:.6f} % estimated, {gap:+.2f} standard errors (within 4) {verdict(ok)}",
                  flush=True)
        all_ok = all_ok and ok
    print(f"agreement: every case {verdict(all_ok)}")


# ----- growth -----

def peak_rss():
    """This process's peak resident memory: the kernel's high-water mark of its own memory, which starts
    afresh at exec (ru_maxrss does not: a child reports its parent's peak until it passes it)."""
    try:
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024  # kilobytes on Linux


def child_case(amounts, reps):
    """In a child process: the peak resident memory that a solve within a bound of the module's own count
    (on the fewest threads) added to the process, then the fastest time of the solve within the default bound
    (on as many threads as it leaves room for) and the peak that one added."""
    import Brevant_Odds as odds

    states, size = odds.chain_size(*amounts)
    before = peak_rss()
    report = {"states": states, "bytes": size, "limit": odds.DEFAULT_MEMORY_LIMIT}
    best = math.inf
    try:
        if size <= odds.DEFAULT_MEMORY_LIMIT:
            odds.exact_goal_probability(*amounts, memory_limit=size)
            report["added_rss"] = peak_rss() - before
        for repetition in range(reps):
            start = time.perf_counter()
            report["percentage"] = odds.exact_goal_probability(*amounts)
            best = min(best, time.perf_counter() - start)
            if best > 2.0:
                break  # long enough that noise is a small part of it
    except odds.ChainTooLarge as error:
        best = time.perf_counter() - start
        report["too_large"] = {"states": error.states, "bytes": error.bytes, "limit": error.limit}
    report["seconds"] = best
    report["default_rss"] = peak_rss() - before
    report.setdefault("added_rss", report["default_rss"])
    print(json.dumps(report))


def run_child(amounts, reps, timeout=None):
    """The child's report, or None when it did not finish within `timeout` seconds."""
    command = [sys.executable, __file__, "--child", *map(str, amounts), "--reps", str(reps)]
    try:
        output = subprocess.run(command, capture_output=True, text=True, check=True, timeout=timeout).stdout
    except subprocess.TimeoutExpired:
        return None
    return json.loads(output.strip().splitlines()[-1])


def largest_fitting(odds, make_amounts, low, high):
    """The largest integer scale in [low, high] whose chain fits the default bound (chain sizes grow with
    the scale), or None."""
    def fits(scale):
        return odds.chain_size(*make_amounts(scale))[1] <= odds.DEFAULT_MEMORY_LIMIT

    if not fits(low):
        return None
    while low < high:
        middle = (low + high + 1) // 2
        if fits(middle):
            low = middle
        else:
            high = middle - 1
    return low


def predicted_seconds(rows, states):
    """The time of a solve of `states` states, from the growth of the time with the states over the last two
    solved cases (linear from one)."""
    if not rows:
        return 0.0
    last_states, last_seconds = rows[-1]
    exponent = 1.0
    if len(rows) >= 2:
        first_states, first_seconds = rows[-2]
        if last_states > first_states and last_seconds > 0 and first_seconds > 0:
            exponent = max(1.0, math.log(last_seconds / first_seconds) / math.log(last_states / first_states))
    return last_seconds * (states / last_states) ** exponent


def growth_series(odds, name, make_amounts, scales, reps, budget):
    """Solves the cases of the scales that fit the default bound, up to the largest that fits (found through
    chain_size) or until the next solve would take longer than `budget` seconds by the growth so far, which is
    then printed as a prediction; then one case past the bound, which must be refused at once. The exponent
    is how the time grows against the goal plus the loss limit, log(time x) / log(size x), and against the
    states, log(time x) / log(states x)."""
    limit = odds.DEFAULT_MEMORY_LIMIT
    sizes = {s: odds.chain_size(*make_amounts(s)) for s in scales}
    fitting = [s for s in scales if sizes[s][1] <= limit]
    beyond = next((s for s in scales if sizes[s][1] > limit), None)
    if beyond is not None and fitting:
        largest = largest_fitting(odds, make_amounts, fitting[-1], beyond - 1)
        if largest is not None and largest not in fitting:
            fitting.append(largest)
            sizes[largest] = odds.chain_size(*make_amounts(largest))
    print(f"\n{name} (base unit 1; default bound {limit / 2**30:.3g} GiB; solves up to {budget:g} s)")
    print(f"{'goal':>8} {'max_loss':>9} {'states':>14} {'module bytes':>14} {'peak RSS added':>15} {'time':>10} "
          f"{'ns/state':>9} {'time x':>7} {'size x':>7} {'exponent':>8} {'states x':>8} {'exponent':>8}  "
          f"memory check")
    solved = []  # (states, seconds)
    previous_span = None
    all_ok = True
    for scale in fitting:
        amounts = make_amounts(scale)
        states, size = sizes[scale]
        expected = predicted_seconds(solved, states)
        if expected > budget:
            last = make_amounts(fitting[-1])
            print(f"{amounts[2]:>8} {amounts[3]:>9} {states:>14,} {size:>14,} {'':>15} {'~' + format_time(expected):>10}"
                  f"  predicted, not solved (over the budget; --budget to raise it)")
            if scale != fitting[-1]:
                states, size = sizes[fitting[-1]]
                print(f"{last[2]:>8} {last[3]:>9} {states:>14,} {size:>14,} {'':>15} "
                      f"{'~' + format_time(predicted_seconds(solved, states)):>10}  the largest case within the "
                      f"bound, predicted")
            break
        row = run_child(amounts, reps)
        span = amounts[2] + amounts[3]
        rss_ok = (row["added_rss"] <= row["bytes"] * MEMORY_SLACK + MEMORY_SLACK_BYTES
                  and row["default_rss"] <= row["limit"] * MEMORY_SLACK + MEMORY_SLACK_BYTES)
        all_ok = all_ok and rss_ok and "too_large" not in row
        if solved:
            time_ratio = row["seconds"] / solved[-1][1]
            size_ratio = span / previous_span
            states_ratio = row["states"] / solved[-1][0]
            growth = (f"{time_ratio:7.2f} {size_ratio:7.2f} {math.log(time_ratio) / math.log(size_ratio):8.2f} "
                      f"{states_ratio:8.2f} {math.log(time_ratio) / math.log(states_ratio):8.2f}")
        else:
            growth = f"{'':7} {'':7} {'':8} {'':8} {'':8}"
        print(f"{amounts[2]:>8} {amounts[3]:>9} {row['states']:>14,} {row['bytes']:>14,} {row['added_rss']:>15,} "
              f"{format_time(row['seconds']):>10} {row['seconds'] / max(1, row['states']) * 1e9:9.1f} {growth}  "
              f"{'ok' if rss_ok else 'OVER'}")
        solved.append((row["states"], row["seconds"]))
        previous_span = span
    if beyond is not None:
        amounts = make_amounts(beyond)
        row = run_child(amounts, 1, timeout=60)
        refused = row.get("too_large") if row else None
        quick = bool(row) and row["seconds"] < 1.0 and row["added_rss"] <= MEMORY_SLACK_BYTES
        all_ok = all_ok and bool(refused) and quick and refused["bytes"] == row["bytes"]
        if refused:
            print(f"{amounts[2]:>8} {amounts[3]:>9} {refused['states']:>14,} {refused['bytes']:>14,} "
                  f"{row['added_rss']:>15,} {format_time(row['seconds']):>10} {'':9}  refused (ChainTooLarge)"
                  f"{'' if quick else ' NOT before allocating'}")
        else:
            outcome = "still solving after 60 s" if row is None else "solved"
            print(f"{amounts[2]:>8} {amounts[3]:>9}: past the bound by chain_size, yet {outcome}")
    return all_ok


def bench_growth(odds, reps, budget):
    # Doubling scales in base units: the goal and the loss limit together, then each with the other held.
    # They run on until the chains pass the default bound.
    losses = [125 * 2**k for k in range(24)]
    goals = [25 * 2**k for k in range(24)]
    ok = growth_series(odds, "goal and loss limit together", lambda loss: (1, loss, loss // 10, loss), losses, reps,
                       budget)
    ok &= growth_series(odds, "loss limit, goal 100", lambda loss: (1, loss, 100, loss), losses, reps, budget)
    ok &= growth_series(odds, "goal, loss limit 1000", lambda goal: (1, 1000, goal, 1000), goals, reps, budget)
    print(f"\ngrowth: every case run solved, its peak memory within {MEMORY_SLACK:.2f} x the module's count + "
          f"{MEMORY_SLACK_BYTES // 2**20} MiB, the first case past the bound refused at once {verdict(ok)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--parts", default="exact,threads,players,agreement,growth",
                        help="which benchmarks, comma-separated")
    parser.add_argument("--reps", type=int, default=5, help="repetitions of each side (default 5)")
    parser.add_argument("--budget", type=float, default=120,
                        help="players, agreement, growth: the longest solve to run, in seconds, by its prediction "
                             "(default 120)")
    parser.add_argument("--baseline", metavar="PYTHON",
                        help="players: also time each exact solve in this interpreter's install of the module")
    parser.add_argument("--child", nargs=4, type=float, metavar="AMOUNT", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child_case(tuple(int(a) if a.is_integer() else a for a in args.child), args.reps)
        return 0

    try:
        import Brevant_Odds as odds
    except ImportError as error:
        print(f"bench_odds: cannot import Brevant_Odds ({error}); build it first (scripts/build)", file=sys.stderr)
        return 1

    print(f"module {odds.__file__}")
    print(load_line())
    parts = args.parts.split(",")
    if "exact" in parts:
        bench_exact(odds, args.reps)
    if "threads" in parts:
        bench_threads(odds, args.reps)
    if "players" in parts:
        bench_players(odds, max(1, args.reps // 2), args.budget, args.baseline)
    if "agreement" in parts:
        bench_agreement(odds, args.budget)
    if "growth" in parts:
        bench_growth(odds, max(1, args.reps // 2), args.budget)
    return 0


if __name__ == "__main__":
    sys.exit(main())
