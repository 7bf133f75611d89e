# Long solves and estimates as the rest of the process sees them, each measured against Python
# code in the same child: Ctrl+C answered as promptly, and other threads running meanwhile (the
# interpreter is released).
import pytest

from support.processes import assert_answers_ctrl_c, assert_shares_the_interpreter, interrupt_rounds

pytest.importorskip("Brevant_Odds")

# Each takes seconds on every core (the solves 245 and 351 million states): every round below interrupts it
# long before its end.
LONG_CALLS = {
    "solve": "Brevant_Odds.solve(1, 12000, 1200, 12000)",
    "solve on one graph": "Brevant_Odds.solve(0.1, 2000, 200, 1000)",
    "estimate": "Brevant_Odds.estimate(1, 1000, 100, 1000, runs=10**9, threads=1)",
}


@pytest.mark.parametrize("name", LONG_CALLS)
def test_ctrl_c_stops_a_long_call_as_promptly_as_python_code(name):
    assert_answers_ctrl_c(interrupt_rounds("Brevant_Odds", LONG_CALLS[name], ["statements", "call"] * 3,
                                           host=False))


@pytest.mark.parametrize("name", LONG_CALLS)
def test_other_threads_keep_running_during_a_long_call(name):
    assert_shares_the_interpreter(interrupt_rounds("Brevant_Odds", LONG_CALLS[name], ["python", "call"] * 3,
                                                   host=False, counting_thread=True))
