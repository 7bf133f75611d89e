// The host's live statistics window: its creation and the three methods the driver calls.
#include "strategy/host/live_graph.hpp"

#include "strategy/names.hpp"

namespace brevant::host {
namespace {

// A method of the window as it is now.
frame::Object method(const frame::Object& live_graph, const frame::Name& name, const Where& where) {
  frame::at(where);
  return live_graph.attr(name);
}

}  // namespace

using frame::Object;

Object LiveGraph(const Value& title, const Value& strategy_name, const Value& icon_path, const Value& initial_balance,
                 const Where& where) {
  const Object window_class = frame::global(names::Live_Graph, where).attr(attr::LiveGraph);
  return window_class(title.get(), strategy_name.get(), icon_path.get(), initial_balance.get());
}

Object update_graph(const Object& live_graph, const Value& strategy_name, const Value& spins, const Value& balances,
                    const Value& stake, const Where& where) {
  return method(live_graph, attr::update_graph, where)(strategy_name.get(), spins.get(), balances.get(), stake.get());
}

Object keep_alive(const Object& live_graph, const Where& where) {
  return method(live_graph, attr::keep_alive, where)();
}

Object run(const Object& live_graph, const Where& where) { return method(live_graph, attr::run, where)(); }

}  // namespace brevant::host
