// The module-level names the functions look up at every use, and the positions of the
// builtins bound at load.
#pragma once

#include "frame/module.hpp"

namespace brevant {

namespace builtin {
enum : std::size_t { range, open, min, round, max };
inline constexpr const char* kNames[] = {"range", "open", "min", "round", "max"};
}  // namespace builtin

namespace names {
inline frame::Name Tablehand{"Tablehand"};
inline frame::Name time{"time"};
inline frame::Name random{"random"};
inline frame::Name Live_Graph{"Live_Graph"};
inline frame::Name os{"os"};
inline frame::Name json{"json"};
inline frame::Name datetime{"datetime"};
inline frame::Name fibo{"fibo"};
inline frame::Name read_data_from_file{"read_data_from_file"};
inline frame::Name process_data{"process_data"};
inline frame::Name scan_n_numbers{"scan_n_numbers"};
inline frame::Name Brevant_Strategy{"Brevant_Strategy"};
inline frame::Name Brevant_Simulator{"Brevant_Simulator"};
inline frame::Name Brevant_Percentage{"Brevant_Percentage"};
inline frame::Name Brevant_Optimal_Base_Unit{"Brevant_Optimal_Base_Unit"};
inline frame::Name randint{"randint"};
}  // namespace names

// round(x, 2) with the builtin bound at load.
inline frame::Object round2(const frame::Object& x) {
  static PyObject* const two = PyLong_FromLong(2);  // a small int: immortal
  return frame::Object::borrow(frame::bound_builtin(builtin::round))(x, two);
}

}  // namespace brevant
