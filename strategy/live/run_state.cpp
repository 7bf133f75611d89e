// The small pieces every phase of a live run shares: pauses, the window test, the history
// points and the table's limit.
#include "strategy/live/run_state.hpp"

#include "strategy/names.hpp"

namespace brevant::live {

using frame::Object;

void pause(double seconds, const host::Where& where) {
  frame::global(names::time, where).attr(attr::sleep)(seconds);
}

bool window_in_use(const Run& run) { return frame::truth(run.liveStats) && !run.live_graph.is_null(); }

void record_point(Run& run) {
  frame::check_status(PyList_Append(run.spins.get(), frame::integer(run.spin - 1).get()));
  frame::check_status(PyList_Append(run.balances.get(), run.state.balance.get()));
}

Object table_limit(const Run& run, const host::Where& where) {
  return host::max_bets(host::Located(run.casino, where), run.table)[3];
}

}  // namespace brevant::live
