// The Brevant_Odds module: its entry point, its function table and its module-level
// statements. It needs no host module.
#include "frame/function.hpp"
#include "frame/module.hpp"
#include "odds/estimate_function.hpp"
#include "odds/exact.hpp"
#include "odds/results.hpp"

namespace brevant::odds {
namespace {

// CPython keeps a pointer to each PyMethodDef, so the array needs static storage. No null entry
// ends it, because statements() walks it by its size.
PyMethodDef functions[] = {
    frame::documented_method<kExactGoalProbability, &exact_goal_probability>(),
    frame::documented_method<kChainSize, &chain_size>(),
    frame::documented_method<kSolveTime, &solve_time>(),
    frame::documented_method<kSolve, &solve>(),
    frame::documented_method<kSolveWith, &solve_with>(),
    frame::documented_method<kTableOdds, &table_odds>(),
    frame::documented_method<kTableOddsWith, &table_odds_with>(),
    frame::documented_method<kEstimate, &estimate_function>(),
    frame::documented_method<kTableEstimate, &table_estimate>(),
    frame::documented_method<kWilsonInterval, &wilson_interval>(),
    frame::documented_method<kBestBaseUnit, &best_base_unit>(),
};

void statements(frame::ModuleBuilder& module) {
  module.set("__doc__", frame::text("The exact odds of the Brevant strategy and a precise multi-core estimate."));
  module.set(kDefaultMemoryLimitName, frame::integer(kDefaultMemoryLimit));
  // Fills the module state that record(), outcomes() and chain_too_large() read, so the types
  // exist before a function is entered that could return or raise one.
  define_types(module);
  for (PyMethodDef& def : functions) module.define(def);
}

// C++ has no arrays of length zero, so one null entry stands here and the span below takes a count
// of 0.
constexpr const char* kNoBuiltins[] = {nullptr};

const frame::ModuleDefinition definition{
    "Brevant_Odds",
    BREVANT_COMPILED_VERSION,
    std::span<const char* const>(kNoBuiltins, 0),
    &statements,
};

}  // namespace
}  // namespace brevant::odds

// The import system looks for PyInit_ followed by the module's name, so this symbol and
// "Brevant_Odds" change together.
PyMODINIT_FUNC PyInit_Brevant_Odds(void) { return frame::init_module(brevant::odds::definition); }
