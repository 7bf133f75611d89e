// What the Brevant_Odds module keeps between calls, all of it in its one home
// (frame::module_state): the types of its results, made at load.
#pragma once

#include "frame/module.hpp"
#include "odds/results.hpp"

namespace brevant::odds {

struct ModuleState {
  frame::Object records[kRecordCount];  // by Record
  frame::Object outcomes;  // the Outcomes mapping type
  frame::Object chain_too_large;
};

inline ModuleState& state() { return frame::module_state<ModuleState>(); }

}  // namespace brevant::odds
