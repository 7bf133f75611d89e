// The end of a live run: the last history point, the outcome, the records and the result
// mail handed to the host, and the window's own loop.
#include "strategy/host/live_graph.hpp"
#include "strategy/host/tablehand.hpp"
#include "strategy/live/run_state.hpp"
#include "strategy/names.hpp"

namespace brevant::live {
namespace {

using frame::Object;

constexpr const char* kWon = "Won";
constexpr const char* kLost = "Lost";
constexpr const char* kTableLimit = "Table Limit";
constexpr const char* kTied = "Tied";
constexpr const char* kDateFormat = "%d/%m/%Y";
// The mailbox the result mails come from: a setting, with a default for an unset one.
constexpr const char* kSenderVariable = "BREVANT_MAIL_FROM";
constexpr const char* kDefaultSender = "brevant@localhost";

frame::Name time_name{"time"};
frame::Name now_name{"now"};
frame::Name date_name{"date"};
frame::Name strftime_name{"strftime"};
frame::Name environ_name{"environ"};
frame::Name get_name{"get"};

// The first outcome that holds, in this order. The table limit is asked only when neither
// "Won" nor "Lost" holds, and measures half the stake, not the sixth the play loop takes.
const char* outcome(Run& run) {
  run.at();
  if (run.balance >= run.initial_balance + run.goal) return kWon;
  run.at();
  if (run.balance < floor_with_stake(run) &&
      run.balance != run.initial_balance) {
    return kLost;
  }
  run.at();
  if (stake_share_against_limit(run, 2, Py_GT)) return kTableLimit;
  return kTied;
}

Object sender_address() {
  const Object environ = frame::global(names::os).attr(environ_name.get());
  Object configured = environ.attr(get_name.get())(kSenderVariable);
  if (frame::truth(configured)) return configured;
  return frame::text(kDefaultSender);
}

Object new_list(std::initializer_list<PyObject*> items) {
  Object list = Object::steal(PyList_New(0));
  for (PyObject* item : items) frame::check_status(PyList_Append(list.get(), item));
  return list;
}

}  // namespace

void end_run(Run& run) {
  run.at();
  record_point(run);
  run.at();
  if (window_in_use(run)) {
    host::update_graph(run.live_graph, kStrategyName, run.spins, run.balances, 0);
    run.at();
    host::keep_alive(run.live_graph);
  }

  run.result = frame::text(outcome(run));

  run.at();
  const Object end = frame::global(names::time).attr(time_name.get())();
  const Object seconds = Object::steal(PyNumber_Long((end - run.start).get()));
  run.at();
  const Object total_time = host::format_time(seconds);

  run.at();
  const Object current_date = frame::global(names::datetime).attr(now_name.get())().attr(date_name.get())();
  const Object formatted_date = current_date.attr(strftime_name.get())(kDateFormat);

  run.at();
  host::save_balance(run.spins);
  run.at();
  host::save_balance(run.balances);
  run.at();
  const Object strategy_name = frame::text(kStrategyName);
  host::save_data(new_list({formatted_date.get(), run.casino.get(), strategy_name.get(), run.base_unit.get(),
                            run.initial_balance.get(), run.goal.get(), run.balance.get(), run.result.get(),
                            total_time.get()}));

  run.at();
  const Object from_addr = sender_address();
  run.at();
  host::send_email(run.casino, run.table, run.to_addr, run.result, run.currency, run.base_unit, run.initial_balance,
                   run.balance, run.goal, total_time, strategy_name, from_addr);

  run.at();
  if (window_in_use(run)) host::run(run.live_graph);
}

}  // namespace brevant::live
