// The calls the strategy makes on the host's table services. Each operation is named once
// below; a call looks Tablehand up in the module namespace afresh, reads the operation
// from it afresh, passes its arguments by position and lets the host's exceptions pass
// unchanged. A call also marks its call site as the statement the calling function is at
// (frame::at), so that a failure of the host is reported at the line that called it.
#pragma once

#include <source_location>

#include "frame/object.hpp"

namespace brevant::host {

// An argument handed to the host: a handle as it is, or a C++ number or text made into a
// Python object for the call.
using Value = frame::Arg;
using Where = std::source_location;

// The first argument of a call, with the place of the call: a default argument of a
// conversion is taken where the conversion happens, at the caller's line.
struct Located {
  template <class T>
  Located(const T& first, const Where& where = Where::current())  // NOLINT(google-explicit-constructor)
      : value(first), where(where) {}
  Value value;
  Where where;
};

class Operation {
 public:
  constexpr explicit Operation(const char* name) : name_(name) {}

  template <class... Rest>
  frame::Object operator()(const Located& first, const Rest&... rest) const {
    return operation(first.where)(first.value.get(), rest...);
  }
  frame::Object operator()(const Where& where = Where::current()) const { return operation(where)(); }
  // A call after which the host may have acted even when it raises (an interrupt inside
  // the host's own code, a click made and then not confirmed): `on_start` runs once the
  // operation has been found, just before the host is given the call.
  template <class OnStart, class... Rest>
  frame::Object noting_start(OnStart&& on_start, const Located& first, const Rest&... rest) const {
    const frame::Object found = operation(first.where);
    on_start();
    return found(first.value.get(), rest...);
  }
  // Calls with arguments by position, then the keyword arguments (name, value) in order.
  frame::Object with_keywords(std::initializer_list<Value> positional,
                              std::initializer_list<std::pair<const char*, Value>> keywords,
                              const Where& where = Where::current()) const;

 private:
  // The operation as the host module offers it now.
  frame::Object operation(const Where& where) const;
  frame::Name name_;
};

// The casino the host treats apart: its table shows a new result only as a difference from
// the recorded ones, and its double control wants a longer pause.
inline constexpr const char* kStakeUs = "Stake_us";

// The operations, with their arguments after casino and table (all of them but the last
// four take those two first).
inline Operation is_light{"is_light"};                                // -> true while the light is on
inline Operation mute{"mute"};
inline Operation max_bets{"max_bets"};                                // -> [3] is the table's limit
inline Operation can_I_bet{"can_I_bet"};                              // -> true when bets are taken
inline Operation bet_time_closed{"bet_time_closed"};                  // -> true once betting has closed
inline Operation result_check{"result_check"};                        // position -> the result there
inline Operation save_last_results{"save_last_results"};
inline Operation is_there_a_difference{"is_there_a_difference"};      // -> true on a new result
inline Operation get_base_units{"get_base_units"};                    // currency -> the chip values
// currency, chip value, balance, initial_balance, version: selects the chip
inline Operation click_at_base_unit{"click_at_base_unit"};
inline Operation click_on_black{"click_on_black"};
inline Operation click_at_undo{"click_at_undo"};                      // balance, initial_balance
// currency, positions, street total, version -> "Old way" or (bets, doubles)
inline Operation optimize_bet_placement{"optimize_bet_placement"};
// currency, stake, version -> chip value: count
inline Operation find_best_combination{"find_best_combination"};
inline Operation click_on_triple{"click_on_triple"};                  // street number
inline Operation click_at_double{"click_at_double"};                  // initial_balance, version
inline Operation click_on_square{"click_on_square"};                  // corner number
// to_addr, outcome, currency, base_unit, initial_balance, balance, goal, duration, strategy
// name, and by keyword from_addr
inline Operation send_email{"send_email"};
inline Operation speak_message{"speak_message"};                      // no arguments
inline Operation format_time{"format_time"};                          // whole seconds -> the host's text
inline Operation save_balance{"save_balance"};                        // a list
inline Operation save_data{"save_data"};                              // the run's record

}  // namespace brevant::host
