"""`brevant sweep` end to end, as a separate process: on its own LocalCluster and on a scheduler and workers
started as processes of their own on loopback; a worker killed mid-sweep (its points redone, none lost or
doubled); an interrupted sweep resumed, a torn last line included; a changed grid refused; the inverse
search's answers checked against the exact figures on both sides of them; the plots; bad input."""
import csv
import json
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest
import Brevant_Odds
from brevant.engine.points import point_seed
from test_cli_odds import assert_drawn

DASK = Path(sys.executable).with_name("dask")
FIGURES = ("method", "percentage", "low", "high")


def brevant_sweep(*args, cwd, timeout=600):
    return subprocess.run([sys.executable, "-m", "brevant", "sweep", *args], capture_output=True, text=True,
                          cwd=cwd, timeout=timeout, env={**os.environ, "COLUMNS": "120"})


def start_sweep(*args, cwd):
    return subprocess.Popen([sys.executable, "-m", "brevant", "sweep", *args], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, cwd=cwd, env={**os.environ, "COLUMNS": "120"})


def flat(text: str) -> str:
    return " ".join(text.split())


def read_rows(path: Path) -> list[dict]:
    with open(path, newline="") as file:
        return list(csv.DictReader(file))


def amount(text: str):
    return int(text) if text.isdigit() else float(text)


def point_of(row: dict) -> tuple:
    return tuple(amount(row[name]) for name in ("base_unit", "initial_balance", "goal", "max_loss"))


def assert_rows_are_the_figures(rows, runs: int, seed: int, memory_limit: int = 2**62, max_states: int = 2**62):
    """Every row is the point's own figure: exact where its chain is within the bound, else the estimate from
    its seed."""
    for row in rows:
        point = point_of(row)
        states, size = Brevant_Odds.chain_size(*point)
        if size <= memory_limit and states <= max_states:
            assert row["method"] == "exact", point
            assert float(row["percentage"]) == Brevant_Odds.exact_goal_probability(*point), point
        else:
            assert row["method"] == "estimate", point
            guess = Brevant_Odds.estimate(*point, runs=runs, seed=point_seed(seed, point))
            assert (float(row["percentage"]), float(row["low"]), float(row["high"])) == \
                (guess.percentage, guess.low, guess.high), point


def assert_each_once(rows, points):
    keys = [point_of(row) for row in rows]
    assert sorted(keys) == sorted(points)
    assert len(set(keys)) == len(keys)


def grid_points(base_units, balances, goals, losses):
    return [(u, b, g, m) for u in base_units for b in balances for g in goals for m in losses if m <= b]


# --- a scheduler and two workers, each a process of its own -----------------------------------------------------

class Cluster:
    def __init__(self, folder: Path):
        self.file = folder / "scheduler.json"
        self.log = open(folder / "dask.log", "w")
        self.processes = [self._start("scheduler", "--port", "0")]
        deadline = time.monotonic() + 120
        while not self.file.exists():
            assert time.monotonic() < deadline, "the scheduler did not start"
            assert self.processes[0].poll() is None, "the scheduler exited"
            time.sleep(0.1)
        self.address = json.loads(self.file.read_text())["address"]
        for name in ("first", "second"):
            self.processes.append(self._start("worker", "--nthreads", "1", "--name", name))
        self.wait_for_workers()

    def _start(self, kind, *args):
        # Everything on loopback: without an address of their own the HTTP servers (there even without the
        # dashboard) listen on every interface, the scheduler's on the fixed port 8787.
        return subprocess.Popen([str(DASK), kind, "--scheduler-file", str(self.file), "--host", "127.0.0.1",
                                 "--no-dashboard", "--dashboard-address", "127.0.0.1:0", *args], stdout=self.log,
                                stderr=subprocess.STDOUT)

    def client(self):
        from distributed import Client

        return Client(self.address, timeout=30, set_as_default=False)

    def wait_for_workers(self):
        with self.client() as client:
            client.wait_for_workers(2, timeout=180)

    def stop(self):
        for process in reversed(self.processes):
            process.terminate()
        for process in self.processes:
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.log.close()


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    started = Cluster(tmp_path_factory.mktemp("dask"))
    yield started
    started.stop()


def point_seconds(runs: int) -> float:
    """How long one estimated point of the slow grids below takes here (the sanitizer build is slower)."""
    started = time.perf_counter()
    Brevant_Odds.estimate(1, 100, 10, 50, runs=runs, seed=1, threads=1)
    return time.perf_counter() - started


