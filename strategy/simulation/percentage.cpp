// Brevant_Percentage: the share of 1000 runs that reach the goal, each run a call of the
// namespace's Brevant_Simulator; the whole batch native when that is the module's own.
#include "core/native/cents.hpp"
#include "core/simulation/run.hpp"
#include "frame/function.hpp"
#include "strategy/names.hpp"
#include "strategy/simulation/native_model.hpp"
#include "strategy/simulation/simulator.hpp"

namespace brevant::simulation {
namespace {

constexpr const char* kPleaseWait = "Please wait while calculating the probability ...";
constexpr int kRepetition = 1000;

}  // namespace

frame::Object Brevant_Percentage(const PercentageArguments& args) {
  if (!frame::truth(args.quiet)) frame::print_line(kPleaseWait);

  long long result = 0;
  const auto inputs =
      native_inputs(args.base_unit.get(), args.initial_balance.get(), args.goal.get(), args.max_loss.get());
  if (inputs && native_generator_available() && native_simulator_available()) {
    SharedGenerator generator;
    NativeModel model(generator, *inputs);
    // The start of a native run depends on the amounts alone: the same for every run.
    const auto start =
        checked_start(model, inputs->base_unit, inputs->initial_balance, inputs->goal, inputs->max_loss);
    for (int i = 0; i < kRepetition; ++i) {
      if (play_run(model, inputs->base_unit, start)) ++result;
    }
    generator.store();
  } else {
    for (int i = 0; i < kRepetition; ++i) {
      frame::Object simulator = frame::global(names::Brevant_Simulator);
      frame::Object answer = simulator(args.base_unit, args.initial_balance, args.goal, args.max_loss);
      if (answer == "yes") ++result;
    }
  }
  // result * 100 / repetition, a true division of ints, then rounded to cents.
  const double share = static_cast<double>(result * 100) / static_cast<double>(kRepetition);
  return frame::real(native::round_cents(share));
}

}  // namespace brevant::simulation
