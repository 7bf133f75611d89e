// The small pieces every phase of a live run shares: pauses, the window test, the history
// points and the tests of the stake against the loss floor and the table limit.
#include "strategy/live/run_state.hpp"

#include "strategy/host/tablehand.hpp"
#include "strategy/names.hpp"

namespace brevant::live {

using frame::Object;

namespace {
frame::Name sleep_name{"sleep"};
}  // namespace

void pause(const Object& seconds) { frame::global(names::time).attr(sleep_name.get())(seconds); }

void pause(double seconds) { pause(frame::real(seconds)); }


bool window_in_use(const Run& run) { return frame::truth(run.liveStats) && !run.live_graph.is_null(); }

void record_point(Run& run) {
  frame::check_status(PyList_Append(run.spins.get(), frame::integer(run.spin - 1).get()));
  frame::check_status(PyList_Append(run.balances.get(), run.balance.get()));
}

Object floor_with_stake(const Run& run) {
  const Object floor = run.initial_balance - run.max_loss;
  return floor + round2(run.bet_amount);
}

bool stake_share_against_limit(Run& run, long long parts, int op) {
  const Object share = round2(run.bet_amount / parts);
  const Object limit = host::max_bets(run.casino, run.table)[3];
  return frame::truth(Object::steal(PyObject_RichCompare(share.get(), limit.get(), op)));
}

}  // namespace brevant::live
