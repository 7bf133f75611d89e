// The checks of an estimate's inputs and the runs of one block.
#include "odds/estimate/run_plan.hpp"

#include <optional>
#include <stdexcept>

#include "core/scheme/playable.hpp"
#include "odds/estimate/generator.hpp"

namespace brevant::odds::estimate {
namespace {

constexpr const char* kHighestLevelOutside = "highest_level must be from 1 to 72";
static_assert(kHighestLevel == 72, "kHighestLevelOutside names the bound");

// std::invalid_argument with the core's text of the refusal.
void refuse(const std::optional<scheme::Refusal>& refusal, const char* name, double value) {
  if (refusal) throw std::invalid_argument(refusal->text(name, scheme::spelled(value)));
}

const Inputs& checked(const Inputs& inputs) {
  const double u = inputs.base_unit;
  refuse(scheme::finite(u), "base_unit", u);
  refuse(scheme::positive(u), "base_unit", u);
  const struct {
    const char* name;
    double value;
  } amounts[] = {{"initial_balance", inputs.initial_balance}, {"goal", inputs.goal}, {"max_loss", inputs.max_loss}};
  for (const auto& amount : amounts) refuse(scheme::finite(amount.value), amount.name, amount.value);
  const simulation::NativeArithmetic m;
  refuse(scheme::ends_in_practice(m, u, scheme::first_stake(m, u)), "base_unit", u);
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
