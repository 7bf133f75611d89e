// The host's live statistics window: its creation and the three methods the driver calls.
#include "strategy/host/live_graph.hpp"

#include "strategy/names.hpp"

namespace brevant::host {
namespace {
frame::Name LiveGraph_class{"LiveGraph"};
frame::Name update_graph_method{"update_graph"};
frame::Name keep_alive_method{"keep_alive"};
frame::Name run_method{"run"};
}  // namespace

using frame::Object;

Object LiveGraph(const Value& title, const Value& strategy_name, const Value& icon_path,
                 const Value& initial_balance) {
  const Object window_class = frame::global(names::Live_Graph).attr(LiveGraph_class.get());
  return window_class(title.p, strategy_name.p, icon_path.p, initial_balance.p);
}

Object update_graph(const Object& live_graph, const Value& strategy_name, const Value& spins, const Value& balances,
                    const Value& stake) {
  return live_graph.attr(update_graph_method.get())(strategy_name.p, spins.p, balances.p, stake.p);
}

Object keep_alive(const Object& live_graph) { return live_graph.attr(keep_alive_method.get())(); }

Object run(const Object& live_graph) { return live_graph.attr(run_method.get())(); }

}  // namespace brevant::host
