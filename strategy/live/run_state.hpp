// The state of one live run, under the driver's own names, and the phases that work on it.
// Everything lives for one call of Brevant_Strategy.
#pragma once

#include <source_location>
#include <string_view>

#include "frame/function.hpp"

namespace brevant::live {

inline constexpr const char* kStrategyName = "Brevant";
inline constexpr const char* kStakeUs = "Stake_us";
inline constexpr std::string_view kConservative = "Conservative";

struct Run {
  // The arguments, as the host passed them (initial_balance, goal and max_loss are rounded
  // to cents at set-up, number may be replaced by the settings' scan length).
  frame::Object casino, table, currency, base_unit, initial_balance, goal, max_loss, number, to_addr, version,
      liveStats;

  frame::Object start;  // wall-clock seconds at set-up
  frame::Object balance, last_balance, bet_amount;
  long long level = 1;
  long long just_start = 1;  // 1 until the first pass is over
  long long spin = 1;        // one more than the results settled so far

  frame::Object streets, winning_streets, winning_corners, winning_numbers;
  frame::Object spins, balances;  // the history: spin index and balance of every recorded point
  std::string_view mode = kConservative;
  bool mute_called = false;
  bool message_told = false;
  frame::Object live_graph;  // null unless liveStats asked for the window at set-up
  frame::Object result;      // the latest winning number while playing, the outcome at the end

  // The placing actions of this pass (chip clicks and presses of the double control)
  // whose chips lie on the layout while betting is still open, and the balance handed to
  // the host with them: what a failure of the pass takes back.
  long long placed = 0;
  frame::Object pass_balance;

  // The statement being run: its line is what the traceback entry of a failure shows.
  frame::Steps steps;
  void at(const std::source_location& where = std::source_location::current()) { steps.at(where); }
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
// Takes back, most recent first, every placing action of this pass still on the layout,
// while the failure that ended the pass is set; that failure stays the one that leaves.
void take_back_chips(Run& run) noexcept;

void end_run(Run& run);

// ----- small pieces the phases share -----

// A pause through the namespace's time.sleep.
void pause(const frame::Object& seconds);
void pause(double seconds);
// Whether to draw on the window now: liveStats is asked afresh every time; a window that
// was not opened at set-up is never drawn on.
bool window_in_use(const Run& run);
// Appends the point (spin - 1, balance) to the history.
void record_point(Run& run);

// The loss floor with the next stake on top: (initial_balance - max_loss) + the stake
// rounded to cents, the left operand first.
frame::Object floor_with_stake(const Run& run);
// Whether the stake, divided by `parts` and rounded to cents, stands in the relation `op`
// (Py_LE, Py_GT) to the table limit, which is asked afresh after the division.
bool stake_share_against_limit(Run& run, long long parts, int op);

}  // namespace brevant::live
