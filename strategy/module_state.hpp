// What the Brevant module keeps between calls, all of it in its one home
// (frame::module_state): the objects a native run relies on, captured at load, and the two
// answers of Brevant_Simulator.
#pragma once

#include "frame/module.hpp"
#include "strategy/simulation/native_model.hpp"

namespace brevant {

struct ModuleState {
  simulation::NativeReferences native;
  frame::Object yes = frame::Object::steal(PyUnicode_InternFromString("yes"));
  frame::Object no = frame::Object::steal(PyUnicode_InternFromString("no"));
};

inline ModuleState& state() { return frame::module_state<ModuleState>(); }

}  // namespace brevant
