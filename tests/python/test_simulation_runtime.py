# The long native computations as the rest of the process sees them: Ctrl+C, other
# threads (each measured against Python code in the same child), the shared generator
# across pauses, and memory over many calls.
import os
import random
import threading

import pytest

from support.processes import assert_answers_ctrl_c, assert_shares_the_interpreter, interrupt_rounds, run_python

# Seconds of native work: every round below interrupts them long before their end (this fibo has no end).
LONG_CALLS = {
    "estimate": "Brevant.Brevant_Percentage(1, 10_000_000, 1_000_000, 10_000_000, 'user', True)",
    "fibo": "Brevant.fibo(10**30)",
}


@pytest.mark.parametrize("name", LONG_CALLS)
def test_ctrl_c_stops_a_long_call_as_promptly_as_python_code(name):
    assert_answers_ctrl_c(interrupt_rounds("Brevant", LONG_CALLS[name], ["statements", "call"] * 3))


@pytest.mark.parametrize("name", LONG_CALLS)
def test_another_thread_keeps_running_during_a_long_call(name):
    # The estimate hands the interpreter over at every pause, a few milliseconds apart; fibo runs with the
    # interpreter released and takes it back only to look for Ctrl+C.
    assert_shares_the_interpreter(interrupt_rounds("Brevant", LONG_CALLS[name], ["python", "call"] * 3,
                                                   counting_thread=True))


def test_pauses_keep_the_shared_generator_in_step(brevant, monkeypatch):
    # The same estimate in one native batch (with many pauses on the way, a thread
    # competing for the interpreter) and as 1000 separate simulator calls.
    amounts = (1, 5000, 1500, 5000)
    busy, stop = [0], threading.Event()

    def compete():
        while not stop.is_set():
            busy[0] += 1

    competitor = threading.Thread(target=compete)
    competitor.start()
    try:
        random.seed(99)
        batch = brevant.Brevant_Percentage(*amounts, "user", True)
        after_batch = random.getstate()
    finally:
        stop.set()
        competitor.join()
    assert busy[0] > 0

    simulator = brevant.Brevant_Simulator
    monkeypatch.setattr(brevant, "Brevant_Simulator", lambda *args: simulator(*args))
    random.seed(99)
    assert brevant.Brevant_Percentage(*amounts, "user", True) == batch
    assert random.getstate() == after_batch


# Under AddressSanitizer freed memory waits in a quarantine, which would read as growth.
QUARANTINE_OFF = ({"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=0"}
                  if "ASAN_OPTIONS" in os.environ else {})


def test_many_calls_do_not_grow_the_process(tmp_path):
    empty = tmp_path / "empty.txt"
    empty.write_text("")
    settings = tmp_path / "settings.txt"
    settings.write_text('{"wait": 3}')
    out = run_python(f"""
        import io, contextlib, os
        import Brevant

        class Host:
            # A table whose history already shows the streak, one chip value, and what a
            # run that cannot afford a spin asks for.
            def save_last_results(self, *a): pass
            def can_I_bet(self, *a): return True
            def is_there_a_difference(self, *a): return False
            def result_check(self, *a): return 0
            def get_base_units(self, *a): return [1]
            def is_light(self, *a): return False
            def max_bets(self, *a): return (1, 10, 20, 100, 40, 200)
            def format_time(self, seconds): return "00:00:00"
            def save_balance(self, values): pass
            def save_data(self, record): pass
            def send_email(self, *a, from_addr): pass

        Brevant.Tablehand = Host()

        def rss():
            with open("/proc/self/statm") as f:
                return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

        def attempt(call, *args, **kwargs):
            try:
                call(*args, **kwargs)
            except Exception:
                pass

        calls = [
            lambda: Brevant.fibo(12),
            lambda: attempt(Brevant.fibo, 2.5),
            lambda: Brevant.Brevant_Simulator(1, 100, 10, 60),
            lambda: Brevant.Brevant_Simulator(1.5, 100.25, 0, 60),
            lambda: attempt(Brevant.Brevant_Simulator, "a", 100, 10, 60),
            lambda: attempt(Brevant.Brevant_Simulator, 1, 2, 3, bogus=4),
            lambda: Brevant.Brevant_Percentage(1, 100, 0, 100, "u", True),
            lambda: attempt(Brevant.Brevant_Percentage, 0, 100, 10, 100, "u", True),
            lambda: Brevant.read_data_from_file({str(empty)!r}),
            lambda: Brevant.read_data_from_file({str(settings)!r}),
            lambda: attempt(Brevant.read_data_from_file, {str(tmp_path / "missing.txt")!r}),
            lambda: Brevant.process_data({{"wait": 2}}),
            lambda: attempt(Brevant.process_data, 7),
            lambda: Brevant.scan_n_numbers("casino", 1, "USD", 100, 100, 1, 2, [7, 8], 1),
            lambda: Brevant.Brevant_Strategy("casino", 1, "USD", 1, 100, 10, 5, 3, "to@example.org", 1, False),
            lambda: attempt(Brevant.Brevant_Strategy, *range(10)),
            lambda: Brevant.Brevant_Optimal_Base_Unit("casino", 1, "USD", 100, 0, 100, "u"),
            lambda: attempt(Brevant.Brevant_Optimal_Base_Unit, "casino", 1, "USD", "x", 0, 100, "u"),
        ]
        with contextlib.redirect_stdout(io.StringIO()):
            for call in calls:
                for _ in range(2000):
                    call()
            before = rss()
            for call in calls:
                for _ in range(100_000):
                    call()
        print(rss() - before)
    """, timeout=600, env=QUARANTINE_OFF)
    assert out.returncode == 0, out.stderr
    growth = int(out.stdout.strip().splitlines()[-1])
    assert growth < 4 * 1024 * 1024, f"the process grew by {growth} bytes"