@pytest.fixture(scope="module")
def slow_runs():
    """Runs per estimated point so that one point takes about a third of a second."""
    runs = 20_000
    return max(1000, int(runs * 0.3 / max(point_seconds(runs), 1e-3)))


# --- the grid --------------------------------------------------------------------------------------------------

GRID = {"--base-unit": ["1", "2"], "--balance": ["60", "100"], "--goal": ["5", "10"], "--max-loss": ["20", "50", "80"]}
GRID_POINTS = grid_points([1, 2], [60, 100], [5, 10], [20, 50, 80])


def grid_args(grid=GRID):
    return [part for option, values in grid.items() for part in (option, *values)]


def splitting(index: int) -> int:
    """A bound on chain_size's `index` (0 states, 1 bytes) that some points of the grid exceed, others not."""
    sizes = sorted(Brevant_Odds.chain_size(*point)[index] for point in GRID_POINTS)
    assert sizes[0] < sizes[-1]
    return sizes[len(sizes) // 2]


@pytest.fixture(scope="module")
def memory_limit():
    return splitting(1)


def test_a_sweep_on_a_local_cluster(tmp_path, memory_limit):
    out = tmp_path / "out"
    args = [*grid_args(), "--out", str(out), "--workers", "2", "--memory-limit", str(memory_limit),
            "--runs", "3000", "--seed", "77"]
    result = brevant_sweep(*args, cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr
    text = flat(result.stdout)
    assert "Running on a local cluster: 2 workers" in text
    assert "Grid of 24 points" in text and "4 skipped (loss limit above the balance)" in text

    rows = read_rows(out / "points.csv")
    assert_each_once(rows, GRID_POINTS)
    assert {row["method"] for row in rows} == {"exact", "estimate"}
    assert_rows_are_the_figures(rows, runs=3000, seed=77, memory_limit=memory_limit)
    assert json.loads((out / "sweep.json").read_text())["seed"] == 77
    for name in ("heatmap.png", "lines.png"):
        assert_drawn(out / name, minimum=(800, 400))

    # Rerun as it stands: every point is in the CSV already, so nothing is computed and no cluster starts.
    again = brevant_sweep(*args, cwd=tmp_path)
    assert again.returncode == 0, again.stderr
    assert "resuming: 20 already" in flat(again.stdout)
    assert "Running on" not in again.stdout
    assert read_rows(out / "points.csv") == rows


def test_a_sweep_on_a_scheduler(tmp_path, cluster):
    out = tmp_path / "out"
    max_states = splitting(0)
    result = brevant_sweep(*grid_args(), "--out", str(out), "--scheduler", cluster.address, "--max-states",
                           str(max_states), "--runs", "3000", "--seed", "77", "--json", cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr
    summary = json.loads(result.stdout)
    assert (summary["points"], summary["skipped"], summary["resumed"]) == (20, 4, 0)
    assert summary["exact"] and summary["estimated"] and summary["exact"] + summary["estimated"] == 20
    assert f"Running on {cluster.address}: 2 workers" in flat(result.stderr)
    rows = read_rows(out / "points.csv")
    assert_each_once(rows, GRID_POINTS)
    assert_rows_are_the_figures(rows, runs=3000, seed=77, max_states=max_states)
    assert set(summary["files"]) == {"points", "heatmap", "lines"}


SLOW = {"--base-unit": ["1"], "--balance": ["100"], "--goal": ["5", "10"], "--max-loss": ["10:80:10"]}
SLOW_POINTS = grid_points([1], [100], [5, 10], range(10, 90, 10))


def wait_for_rows(path: Path, count: int, process, limit=300):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        assert process.poll() is None, process.communicate()
        if path.exists() and len(path.read_text().splitlines()) > count:
            return
        time.sleep(0.05)
    raise AssertionError(f"{path} never reached {count} rows")


def test_a_worker_killed_mid_sweep_has_its_points_redone(tmp_path, cluster, slow_runs):
    out = tmp_path / "out"
    # Every point estimated (a bound of one byte), each taking about half a second.
    sweep = start_sweep(*grid_args(SLOW), "--out", str(out), "--scheduler", cluster.address, "--memory-limit",
                        "1", "--runs", str(slow_runs), "--no-plots", cwd=tmp_path)
    wait_for_rows(out / "points.csv", 1, sweep)
    with cluster.client() as client:
        busy = {worker: [key for key in keys if str(key).startswith("brevant-point-")]
                for worker, keys in client.processing().items()}
        victim = next(worker for worker, keys in busy.items() if keys)
        os.kill(client.run(os.getpid)[victim], signal.SIGKILL)
    stdout, stderr = sweep.communicate(timeout=600)
    assert sweep.returncode == 0, stdout + stderr

    rows = read_rows(out / "points.csv")
    assert_each_once(rows, SLOW_POINTS)
    seed = json.loads((out / "sweep.json").read_text())["seed"]
    assert_rows_are_the_figures(rows, runs=slow_runs, seed=seed, memory_limit=1)
    cluster.wait_for_workers()  # the nanny starts the killed worker again for the tests that follow


def test_an_interrupted_sweep_resumes_where_it_stopped(tmp_path, cluster, slow_runs):
    out = tmp_path / "out"
    args = [*grid_args(SLOW), "--out", str(out), "--scheduler", cluster.address, "--memory-limit", "1", "--runs",
            str(slow_runs), "--no-plots"]
    sweep = start_sweep(*args, cwd=tmp_path)
    wait_for_rows(out / "points.csv", 3, sweep)
    sweep.send_signal(signal.SIGINT)
    stdout, stderr = sweep.communicate(timeout=120)
    assert sweep.returncode == 130, stdout + stderr
    lines = (out / "points.csv").read_text().splitlines(keepends=True)
    kept = len(lines) - 1
    assert 3 <= kept < len(SLOW_POINTS)
    assert f"{kept} of {len(SLOW_POINTS)} points are in" in flat(stdout)
    assert "run the same command again to resume" in flat(stdout)
    # A sweep killed while writing leaves a torn last line; the resumed sweep cuts it off and redoes its point.
    with open(out / "points.csv", "a") as file:
        file.write(lines[-1][: len(lines[-1]) // 2])

    resumed = brevant_sweep(*args, cwd=tmp_path)
    assert resumed.returncode == 0, resumed.stdout + resumed.stderr
    assert f"resuming: {kept} already" in flat(resumed.stdout)
    text = (out / "points.csv").read_text()
    assert text.startswith("".join(lines))
    rows = read_rows(out / "points.csv")
    assert_each_once(rows, SLOW_POINTS)
    seed = json.loads((out / "sweep.json").read_text())["seed"]
    assert_rows_are_the_figures(rows, runs=slow_runs, seed=seed, memory_limit=1)


def test_a_changed_grid_is_refused_until_restarted(tmp_path, cluster):
    out = tmp_path / "out"
    small = {"--base-unit": ["1"], "--balance": ["100"], "--goal": ["5"], "--max-loss": ["20", "30"]}
    common = ["--out", str(out), "--scheduler", cluster.address, "--no-plots"]
    assert brevant_sweep(*grid_args(small), *common, cwd=tmp_path).returncode == 0

    changed = brevant_sweep(*grid_args({**small, "--goal": ["5", "6"]}), *common, cwd=tmp_path)
    assert changed.returncode == 2
    assert "holds a sweep of another grid (it differs in --goal)" in flat(changed.stderr)
    assert len(read_rows(out / "points.csv")) == 2

    other_runs = brevant_sweep(*grid_args(small), *common, "--runs", "5000", cwd=tmp_path)
    assert other_runs.returncode == 2 and "--runs" in flat(other_runs.stderr)

    restarted = brevant_sweep(*grid_args({**small, "--goal": ["5", "6"]}), *common, "--restart", cwd=tmp_path)
    assert restarted.returncode == 0, restarted.stderr
    assert_each_once(read_rows(out / "points.csv"), grid_points([1], [100], [5, 6], [20, 30]))


def test_a_grid_along_one_axis_says_why_it_has_no_heatmap_and_a_seed_alone_is_no_other_grid(tmp_path, cluster):
    out = tmp_path / "out"
    one_axis = {"--base-unit": ["1"], "--balance": ["100"], "--goal": ["5"], "--max-loss": ["20", "30"]}
    common = ["--out", str(out), "--scheduler", cluster.address, "--seed", "5"]
    result = brevant_sweep(*grid_args(one_axis), *common, cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "no heatmap: it needs two axes with more than one value, and only one axis varies" in flat(result.stdout)
    assert (out / "lines.png").exists() and not (out / "heatmap.png").exists()
    summary = json.loads(brevant_sweep(*grid_args(one_axis), *common, "--json", cwd=tmp_path).stdout)
    assert set(summary["files"]) == {"points", "lines"} and summary["notes"][0].startswith("no heatmap")

    other_seed = brevant_sweep(*grid_args(one_axis), *common[:-1], "6", cwd=tmp_path)
    assert other_seed.returncode == 2
    assert (f"{out} holds a sweep of this grid made with --seed 5; give the same to resume it, pass --restart to "
            "discard it, or choose another --out folder") in flat(other_seed.stderr)


@pytest.mark.parametrize("second", [[], ["--restart"], ["--restart", "--goal", "6"]],
                         ids=["same grid", "restart", "restart with another grid"])
def test_a_folder_another_sweep_is_writing_is_refused(tmp_path, cluster, slow_runs, second):
    out = tmp_path / "out"
    args = [*grid_args(SLOW), "--out", str(out), "--scheduler", cluster.address, "--memory-limit", "1", "--runs",
            str(slow_runs), "--no-plots"]
    first = start_sweep(*args, cwd=tmp_path)
    try:
        wait_for_rows(out / "points.csv", 1, first)
        manifest = (out / "sweep.json").read_text()
        first.send_signal(signal.SIGSTOP)  # mid-sweep for as long as the second one takes
        try:
            busy = brevant_sweep(*args, *second, cwd=tmp_path)
        finally:
            first.send_signal(signal.SIGCONT)
    finally:
        stdout, stderr = first.communicate(timeout=600)
    assert busy.returncode == 2, busy.stdout + busy.stderr
    assert f"{out} is being written by another sweep" in flat(busy.stderr)
    # The first sweep went on to write every point into the file that is there, its grid still the folder's.
    assert first.returncode == 0, stdout + stderr
    assert (out / "sweep.json").read_text() == manifest
    rows = read_rows(out / "points.csv")
    assert_each_once(rows, SLOW_POINTS)
    assert_rows_are_the_figures(rows, runs=slow_runs, seed=json.loads(manifest)["seed"], memory_limit=1)


# --- the inverse search -----------------------------------------------------------------------------------------

def exact(point) -> float:
    return Brevant_Odds.exact_goal_probability(*point)


def test_the_smallest_loss_limit_reaching_a_target(tmp_path, cluster):
    out = tmp_path / "out"
    result = brevant_sweep("--base-unit", "1", "2", "--balance", "100", "--goal", "5", "10", "--target", "60",
                           "--out", str(out), "--scheduler", cluster.address, cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "Smallest loss limit reaching 60 %" in flat(result.stdout)
    records = read_rows(out / "inverse.csv")
    assert [(amount(r["base_unit"]), amount(r["goal"])) for r in records] == [(1, 5), (1, 10), (2, 5), (2, 10)]
    for record in records:
        unit, goal, answer = amount(record["base_unit"]), amount(record["goal"]), amount(record["answer"])
        assert exact((unit, 100, goal, answer)) >= 60
        assert exact((unit, 100, goal, round(answer - 0.01, 2))) < 60
        assert float(record["percentage"]) == exact((unit, 100, goal, answer))
        assert record["monotone"] == "True"
    assert_drawn(out / "inverse.png", minimum=(400, 300))
    assert not (out / "points.csv").exists()

    # A rerun replays the search from search.csv: the same answers, nothing solved again.
    figures = len(read_rows(out / "search.csv"))
    again = brevant_sweep("--base-unit", "1", "2", "--balance", "100", "--goal", "5", "10", "--target", "60",
                          "--out", str(out), "--scheduler", cluster.address, cwd=tmp_path)
    assert again.returncode == 0, again.stderr
    assert read_rows(out / "inverse.csv") == records
    assert len(read_rows(out / "search.csv")) == figures


def inverse_record(tmp_path, cluster, *args):
    """The one answer of a search, from the JSON summary."""
    result = brevant_sweep(*args, "--out", str(tmp_path / "out"), "--scheduler", cluster.address, "--json",
                           cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr
    (record,) = json.loads(result.stdout)["inverse"]
    return record


def test_the_smallest_balance_risking_all_of_it(tmp_path, cluster):
    record = inverse_record(tmp_path, cluster, "--base-unit", "1", "--goal", "10", "--target", "55",
                            "--solve-for", "balance")
    answer = record["answer"]
    assert exact((1, answer, 10, answer)) >= 55
    below = round(answer - 0.01, 2)
    assert exact((1, below, 10, below)) < 55
    assert record["monotone"] is True


def test_a_target_out_of_reach_is_reported(tmp_path, cluster):
    record = inverse_record(tmp_path, cluster, "--base-unit", "1", "--balance", "30", "--goal", "10",
                            "--target", "99.9")
    assert record["answer"] is None and record["limited_by"] == "balance"
    assert record["percentage"] == exact((1, 30, 10, 30)) < 99.9


# --- bad input --------------------------------------------------------------------------------------------------

def test_a_sweep_over_table_limits_draws_the_tables_won(tmp_path, cluster):
    """A fifth axis of limits: each row is the percentage "Won" at that table, exact, or estimated from the
    point's own seed where its chain at that limit is past the bound; a rerun with other limits is another grid."""
    out = tmp_path / "out"
    grid = {"--base-unit": ["1"], "--balance": ["100"], "--goal": ["10", "20"], "--max-loss": ["50"]}
    limits = ["1", "2", "5"]
    states = {limit: Brevant_Odds.chain_size(1, 100, 20, 50, table_limit=int(limit))[0] for limit in limits}
    bound = states["2"]  # the largest chains, at a limit of 5 and a goal of 20, are estimated
    common = ["--out", str(out), "--scheduler", cluster.address, "--runs", "3000", "--seed", "9"]
    result = brevant_sweep(*grid_args(grid), "--table-limit", *limits, "--max-states", str(bound), *common,
                           "--axes", "table-limit", "goal", cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr
    text = flat(result.stdout)
    assert "Grid of 6 points (1 base unit × 1 balance × 2 goals × 1 loss limit × 3 table limits)" in text
    assert "Won at the table" in text and "Won %" in text
    rows = read_rows(out / "points.csv")
    assert sorted((amount(row["goal"]), amount(row["table_limit"])) for row in rows) == \
        [(goal, limit) for goal in (10, 20) for limit in (1, 2, 5)]
    methods = set()
    for row in rows:
        point = (*point_of(row), amount(row["table_limit"]))
        method = "exact" if Brevant_Odds.chain_size(*point[:4], table_limit=point[4])[0] <= bound else "estimate"
        assert row["method"] == method, point
        methods.add(method)
        if method == "exact":
            odds = Brevant_Odds.table_odds(*point)
            assert float(row["percentage"]) == odds.outcomes["Won"]
            assert float(row["expected_spins"]) == odds.expected_spins
        else:
            guess = Brevant_Odds.table_estimate(*point, runs=3000, seed=point_seed(9, point))
            assert float(row["percentage"]) == guess.outcomes["Won"]
            assert [float(row["low"]), float(row["high"])] == list(guess.intervals["Won"])
    assert methods == {"exact", "estimate"}
    assert_drawn(out / "heatmap.png", minimum=(400, 300))

    other = brevant_sweep(*grid_args(grid), "--table-limit", "1", "2", "--max-states", str(bound), *common,
                          cwd=tmp_path)
    assert other.returncode == 2 and "it differs in --table-limit" in flat(other.stderr)
    without = brevant_sweep(*grid_args(grid), "--max-states", str(bound), *common, cwd=tmp_path)
    assert without.returncode == 2 and "it differs in --table-limit" in flat(without.stderr)


BAD = {
    "grid without loss limits": (["--base-unit", "1", "--balance", "100", "--goal", "5"], "--max-loss"),
    "zero base unit": (["--base-unit", "0", *grid_args()[2:]], "--base-unit"),
    "base unit too small to end": (["--base-unit", "0.000001", *grid_args()[2:]], "--base-unit 1e-06"),
    "range of two parts": ([*grid_args(), "--goal", "1:2"], "START:STOP:STEP"),
    "falling range": ([*grid_args(), "--goal", "10:5:1"], "ends below its start"),
    "huge range": ([*grid_args(), "--goal", "0.01:1000:0.01"], "more than"),
    "nan in a range": ([*grid_args(), "--goal", "1:nan:1"], "--goal"),
    "zero target": ([*grid_args(), "--target", "0"], "--target"),
    "target above 100": ([*grid_args(), "--target", "101"], "--target"),
    "no workers": ([*grid_args(), "--workers", "0"], "--workers"),
    "unknown plot axis": ([*grid_args(), "--axes", "goal", "colour"], "--axes"),
    "one plot axis twice": ([*grid_args(), "--axes", "goal", "goal"], "two different axes"),
    "every point skipped": (["--base-unit", "1", "--balance", "10", "--goal", "5", "--max-loss", "20"],
                            "nothing to sweep"),
    "loss limit search without balance": (["--base-unit", "1", "--goal", "5", "--target", "50"], "--balance"),
    "zero table limit": ([*grid_args(), "--table-limit", "0"], "--table-limit"),
    "search at a table": ([*grid_args(), "--table-limit", "5", "--target", "50"], "leave out --table-limit"),
    "table axis without limits": ([*grid_args(), "--axes", "goal", "table-limit"], "needs --table-limit values"),
}


@pytest.mark.parametrize("args, mentioned", BAD.values(), ids=BAD)
def test_bad_input_is_a_usage_error(tmp_path, args, mentioned):
    result = brevant_sweep(*args, "--out", str(tmp_path / "out"), cwd=tmp_path)
    assert result.returncode == 2, result.stdout + result.stderr
    assert "usage: brevant sweep" in result.stderr
    assert mentioned in flat(result.stderr)
    assert not (tmp_path / "out").exists()


def test_an_unreachable_scheduler_fails_the_run(tmp_path):
    result = brevant_sweep("--base-unit", "1", "--balance", "100", "--goal", "5", "--max-loss", "20",
                           "--out", str(tmp_path / "out"), "--scheduler", "tcp://127.0.0.1:9",
                           "--connect-timeout", "1", cwd=tmp_path)
    assert result.returncode == 1, result.stdout + result.stderr
    assert "cannot reach the Dask scheduler at tcp://127.0.0.1:9" in flat(result.stderr)


class SilentPeer:
    """A server on loopback that accepts every connection and never says a word."""

    def __init__(self):
        import socket
        import threading

        self.server = socket.create_server(("127.0.0.1", 0))
        self.address = f"tcp://127.0.0.1:{self.server.getsockname()[1]}"
        self.connections = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        try:
            while True:
                self.connections.append(self.server.accept()[0])
        except OSError:
            pass  # closed

    def close(self):
        self.server.close()
        for connection in self.connections:
            connection.close()


@pytest.fixture
def silent_peer():
    peer = SilentPeer()
    yield peer
    peer.close()


def test_a_scheduler_that_never_speaks_is_given_up_at_the_connect_timeout(tmp_path, silent_peer):
    args = ["--base-unit", "1", "--balance", "100", "--goal", "5", "--max-loss", "20", "--out", str(tmp_path / "out"),
            "--connect-timeout", "1", "--scheduler"]
    seconds = {}
    for name, address in (("nobody", "tcp://127.0.0.1:9"), ("silent", silent_peer.address)):
        started = time.monotonic()
        result = brevant_sweep(*args, address, cwd=tmp_path)
        seconds[name] = time.monotonic() - started
        assert result.returncode == 1, result.stdout + result.stderr
        assert "Traceback" not in result.stderr
    assert result.stderr.strip().splitlines()[-1].startswith(
        f"brevant sweep: cannot reach the Dask scheduler at {silent_peer.address}: no answer to the handshake "
        "within 1 s (--connect-timeout)")
    assert silent_peer.connections
    # As long as for a port where nobody listens, which gives up at the timeout too: not for ever.
    assert seconds["silent"] < 3 * seconds["nobody"], seconds


def test_ctrl_c_while_waiting_for_a_silent_scheduler_is_one_line(tmp_path, silent_peer):
    out = tmp_path / "out"
    sweep = start_sweep("--base-unit", "1", "--balance", "100", "--goal", "5", "--max-loss", "20", "--out", str(out),
                        "--scheduler", silent_peer.address, "--connect-timeout", "600", cwd=tmp_path)
    deadline = time.monotonic() + 120
    while not silent_peer.connections:
        assert sweep.poll() is None and time.monotonic() < deadline, sweep.communicate()
        time.sleep(0.05)
    sweep.send_signal(signal.SIGINT)
    stdout, stderr = sweep.communicate(timeout=60)
    assert sweep.returncode == 130, stdout + stderr
    assert "Traceback" not in stderr and stderr.strip().splitlines()[-1] == "brevant sweep: interrupted"
    assert "0 of 1 points are in" in flat(stdout)
