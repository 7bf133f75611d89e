// The checks of an estimate's inputs and the runs of one block.
#include "odds/estimate/run_plan.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "odds/estimate/generator.hpp"

namespace brevant::odds::estimate {
namespace {

constexpr const char* kBaseUnitNotPositive = "base_unit must be positive and finite";
constexpr const char* kStakeRoundsToZero = "the first stake, round(6 * base_unit, 2), is zero";
constexpr const char* kHighestLevelOutside = "highest_level must be from 1 to 72";
static_assert(kHighestLevel == 72, "kHighestLevelOutside names the bound");

const Inputs& checked(const Inputs& inputs) {
  if (!(inputs.base_unit > 0) || !std::isfinite(inputs.base_unit)) throw std::invalid_argument(kBaseUnitNotPositive);
  const struct {
    const char* name;
    double value;
  } amounts[] = {{"initial_balance", inputs.initial_balance}, {"goal", inputs.goal}, {"max_loss", inputs.max_loss}};
  for (const auto& amount : amounts) {
    if (!std::isfinite(amount.value)) throw std::invalid_argument(std::string(amount.name) + " must be finite");
  }
  // A zero stake would leave the balance where it is: a run that never ends.
  simulation::NativeArithmetic m;
  if (!(scheme::first_stake(m, inputs.base_unit) > 0)) throw std::invalid_argument(kStakeRoundsToZero);
  if (inputs.highest_level < 1 || inputs.highest_level > kHighestLevel) {
    throw std::invalid_argument(kHighestLevelOutside);
  }
  return inputs;
}

scheme::RunStart<double> run_start(const Inputs& inputs) {
  simulation::NativeArithmetic model;
  return scheme::start_run(model, inputs.base_unit, inputs.initial_balance, inputs.goal, inputs.max_loss);
}

}  // namespace

RunPlan::RunPlan(const Inputs& inputs)
    : base_unit_(checked(inputs).base_unit),
      amounts_(inputs.base_unit, inputs.highest_level),
      start_(run_start(inputs)) {}

std::uint64_t RunPlan::play_block(std::uint64_t seed, std::uint64_t block, std::uint64_t runs,
                                  const std::atomic<bool>& stop) const {
  Wheel wheel(block_generator(seed, block));
  // One model for the whole block, so that its count of spins between looks at the stop
  // flag runs on across short runs.
  EstimateModel<Wheel> model(amounts_, wheel, stop);
  std::uint64_t successes = 0;
  for (std::uint64_t i = 0; i < runs; ++i) {
    if (simulation::play_run(model, base_unit_, start_)) ++successes;
  }
  return successes;
}

}  // namespace brevant::odds::estimate
