// The run simulator and the goal probability estimate.
#pragma once

#include "frame/function.hpp"

namespace brevant::simulation {

inline constexpr auto kSimulatorSignature =
    FRAME_SIGNATURE("Brevant_Simulator", "base_unit", "initial_balance", "goal", "max_loss");
frame::Object Brevant_Simulator(frame::Arguments args);

inline constexpr auto kPercentageSignature = FRAME_SIGNATURE("Brevant_Percentage", "base_unit", "initial_balance",
                                                             "goal", "max_loss", "username", "quiet");
frame::Object Brevant_Percentage(frame::Arguments args);

// One run on the generic model: the answer of Brevant_Simulator as a truth value.
bool generic_run(PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss);

}  // namespace brevant::simulation
