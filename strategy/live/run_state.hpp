// The state of one live run, under the driver's own names, and the phases that work on it.
// Everything lives for one call of Brevant_Strategy.
#pragma once

#include "core/scheme/progression.hpp"
#include "frame/function.hpp"
#include "strategy/host/tablehand.hpp"
#include "strategy/scheme/python_model.hpp"

namespace brevant::live {

inline constexpr const char* kStrategyName = "Brevant";

// The driver's amounts: the host's own numbers, with the module's round and fibo.
inline constexpr scheme::PythonArithmetic kArithmetic{};

struct Run {
  // The arguments, as the host passed them (number may become the settings' scan length).
  frame::Object casino, table, currency, base_unit, number, to_addr, version, liveStats;
  // initial_balance, goal and max_loss as passed, then as set-up rounds them, with the
  // first stake; and the balance, last_balance, bet_amount and level between spins.
  scheme::RunStart<frame::Object> start;
  scheme::RunState<frame::Object> state;

  frame::Object start_time;  // wall-clock seconds at set-up
  long long just_start = 1;  // 1 until the first pass is over
  long long spin = 1;        // one more than the results settled so far
  scheme::CoveredNumbers covered;
  frame::Object spins, balances;  // the history: spin index and balance of every recorded point
  bool mute_called = false;
  bool message_told = false;
  frame::Object live_graph;  // null unless liveStats asked for the window at set-up
  frame::Object result;      // the latest winning number

  // The placing actions of this pass (chip clicks and presses of the double control) that
  // the host was given while betting is still open, each one that may have put chips down,
  // and the balance handed to the host with them: what a failure of the pass takes back.
  long long placed = 0;
  frame::Object pass_balance;
};

// Refuses amounts no run can be played with, before anything is asked of the host or the
// settings file: the simulator's base unit tests, and finite amounts.
void check_amounts(Run& run);

// Set-up, in this order.
void take_scan_length(Run& run);  // the settings file, only when number is 0
void set_up(Run& run);
void wait_for_table_light(Run& run);
void open_live_stats(Run& run);

// One pass at the table.
void start_pass(Run& run);  // the history point, the window refresh and the table scan
void place_bets(Run& run);
// `took_bets`: whether the table took bets at the start of the pass. A pass that placed
// nothing waits for the spin like any other but moves no money and no progression.
void settle_spin(Run& run, bool took_bets);
// Takes back, most recent first, every placing action of this pass that the host was
// given, while the failure that ended the pass is set; that failure stays the one that leaves.
void take_back_chips(Run& run) noexcept;

void end_run(Run& run);

// ----- small pieces the phases share -----

// A pause through the namespace's time.sleep, marked as the caller's statement.
void pause(double seconds, const host::Where& where = host::Where::current());
// Whether to draw on the window now: liveStats is asked afresh every time; a window that
// was not opened at set-up is never drawn on.
bool window_in_use(const Run& run);
// Appends the point (spin - 1, balance) to the history.
void record_point(Run& run);
// The table's limit on a bet: index 3 of what max_bets answers, asked afresh.
frame::Object table_limit(const Run& run, const host::Where& where = host::Where::current());

}  // namespace brevant::live
