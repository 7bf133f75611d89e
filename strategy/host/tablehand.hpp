// The calls the strategy makes on the host's table services, one helper per operation.
// Each looks Tablehand up in the module namespace afresh, reads the operation from it
// afresh, passes its arguments by position and lets the host's exceptions pass unchanged.
#pragma once

#include "frame/object.hpp"

namespace brevant::host {

// An argument handed to the host: a handle as it is, or a C++ number or text made into a
// Python object for the call (as the handle's call operator converts them).
using Value = frame::detail::Arg;

// Operations that take the casino's name and the host's table identifier first.
frame::Object is_light(const frame::Object& casino, const frame::Object& table);
frame::Object mute(const frame::Object& casino, const frame::Object& table);
frame::Object max_bets(const frame::Object& casino, const frame::Object& table);
frame::Object can_I_bet(const frame::Object& casino, const frame::Object& table);
frame::Object bet_time_closed(const frame::Object& casino, const frame::Object& table);
frame::Object result_check(const frame::Object& casino, const frame::Object& table, const Value& position);
frame::Object save_last_results(const frame::Object& casino, const frame::Object& table);
frame::Object is_there_a_difference(const frame::Object& casino, const frame::Object& table);
frame::Object get_base_units(const frame::Object& casino, const frame::Object& table, const frame::Object& currency);
frame::Object click_at_base_unit(const frame::Object& casino, const frame::Object& table, const Value& currency,
                                 const Value& chip, const Value& balance, const Value& initial_balance,
                                 const Value& version);
frame::Object click_on_black(const frame::Object& casino, const frame::Object& table);
frame::Object click_at_undo(const frame::Object& casino, const frame::Object& table, const Value& balance,
                            const Value& initial_balance);
frame::Object optimize_bet_placement(const frame::Object& casino, const frame::Object& table, const Value& currency,
                                     const Value& positions, const Value& street_total, const Value& version);
frame::Object find_best_combination(const frame::Object& casino, const frame::Object& table, const Value& currency,
                                    const Value& stake, const Value& version);
frame::Object click_on_triple(const frame::Object& casino, const frame::Object& table, const Value& street);
frame::Object click_at_double(const frame::Object& casino, const frame::Object& table, const Value& initial_balance,
                              const Value& version);
frame::Object click_on_square(const frame::Object& casino, const frame::Object& table, const Value& corner);
// The result mail; `from_addr` is the one argument the host takes by keyword.
frame::Object send_email(const frame::Object& casino, const frame::Object& table, const Value& to_addr,
                         const Value& outcome, const Value& currency, const Value& base_unit,
                         const Value& initial_balance, const Value& balance, const Value& goal, const Value& duration,
                         const Value& strategy_name, const Value& from_addr);

// Operations without casino and table.
frame::Object speak_message();
frame::Object format_time(const Value& seconds);
frame::Object save_balance(const Value& values);
frame::Object save_data(const Value& record);

}  // namespace brevant::host
