// The module's result types: Solution, Estimate and BestBaseUnit (struct sequences with a
// readable repr) and the exception ChainTooLarge, made at load and held in the module's state,
// so that a name the caller rebinds in the namespace changes nothing the functions return.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <utility>

#include "frame/module.hpp"

namespace brevant::odds {

enum class Record { solution, estimate, best_base_unit };
inline constexpr std::size_t kRecordCount = 3;

// Makes the types and enters them in the namespace.
void define_types(frame::ModuleBuilder& module);

// A result with every field given by name (a field left out or unknown is a SystemError).
frame::Object record(Record which, std::initializer_list<std::pair<const char*, frame::Arg>> figures);

// The type ChainTooLarge.
frame::Object chain_too_large();

}  // namespace brevant::odds
