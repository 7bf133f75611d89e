// The calls the strategy makes on the host's live statistics window: the window is made
// through Live_Graph.LiveGraph, looked up afresh, and its methods are read afresh at every
// call. Arguments go by position; the host's exceptions pass unchanged; each call marks its
// call site, as the table services do.
#pragma once

#include "strategy/host/tablehand.hpp"

namespace brevant::host {

// A new window object: Live_Graph.LiveGraph(title, strategy_name, icon_path, initial_balance).
frame::Object LiveGraph(const Value& title, const Value& strategy_name, const Value& icon_path,
                        const Value& initial_balance, const Where& where = Where::current());
frame::Object update_graph(const frame::Object& live_graph, const Value& strategy_name, const Value& spins,
                           const Value& balances, const Value& stake, const Where& where = Where::current());
frame::Object keep_alive(const frame::Object& live_graph, const Where& where = Where::current());
frame::Object run(const frame::Object& live_graph, const Where& where = Where::current());

}  // namespace brevant::host
