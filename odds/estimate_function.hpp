// estimate(): the native Monte Carlo engine (odds/estimate/) as a Python function.
#pragma once

#include "frame/function.hpp"

namespace brevant::odds {

// Declares the Python face of the simulated estimates and of the interval they report. A function
// comes in three parts that must agree: a list of arguments, a declaration with its Python name
// and help text, and the C++ function that receives the filled-in arguments. The defaults written
// in the lists are what a caller sees in the signature, while the implementation supplies the
// number of runs used when none is given.
FRAME_DOCUMENTED_ARGUMENTS(EstimateArguments, required(base_unit), required(initial_balance), required(goal),
                           required(max_loss), optional(runs, 1_000_000), optional(seed, None),
                           optional(threads, None));
inline constexpr frame::Declaration kEstimate = FRAME_DECLARATION(
    "estimate",
    "A Monte Carlo estimate of the goal probability as an Estimate: the percentage of `runs` simulated runs\n"
    "that reach the goal, with its 95 % Wilson interval and standard error, in percent. The runs use\n"
    "generators of their own (never the shared `random` generator), seeded from `seed` (None: a fresh seed,\n"
    "reported back), and are spread over `threads` worker threads (None: every core) with the interpreter\n"
    "released; for a given seed and number of runs the answer does not depend on the number of threads.");
// Its C++ name differs from the Python one because estimate is already a namespace inside
// brevant::odds, and a function there cannot share that name.
frame::Object estimate_function(const EstimateArguments& args);

// Unlike in estimate(), the runs, seed and threads must be passed by keyword here, as must the
// scan length and casino.
FRAME_DOCUMENTED_ARGUMENTS(TableEstimateArguments, required(base_unit), required(initial_balance), required(goal),
                           required(max_loss), required(table_limit), keyword_only(scan_length, 0),
                           keyword_only(casino, None), keyword_only(runs, 1_000_000), keyword_only(seed, None),
                           keyword_only(threads, None));
inline constexpr frame::Declaration kTableEstimate = FRAME_DECLARATION(
    "table_estimate",
    "A Monte Carlo estimate of table_odds() as a TableEstimate: the percentage of `runs` runs, played as\n"
    "Brevant.Brevant_Strategy plays them at a table that settles every pass, that end in each outcome, each\n"
    "with its 95 % Wilson interval and standard error; and the mean spins bet and spins of the table, with\n"
    "their standard errors (a run's spins of the table: the spins it bets, and before each bet the spins the\n"
    "scan is expected to wait through). For chains too large for table_odds(). The runs, the seed and the\n"
    "threads are those of estimate(): the same seed and number of runs give the same answer on any number\n"
    "of threads.");
frame::Object table_estimate(const TableEstimateArguments& args);

FRAME_DOCUMENTED_ARGUMENTS(WilsonIntervalArguments, required(successes), required(runs));
// The ends are in percent, whereas the engine's function of the same name in the estimate
// namespace returns shares from 0 to 1, so a caller in C++ has to mind which one it names.
inline constexpr frame::Declaration kWilsonInterval = FRAME_DECLARATION(
    "wilson_interval",
    "(low, high): the 95 % Wilson score interval of `successes` out of `runs`, in percent, the interval that\n"
    "estimate() reports. For the share of any sampled runs, such as Brevant_Percentage's 1000.");
frame::Object wilson_interval(const WilsonIntervalArguments& args);

}  // namespace brevant::odds
