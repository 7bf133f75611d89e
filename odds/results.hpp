// The module's Python-level types: the result objects and ChainTooLarge, defined by Python
// source run in the namespace at load.
#pragma once

#include "frame/module.hpp"

namespace brevant::odds {

// Runs the source that defines the types, in the module's namespace.
void define_types(frame::ModuleBuilder& module);

// One of those types, looked up in the namespace.
frame::Object type(const char* name);

}  // namespace brevant::odds
