# Long solves and estimates as the rest of the process sees them: Ctrl+C within 0.2 s, and
# other threads running meanwhile (the interpreter is released).
import pytest

from support.processes import COUNTING_THREAD, seconds_to_interrupt, start_long_call, waits_until_interrupted

pytest.importorskip("Brevant_Odds")

# Each takes seconds: every test below interrupts it long before its end.
LONG_CALLS = {
    "solve": "Brevant_Odds.solve(1, 2000, 200, 2000)",
    "solve on one graph": "Brevant_Odds.solve(0.2, 1000, 100, 500)",
    "estimate": "Brevant_Odds.estimate(1, 1000, 100, 1000, runs=10**9, threads=1)",
}


@pytest.mark.parametrize("name", LONG_CALLS)
def test_ctrl_c_stops_a_long_call_within_a_fifth_of_a_second(name):
    child = start_long_call("Brevant_Odds", LONG_CALLS[name], host=False)
    assert seconds_to_interrupt(child, after=0.5) < 0.2


@pytest.mark.parametrize("name", LONG_CALLS)
def test_other_threads_keep_running_during_a_long_call(name):
    child = start_long_call("Brevant_Odds", LONG_CALLS[name], before=COUNTING_THREAD, host=False)
    count, largest_gap = waits_until_interrupted(child)
    assert count > 100
    # The interpreter is free all along (a call that held it would stop the thread for its
    # whole second); the gap only measures how soon the OS schedules the thread on a machine
    # that the call keeps busy.
    assert largest_gap < 0.25
