// The names the Brevant module's functions look up, each spelled as the runtime spells it:
// module-level names in the namespace at every use (names::), attributes and methods of
// other objects (attr::), and the positions of the builtins bound at load (builtin::).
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
}  // namespace names

namespace attr {
// of the random module and its generator
inline frame::Name _inst{"_inst"};
inline frame::Name Random{"Random"};
inline frame::Name getstate{"getstate"};
inline frame::Name setstate{"setstate"};
inline frame::Name randint{"randint"};
inline frame::Name randrange{"randrange"};
inline frame::Name _randbelow{"_randbelow"};
inline frame::Name getrandbits{"getrandbits"};
// of time, datetime and os
inline frame::Name sleep{"sleep"};
inline frame::Name time{"time"};
inline frame::Name now{"now"};
inline frame::Name date{"date"};
inline frame::Name strftime{"strftime"};
inline frame::Name environ{"environ"};
inline frame::Name getenv{"getenv"};
inline frame::Name path{"path"};
inline frame::Name join{"join"};
inline frame::Name makedirs{"makedirs"};
inline frame::Name stat{"stat"};
inline frame::Name st_size{"st_size"};
// of json, files, mappings and lists
inline frame::Name load{"load"};
inline frame::Name close{"close"};
// (a C++ name may not hold a double underscore)
inline frame::Name enter{"__enter__"};
inline frame::Name exit{"__exit__"};
inline frame::Name get{"get"};
inline frame::Name items{"items"};
inline frame::Name index{"index"};
// of int
inline frame::Name from_bytes{"from_bytes"};
// of the host's live statistics window
inline frame::Name LiveGraph{"LiveGraph"};
inline frame::Name update_graph{"update_graph"};
inline frame::Name keep_alive{"keep_alive"};
inline frame::Name run{"run"};
}  // namespace attr

// round(x, 2) with the builtin bound at load.
inline frame::Object round2(const frame::Object& x) {
  return frame::Object::borrow(frame::bound_builtin(builtin::round))(x, 2);
}

}  // namespace brevant
