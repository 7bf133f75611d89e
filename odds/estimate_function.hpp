// estimate(): the native Monte Carlo engine (odds/estimate/) as a Python function.
#pragma once

#include "frame/function.hpp"

namespace brevant::odds {

inline constexpr frame::Declaration kEstimate = FRAME_DECLARATION(
    "estimate", "base_unit, initial_balance, goal, max_loss, runs=1_000_000, seed=None, threads=None",
    "A Monte Carlo estimate of the goal probability as an Estimate: the percentage of `runs` simulated runs\n"
    "that reach the goal, with its 95 % Wilson interval and standard error, in percent. The runs use\n"
    "generators of their own (never the shared `random` generator), seeded from `seed` (None: a fresh seed,\n"
    "reported back), and are spread over `threads` worker threads (None: every core) with the interpreter\n"
    "released; for a given seed and number of runs the answer does not depend on the number of threads.");
frame::Object estimate_function(frame::Arguments args);

inline constexpr frame::Declaration kWilsonInterval = FRAME_DECLARATION(
    "wilson_interval", "successes, runs",
    "(low, high): the 95 % Wilson score interval of `successes` out of `runs`, in percent, the interval that\n"
    "estimate() reports. For the share of any sampled runs, such as Brevant_Percentage's 1000.");
frame::Object wilson_interval(frame::Arguments args);

}  // namespace brevant::odds
