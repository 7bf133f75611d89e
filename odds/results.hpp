// The module's result types: Solution, Estimate, BestBaseUnit, TableOdds and TableEstimate
// (struct sequences with a readable repr), the Outcomes mapping and the exception ChainTooLarge,
// made at load and held in the module's state, so that a name the caller rebinds in the
// namespace changes nothing the functions return.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <utility>

#include "core/scheme/progression.hpp"
#include "frame/module.hpp"

namespace brevant::odds {

enum class Record { solution, estimate, best_base_unit, table_odds, table_estimate };
inline constexpr std::size_t kRecordCount = 5;

// Makes the types and enters them in the namespace.
void define_types(frame::ModuleBuilder& module);

// A result with every field given by name (a field left out or unknown is a SystemError).
frame::Object record(Record which, std::initializer_list<std::pair<const char*, frame::Arg>> figures);

// The type ChainTooLarge.
frame::Object chain_too_large();

// An Outcomes mapping of the four outcomes' figures, by scheme::Outcome.
frame::Object outcomes(const std::array<frame::Object, scheme::kOutcomes>& figures);

}  // namespace brevant::odds
