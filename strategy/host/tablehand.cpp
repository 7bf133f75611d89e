// The host's table services: every Tablehand operation the strategy calls.
#include "strategy/host/tablehand.hpp"

#include "strategy/names.hpp"

namespace brevant::host {
namespace {

// The operation as the host module offers it now: the module from the namespace and the
// attribute from the module, both read at this call, so that a replaced one is used.
frame::Object operation(frame::Name& name) { return frame::global(names::Tablehand).attr(name.get()); }

namespace op {
frame::Name is_light{"is_light"};
frame::Name mute{"mute"};
frame::Name speak_message{"speak_message"};
frame::Name max_bets{"max_bets"};
frame::Name can_I_bet{"can_I_bet"};
frame::Name bet_time_closed{"bet_time_closed"};
frame::Name result_check{"result_check"};
frame::Name save_last_results{"save_last_results"};
frame::Name is_there_a_difference{"is_there_a_difference"};
frame::Name get_base_units{"get_base_units"};
frame::Name click_at_base_unit{"click_at_base_unit"};
frame::Name click_on_black{"click_on_black"};
frame::Name click_at_undo{"click_at_undo"};
frame::Name optimize_bet_placement{"optimize_bet_placement"};
frame::Name find_best_combination{"find_best_combination"};
frame::Name click_on_triple{"click_on_triple"};
frame::Name click_at_double{"click_at_double"};
frame::Name click_on_square{"click_on_square"};
frame::Name format_time{"format_time"};
frame::Name save_balance{"save_balance"};
frame::Name save_data{"save_data"};
frame::Name send_email{"send_email"};
}  // namespace op

}  // namespace

using frame::Object;

Object is_light(const Object& casino, const Object& table) { return operation(op::is_light)(casino, table); }

Object mute(const Object& casino, const Object& table) { return operation(op::mute)(casino, table); }

Object max_bets(const Object& casino, const Object& table) { return operation(op::max_bets)(casino, table); }

Object can_I_bet(const Object& casino, const Object& table) { return operation(op::can_I_bet)(casino, table); }

Object bet_time_closed(const Object& casino, const Object& table) {
  return operation(op::bet_time_closed)(casino, table);
}

Object result_check(const Object& casino, const Object& table, const Value& position) {
  return operation(op::result_check)(casino, table, position.p);
}

Object save_last_results(const Object& casino, const Object& table) {
  return operation(op::save_last_results)(casino, table);
}

Object is_there_a_difference(const Object& casino, const Object& table) {
  return operation(op::is_there_a_difference)(casino, table);
}

Object get_base_units(const Object& casino, const Object& table, const Object& currency) {
  return operation(op::get_base_units)(casino, table, currency);
}

Object click_at_base_unit(const Object& casino, const Object& table, const Value& currency, const Value& chip,
                          const Value& balance, const Value& initial_balance, const Value& version) {
  return operation(op::click_at_base_unit)(casino, table, currency.p, chip.p, balance.p, initial_balance.p,
                                           version.p);
}

Object click_on_black(const Object& casino, const Object& table) {
  return operation(op::click_on_black)(casino, table);
}

Object click_at_undo(const Object& casino, const Object& table, const Value& balance, const Value& initial_balance) {
  return operation(op::click_at_undo)(casino, table, balance.p, initial_balance.p);
}

Object optimize_bet_placement(const Object& casino, const Object& table, const Value& currency,
                              const Value& positions, const Value& street_total, const Value& version) {
  return operation(op::optimize_bet_placement)(casino, table, currency.p, positions.p, street_total.p, version.p);
}

Object find_best_combination(const Object& casino, const Object& table, const Value& currency, const Value& stake,
                             const Value& version) {
  return operation(op::find_best_combination)(casino, table, currency.p, stake.p, version.p);
}

Object click_on_triple(const Object& casino, const Object& table, const Value& street) {
  return operation(op::click_on_triple)(casino, table, street.p);
}

Object click_at_double(const Object& casino, const Object& table, const Value& initial_balance,
                       const Value& version) {
  return operation(op::click_at_double)(casino, table, initial_balance.p, version.p);
}

Object click_on_square(const Object& casino, const Object& table, const Value& corner) {
  return operation(op::click_on_square)(casino, table, corner.p);
}

Object send_email(const Object& casino, const Object& table, const Value& to_addr, const Value& outcome,
                  const Value& currency, const Value& base_unit, const Value& initial_balance, const Value& balance,
                  const Value& goal, const Value& duration, const Value& strategy_name, const Value& from_addr) {
  return frame::call_with_keywords(operation(op::send_email),
                                   {casino, table, to_addr.p, outcome.p, currency.p, base_unit.p, initial_balance.p,
                                    balance.p, goal.p, duration.p, strategy_name.p},
                                   {{"from_addr", from_addr.p}});
}

Object speak_message() { return operation(op::speak_message)(); }

Object format_time(const Value& seconds) { return operation(op::format_time)(seconds.p); }

Object save_balance(const Value& values) { return operation(op::save_balance)(values.p); }

Object save_data(const Value& record) { return operation(op::save_data)(record.p); }

}  // namespace brevant::host
