// Brevant_Simulator: one run, on the native model where it provably answers as the
// generic one would, on the generic model everywhere else.
#include "strategy/simulation/simulator.hpp"

#include "core/simulation/run.hpp"
#include "strategy/module_state.hpp"
#include "strategy/simulation/generic_model.hpp"
#include "strategy/simulation/native_model.hpp"

namespace brevant::simulation {

// A run is played either on native values or on the Python objects as given, and its outcome comes
// back as the module's yes or no object. The native path needs converted inputs as well as an
// available generator; otherwise generic_run gets the untouched arguments. On both paths
// checked_start refuses an unplayable base unit before play_run begins.
bool generic_run(PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss) {
  GenericModel model;
  using frame::Object;
  const Object unit = Object::borrow(base_unit);
  return play_run(model, unit,
                  checked_start(model, unit, Object::borrow(initial_balance), Object::borrow(goal),
                                Object::borrow(max_loss)));
}

frame::Object Brevant_Simulator(const SimulatorArguments& args) {
  bool reached = false;
  const auto inputs =
      native_inputs(args.base_unit.get(), args.initial_balance.get(), args.goal.get(), args.max_loss.get());
  if (inputs && native_generator_available()) {
    SharedGenerator generator;
    NativeModel model(generator, *inputs);
    reached = play_run(model, inputs->base_unit,
                       checked_start(model, inputs->base_unit, inputs->initial_balance, inputs->goal, inputs->max_loss));
    // Reached only when the run ends normally: a refusal from checked_start or an error out of
    // play_run leaves the function before this call.
    generator.store();
  } else {
    reached = generic_run(args.base_unit.get(), args.initial_balance.get(), args.goal.get(), args.max_loss.get());
  }
  return reached ? state().yes.ref() : state().no.ref();
}

}  // namespace brevant::simulation
