// The end of a live run: the last history point, the outcome, the records and the result
// mail handed to the host, and the window's own loop.
#include "strategy/host/live_graph.hpp"
#include "strategy/host/tablehand.hpp"
#include "strategy/live/run_state.hpp"
#include "strategy/names.hpp"

namespace brevant::live {
namespace {

using frame::Object;

constexpr const char* kDateFormat = "%d/%m/%Y";
// The mailbox the result mails come from: a setting, with a default for an unset one.
constexpr const char* kSenderVariable = "BREVANT_MAIL_FROM";
constexpr const char* kDefaultSender = "brevant@localhost";

Object sender_address() {
  const Object environ = frame::global(names::os).attr(attr::environ);
  Object configured = environ.attr(attr::get)(kSenderVariable);
  if (frame::truth(configured)) return configured;
  return frame::text(kDefaultSender);
}

}  // namespace

void end_run(Run& run) {
  record_point(run);
  if (window_in_use(run)) {
    host::update_graph(run.live_graph, kStrategyName, run.spins, run.balances, 0);
    host::keep_alive(run.live_graph);
  }

  // The table's limit is asked only when neither "Won" nor "Lost" holds.
  const scheme::Outcome outcome = scheme::outcome(kArithmetic, run.start, run.state, [&] { return table_limit(run); });
  run.result = frame::text(scheme::kOutcomeTexts[static_cast<std::size_t>(outcome)]);

  const Object end = frame::global(names::time).attr(attr::time)();
  const Object seconds = Object::steal(PyNumber_Long((end - run.start_time).get()));
  const Object total_time = host::format_time(seconds);

  const Object current_date = frame::global(names::datetime).attr(attr::now)().attr(attr::date)();
  const Object formatted_date = current_date.attr(attr::strftime)(kDateFormat);

  host::save_balance(run.spins);
  host::save_balance(run.balances);
  const Object strategy_name = frame::text(kStrategyName);
  host::save_data(frame::list({formatted_date, run.casino, strategy_name, run.base_unit, run.start.initial_balance,
                               run.start.goal, run.state.balance, run.result, total_time}));

  const Object from_addr = sender_address();
  host::send_email.with_keywords({run.casino, run.table, run.to_addr, run.result, run.currency, run.base_unit,
                                  run.start.initial_balance, run.state.balance, run.start.goal, total_time,
                                  strategy_name},
                                 {{"from_addr", from_addr}});

  if (window_in_use(run)) host::run(run.live_graph);
}

}  // namespace brevant::live
