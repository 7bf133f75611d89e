// The checks of an estimate's inputs and the runs of one block.
#include "odds/estimate/run_plan.hpp"

#include <optional>
#include <stdexcept>

#include "core/scheme/playable.hpp"
#include "odds/estimate/generator.hpp"

namespace brevant::odds::estimate {
namespace {

// Turns one set of run amounts into a fixed plan, then plays numbered blocks of runs from it.
// Construction refuses bad amounts before it builds the level table and the run's start, and the
// play methods are const and only read these. A block makes its own wheel from the seed and the
// block number, so its spins do not depend on which blocks were played before it.
constexpr const char* kHighestLevelOutside = "highest_level must be from 1 to 72";
static_assert(kHighestLevel == 72, "kHighestLevelOutside names the bound");

// std::invalid_argument with the core's text of the refusal.
void refuse(const std::optional<scheme::Refusal>& refusal, const char* name, double value) {
  if (refusal) throw std::invalid_argument(refusal->text(name, scheme::spelled(value)));
}

const Inputs& checked(const Inputs& inputs) {
  const double u = inputs.base_unit;
  // These two checks come before first_stake() below, which works from the base unit and so needs
  // a finite, positive one.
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

// The order of the members in the class matters: base_unit_ is declared first, so checked() throws
// before the level table is sized by highest_level or the start is worked out from unchecked
// amounts.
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

TableCounts RunPlan::play_table_block(std::uint64_t seed, std::uint64_t block, std::uint64_t runs,
                                      const TablePlay& table, const std::atomic<bool>& stop) const {
  Wheel wheel(block_generator(seed, block));
  EstimateModel<Wheel> model(amounts_, wheel, stop);
  TableCounts counts;
  counts.runs = runs;
  for (std::uint64_t i = 0; i < runs; ++i) {
    const simulation::TableRun run =
        simulation::play_table_run(model, base_unit_, start_, [&] { return table.limit; });
    ++counts.outcomes[static_cast<std::size_t>(run.outcome)];
    const auto spins = static_cast<double>(run.spins);
    // A run without a bet waits for nothing, so it adds 0 rather than the first wait. Otherwise 5
    // spins with waits first 2, after_miss 1 and after_hit 0.5, played on after 3 misses and 1
    // hit, come to 5 + 2 + 3 + 0.5 = 10.5.
    const double table_spins = run.spins == 0 ? 0.0
                                              : spins + table.scan.first +
                                                    table.scan.after_miss * static_cast<double>(run.misses_played_on) +
                                                    table.scan.after_hit * static_cast<double>(run.hits_played_on);
    counts.spins += spins;
    counts.spins_squared += spins * spins;
    counts.table_spins += table_spins;
    counts.table_spins_squared += table_spins * table_spins;
  }
  return counts;
}

}  // namespace brevant::odds::estimate
