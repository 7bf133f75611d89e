// The exact odds: the goal probability, the chain's size, the whole solution, and the best
// chip by exact probability.
#pragma once

#include "frame/function.hpp"

namespace brevant::odds {

// statements() enters the limit in the module's namespace under this name, and the argument lists
// below spell the same DEFAULT_MEMORY_LIMIT as a default. The string and those spellings have to
// change together, or the signatures would name a constant the module does not have.
inline constexpr const char kDefaultMemoryLimitName[] = "DEFAULT_MEMORY_LIMIT";
// 2,147,483,648 bytes (2 GiB). The LL on the first factor makes the whole product long long; in a
// 32-bit int it would overflow by one, as that type ends at 2,147,483,647.
inline constexpr long long kDefaultMemoryLimit = 2LL * 1024 * 1024 * 1024;

FRAME_DOCUMENTED_ARGUMENTS(ExactGoalProbabilityArguments, required(base_unit), required(initial_balance),
                           required(goal), required(max_loss), keyword_only(memory_limit, DEFAULT_MEMORY_LIMIT));
// The declaration carries the Python name and the docstring, and documented_method takes it as a
// template argument beside the function's address, so it has to be a constant at compile time. The
// text's line breaks are set by hand: adjacent literals join without a space or break of their
// own, so a line without its \n runs into the next.
inline constexpr frame::Declaration kExactGoalProbability = FRAME_DECLARATION(
    "exact_goal_probability",
    "The exact probability, in percent (0.0 to 100.0), that one run of Brevant.Brevant_Simulator with these\n"
    "amounts answers \"yes\": the exact counterpart of Brevant.Brevant_Percentage. Amounts are ints or floats,\n"
    "with the simulator's own arithmetic (doubles rounded to cents after every step). Raises ChainTooLarge,\n"
    "before allocating anything large, when solving would take more than memory_limit bytes.");
frame::Object exact_goal_probability(const ExactGoalProbabilityArguments& args);

// None as the default does not mean the same as in table_odds(): here, as in solve_time() and
// best_base_unit(), it selects the chain of solve(), while table_odds() reads it as a table
// without a limit.
FRAME_DOCUMENTED_ARGUMENTS(ChainSizeArguments, required(base_unit), required(initial_balance), required(goal),
                           required(max_loss), keyword_only(table_limit, None));
// The order of the pair is part of the contract, as callers unpack it. An answer of 3,000,000,000
// bytes, for example, is above the default memory_limit of 2,147,483,648, so solve() with that
// default would raise ChainTooLarge and estimate() is the choice left.
inline constexpr frame::Declaration kChainSize = FRAME_DECLARATION(
    "chain_size",
    "(states, bytes): how many chain states these amounts take (the figure solve() reports as states) and\n"
    "how many bytes solving them needs at its peak, worked out without solving. Compare bytes with\n"
    "memory_limit to choose between solve() and estimate(). With a table_limit, the chain of table_odds() at\n"
    "that limit (None: the chain of solve(), the same as that of table_odds() without a limit but where a\n"
    "credit has a part below a cent).");
frame::Object chain_size(const ChainSizeArguments& args);

FRAME_DOCUMENTED_ARGUMENTS(SolveTimeArguments, required(base_unit), required(initial_balance), required(goal),
                           required(max_loss), keyword_only(table_limit, None));
// The prediction depends on the machine as well as on the amounts, so it is a guide for choosing a
// method and not a figure to store or compare between machines.
inline constexpr frame::Declaration kSolveTime = FRAME_DECLARATION(
    "solve_time",
    "The seconds that solve() is predicted to take for these amounts on this machine's cores, worked out\n"
    "without solving from the chain's states and the solve's measured rate per state and thread. Compare with an\n"
    "estimate's time to choose between solve() and estimate(). With a table_limit, the time of table_odds()\n"
    "at that limit, as for chain_size().");
frame::Object solve_time(const SolveTimeArguments& args);

// table_limit has no default, so a caller who wants no limit has to write None. The default
// scan_length of 0 means no scan, and then casino has no effect on the waits: scan_waits() returns
// zeros before it looks at the style.
FRAME_DOCUMENTED_ARGUMENTS(TableOddsArguments, required(base_unit), required(initial_balance), required(goal),
                           required(max_loss), required(table_limit), keyword_only(scan_length, 0),
                           keyword_only(casino, None), keyword_only(memory_limit, DEFAULT_MEMORY_LIMIT),
                           keyword_only(progress, None));
inline constexpr frame::Declaration kTableOdds = FRAME_DECLARATION(
    "table_odds",
    "The exact odds of one run of Brevant.Brevant_Strategy at a table that settles every pass, as TableOdds:\n"
    "the percentage of each outcome (\"Won\", \"Lost\", \"Table Limit\", \"Tied\", decided as the driver decides\n"
    "them), the expected spins bet, the expected spins of the table from its first spin to the run's last\n"
    "(with the scan's waits for a wheel of independent spins), the expected final balance and the final\n"
    "balances with their outcomes. The driver's own arithmetic: a hit's credit rounded to cents before it is\n"
    "added; before every spin the stake must fit above the loss floor, the goal must not be reached and a\n"
    "sixth of the stake, rounded to cents, must be within table_limit (None: no limit). scan_length is the\n"
    "driver's number (0 or less: no scan), casino its casino (\"Stake_us\" scans apart; None: any other).\n"
    "Raises ChainTooLarge like solve(); progress as for solve().");
frame::Object table_odds(const TableOddsArguments& args);

FRAME_DOCUMENTED_ARGUMENTS(SolveArguments, required(base_unit), required(initial_balance), required(goal),
                           required(max_loss), keyword_only(memory_limit, DEFAULT_MEMORY_LIMIT),
                           keyword_only(progress, None));
// percentage and goal_probability are one figure on two scales, such as 48.5 and 0.485. An
// exception from progress is the way to cancel a long solve; no partial Solution comes back.
inline constexpr frame::Declaration kSolve = FRAME_DECLARATION(
    "solve",
    "The exact figures of one run as a Solution: the goal probability (percent and fraction), the\n"
    "probability of ending below the starting balance, the expected number of spins, the expected final\n"
    "balance and loss, the whole distribution of the final balance, the highest level a run can reach, the\n"
    "chain's states (the figure chain_size() gives) and how many of them a run reaches from its start.\n"
    "Raises ChainTooLarge like exact_goal_probability(). A callable progress is called every second of a\n"
    "longer solve with the groups solved, the groups and the seconds so far; what it raises abandons the\n"
    "solve.");
frame::Object solve(const SolveArguments& args);

// solve() by a named method ('shared graph': GMRES with a multigrid on one explored graph;
// 'shared graph, place by place': the same with every pass of the multigrid place by place;
// 'per group': every group explored and solved on its own), for the tests and the benchmark
// that hold them against each other.
FRAME_DOCUMENTED_ARGUMENTS(SolveWithArguments, required(base_unit), required(initial_balance), required(goal),
                           required(max_loss), required(memory_limit), required(method));
// memory_limit is required here and there is no progress argument, so a test states its bound
// explicitly and the call differs from solve() in more than the method.
inline constexpr frame::Declaration kSolveWith = FRAME_DECLARATION(
    "_solve_with",
    "solve() by the method named ('shared graph', 'shared graph, place by place' or 'per group'), for tests.");
frame::Object solve_with(const SolveWithArguments& args);

// table_odds() by a named method, as _solve_with() is solve().
FRAME_DOCUMENTED_ARGUMENTS(TableOddsWithArguments, required(base_unit), required(initial_balance), required(goal),
                           required(max_loss), required(table_limit), required(scan_length), required(casino),
                           required(method));
// The eight arguments are all required, and memory_limit is not among them, unlike in
// _solve_with().
inline constexpr frame::Declaration kTableOddsWith = FRAME_DECLARATION(
    "_table_odds_with",
    "table_odds() by the method named ('shared graph', 'shared graph, place by place' or 'per group'), for tests.");
frame::Object table_odds_with(const TableOddsWithArguments& args);

FRAME_DOCUMENTED_ARGUMENTS(BestBaseUnitArguments, required(chips), required(initial_balance), required(goal),
                           required(max_loss), keyword_only(memory_limit, DEFAULT_MEMORY_LIMIT),
                           keyword_only(table_limit, None));
// With a goal of 100, a chip of 200 is listed with 0.0 and costs no solve. The tie rule also
// covers a list in which no chip is eligible: the figures are all 0.0, so the first chip is named
// with 0.0, and a caller has to read the percentage before using the chip.
inline constexpr frame::Declaration kBestBaseUnit = FRAME_DECLARATION(
    "best_base_unit",
    "The chip with the best exact goal probability as a BestBaseUnit. A chip is eligible when it is at most\n"
    "the goal, the initial balance and the loss limit (tested in this order); any other gets 0.0 without a\n"
    "solve. Among equal best figures the chip listed first wins. Empty chips: ValueError. With a table_limit,\n"
    "the chips are ranked by the percentage of \"Won\" of table_odds() at that limit (math.inf: no limit, with\n"
    "the driver's arithmetic); None ranks them by solve()'s goal probability.");
frame::Object best_base_unit(const BestBaseUnitArguments& args);

}  // namespace brevant::odds
