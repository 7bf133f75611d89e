// The run simulator and the goal probability estimate.
#pragma once

#include "core/scheme/progression.hpp"
#include "frame/function.hpp"
#include "strategy/scheme/refusals.hpp"

namespace brevant::simulation {

inline constexpr auto kSimulatorSignature = FRAME_SIGNATURE("Brevant_Simulator");
FRAME_ARGUMENTS(SimulatorArguments, base_unit, initial_balance, goal, max_loss);
frame::Object Brevant_Simulator(const SimulatorArguments& args);

inline constexpr auto kPercentageSignature = FRAME_SIGNATURE("Brevant_Percentage");
FRAME_ARGUMENTS(PercentageArguments, base_unit, initial_balance, goal, max_loss, username, quiet);
frame::Object Brevant_Percentage(const PercentageArguments& args);

// One run on the generic model: the answer of Brevant_Simulator as a truth value.
bool generic_run(PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss);

// The start of a simulated run, once its amounts are rounded: a base unit that is not
// positive, or with which a run would not end in practice, is refused (scheme::playable).
template <class Model>
scheme::RunStart<typename Model::Amount> checked_start(Model& m, const typename Model::Amount& base_unit,
                                                       const typename Model::Amount& initial_balance,
                                                       const typename Model::Amount& goal,
                                                       const typename Model::Amount& max_loss) {
  auto start = scheme::start_run(m, base_unit, initial_balance, goal, max_loss);
  scheme::refuse(scheme::playable(m, base_unit, start.bet_amount), "base_unit", base_unit);
  return start;
}

}  // namespace brevant::simulation
