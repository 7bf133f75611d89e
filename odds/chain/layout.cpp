// The grid of the chain's balances and the count of its states, worked out from the
// amounts without following any spin.
#include "odds/chain/layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace brevant::odds {
namespace {

constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();

// Cents of a double that is nearly a whole number of cents (stakes and credits).
int64_t nearest_cents(double amount) { return std::llround(amount * 100.0); }

uint64_t saturate(long double value) {
  if (!(value < static_cast<long double>(kSaturated))) return kSaturated;
  return static_cast<uint64_t>(value);
}

// The largest balance the chain holds. Up to it nearest_cents recovers the cents of every
// balance a run computes (the product by 100 errs by less than a quarter cent) and rows stay
// far inside int64. Amounts within 1e12 stay below it: the goal line lies within 2e12 of zero,
// and the largest credit, at one level above the highest stake that fits within goal plus loss
// limit (at most 2e12), is at most nine times that stake.
constexpr double kLargestBalance = 0x1p45;

// A table without a limit, for the outcome's test of half the stake.
constexpr double kNoLimit = std::numeric_limits<double>::infinity();

}  // namespace

ChainLayout::ChainLayout(const ChainInputs& in, int64_t step_cents) : model(in.base_unit), table(in.table) {
  if (!table.live) table.limit.reset();
  start = scheme::start_run(model, in.base_unit, in.initial_balance, in.goal, in.max_loss);
  // The goal line and the loss floor with a stake are compared in cents, as the run compares them.
  const double target = scheme::goal_line(model, start);
  const double floor = start.initial_balance - start.max_loss;
  if (!(std::fabs(target) <= kLargestBalance && std::fabs(floor) <= kLargestBalance)) throw OffGrid{};
  origin = nearest_cents(start.initial_balance);
  if (static_cast<double>(origin) / 100.0 != start.initial_balance) throw OffGrid{};

  // The first stake is the level-1 stake, so the first state is the entry of its group.
  if (start.bet_amount != model.total_stake(1, in.base_unit)) throw OffGrid{};
  plays = keeps_playing(scheme::first_state(model, start));

  // The highest level that fits below the goal: a spin at level k needs a balance below the
  // goal that is at least the floor plus the stake. Levels past the model's exact range are
  // counted too, by the same formulas, so that the size of such a chain (far beyond any
  // memory) is told rather than refused; such a chain is not solved (exact_levels).
  int levels = 0;
  while (levels + 1 < scheme::kLargestExactLevel &&
         model.round2(floor + model.total_stake(levels + 1, in.base_unit)) < target) {
    ++levels;
  }
  if (levels + 1 >= scheme::kLargestExactLevel) throw OffGrid{};  // not for amounts within 1e12
  // One level more: a miss at the highest playable level reaches it.
  const int reached = levels + 1;
  exact_levels = reached <= ChainModel::kHighestLevel;

  // The credits as the run adds them: at a table in cents already.
  auto street_credit = [&](int k) {
    const double credit = model.street_credit(k, in.base_unit);
    return table.live ? model.round2(credit) : credit;
  };
  auto corner_credit = [&](int k) {
    return table.live ? model.corner_credit_in_cents(k, in.base_unit) : model.corner_credit(k, in.base_unit);
  };
  if (step_cents > 0) {
    step = step_cents;
  } else {
    int64_t g = 0;
    for (int k = 1; k <= reached; ++k) {
      g = std::gcd(g, nearest_cents(model.total_stake(k, in.base_unit)));
      g = std::gcd(g, nearest_cents(street_credit(k)));
      g = std::gcd(g, nearest_cents(corner_credit(k)));
    }
    step = std::max<int64_t>(g, 1);
  }

  auto row_near = [&](double amount, bool up) {
    const double r = (amount * 100.0 - static_cast<double>(origin)) / static_cast<double>(step);
    return static_cast<int64_t>(up ? std::ceil(r) : std::floor(r));
  };
  int64_t largest_credit = 0;
  for (int k = 1; k <= reached; ++k) {
    largest_credit = std::max({largest_credit, nearest_cents(street_credit(k)), nearest_cents(corner_credit(k))});
  }
  row_low = std::min<int64_t>(row_near(floor, false), 0) - 2;
  row_high = row_near(target, true) + largest_credit / step + 2;
  if (!(std::fabs(balance(row_low)) <= kLargestBalance && std::fabs(balance(row_high)) <= kLargestBalance)) {
    throw OffGrid{};
  }

  if (!plays) return;
  // Entries: the balances from the start up to, not including, the goal.
  entries = std::max<int64_t>(row_near(target, true) - 2, 0);
  while (balance(entries) < target) ++entries;
  while (entries > 0 && !(balance(entries - 1) < target)) --entries;

  // At a table with a limit, the levels from the first whose sixth is over it are never played.
  if (table.limit) {
    for (int k = 1; k <= reached && limit_level == 0; ++k) {
      if (!scheme::sixth_within_limit(model, model.total_stake(k, in.base_unit), [&] { return *table.limit; })) {
        limit_level = k;
      }
    }
  }
  const int playable = limit_level > 0 ? std::min(levels, limit_level - 1) : levels;

  // The lowest row at which the stake of level k still fits above the floor, by the run's own
  // tests before a spin (the loss floor, then the goal); kNoRow when none below the goal does.
  auto fits = [&](int64_t row, int level) {
    const double b = balance(row);
    const RunState s{b, b, model.total_stake(level, in.base_unit), level};
    return scheme::keeps_playing<scheme::kSimulator>(model, start, s);
  };
  auto lowest_fitting_row = [&](int k) {
    int64_t row = std::max<int64_t>(row_near(floor + model.total_stake(k, in.base_unit), true) - 2, row_low);
    while (row < entries && !fits(row, k)) ++row;
    while (row > row_low && fits(row - 1, k)) --row;
    return row < entries ? row : kNoRow;
  };
  threshold.assign(static_cast<std::size_t>(playable) + 1, 0);
  highest_level = 0;
  for (int k = 1; k <= playable; ++k) {
    const int64_t row = lowest_fitting_row(k);
    if (row == kNoRow) break;
    threshold[static_cast<std::size_t>(k)] = row;
    highest_level = k;
  }
  threshold.resize(static_cast<std::size_t>(highest_level) + 1);
  // A miss at the highest playable level reaches the limit's level only where the limit is what
  // keeps it from being played.
  if (limit_level > 0 && limit_level == highest_level + 1) {
    limit_threshold = lowest_fitting_row(limit_level);
  } else {
    limit_level = 0;
  }
}

bool ChainLayout::keeps_playing(const RunState& s) const {
  if (table.limit) return scheme::keeps_playing<scheme::kLive>(model, start, s, [&] { return *table.limit; });
  return scheme::keeps_playing<scheme::kSimulator>(model, start, s);
}

std::optional<Exit::Kind> ChainLayout::ending(const RunState& s) const {
  // The simulator's tests are the first two of the table's: the loss floor, then the goal.
  if (!scheme::keeps_playing<scheme::kSimulator>(model, start, s)) return floor_stop(static_cast<int>(s.level));
  if (!keeps_playing(s)) return Exit::Kind::table_limit;
  return std::nullopt;
}

Exit::Kind ChainLayout::floor_stop(int level) const {
  const bool over = table.limit && scheme::half_over_limit(model, model.total_stake(level, model.base_unit()),
                                                           [&] { return *table.limit; });
  return over ? Exit::Kind::stopped_over_limit : Exit::Kind::stopped;
}

scheme::Outcome ChainLayout::outcome(Exit::Kind kind, int64_t row) const {
  // A final state of this kind at this balance, for the outcome's own tests. A reset ends at the
  // goal, at level 1; a stop at the table's limit at the limit's level. A stop at the loss floor
  // may come at several levels: the largest stake of its kind that a stop can hold fails the floor
  // wherever a smaller one does, and the tests ask no more of the stake than that and which side
  // of the limit half of it lies, so it decides as every such stop at this balance does.
  int level = 1;
  if (kind == Exit::Kind::table_limit) {
    level = limit_level;
  } else if (kind != Exit::Kind::reset) {
    level = highest_level + 1;
    while (level > 1 && floor_stop(level) != kind) --level;
  }
  const double b = balance(row);
  const RunState s{b, b, model.total_stake(level, model.base_unit()), level};
  return scheme::outcome(model, start, s, [&] { return table.limit.value_or(kNoLimit); });
}

scheme::Outcome ChainLayout::outcome_unplayed() const {
  return scheme::outcome(model, start, scheme::first_state(model, start),
                         [&] { return table.limit.value_or(kNoLimit); });
}

std::optional<int64_t> ChainLayout::row_of(double b) const {
  if (!(std::fabs(b) <= kLargestBalance)) return std::nullopt;
  const int64_t cents = nearest_cents(b);
  if (static_cast<double>(cents) / 100.0 != b) return std::nullopt;
  const int64_t offset = cents - origin;
  const int64_t row = step == 1 ? offset : offset / step;
  if (row * step != offset) return std::nullopt;
  if (row < row_low || row > row_high) return std::nullopt;
  return row;
}

int ChainLayout::levels_at(int64_t row) const {
  int k = 0;
  while (k < highest_level && threshold[static_cast<std::size_t>(k) + 1] <= row) ++k;
  return k;
}

uint64_t ChainLayout::states_below(int64_t row) const {
  uint64_t count = 0;
  for (int k = 1; k <= highest_level; ++k) {
    const int64_t t = threshold[static_cast<std::size_t>(k)];
    if (row > t) count += static_cast<uint64_t>(row - t);
  }
  return count;
}

uint64_t ChainLayout::group_states(int64_t entry_row) const { return states_below(entry_row + 1); }

ChainSize ChainLayout::size() const {
  if (!plays || entries == 0) return {0, kFixedBytes};
  // Group e holds sum over k of (e - t_k + 1) states where positive; summed over e in [0, entries).
  long double states = 0;
  for (int k = 1; k <= highest_level; ++k) {
    const long double t = static_cast<long double>(threshold[static_cast<std::size_t>(k)]);
    const long double first = std::max<long double>(0, t);  // the first entry holding level k
    const long double last = static_cast<long double>(entries - 1);
    if (last < first) continue;
    const long double count = last - first + 1;
    states += count * ((first - t + 1) + (last - t + 1)) / 2;
  }
  if (shares_graph()) return {saturate(states), shared_bytes(kFewestThreads, 0)};
  const long double largest_group = static_cast<long double>(group_states(entries - 1));
  const long double rows = static_cast<long double>(row_high - row_low + 1);
  return {saturate(states), saturate(largest_group * kBytesPerState + rows * kBytesPerRow + kFixedBytes)};
}

uint64_t ChainLayout::shared_bytes(int threads, uint64_t exits) const {
  if (!plays || entries == 0) return kFixedBytes;
  const long double largest_group = static_cast<long double>(group_states(entries - 1));
  const long double rows = static_cast<long double>(row_high - row_low + 1);
  const auto n = static_cast<long double>(threads);
  const long double beyond = static_cast<long double>(std::max(0, threads - kFewestThreads));
  const long double outflows = beyond * kOutflowBatchesPerThread * 8 * static_cast<long double>(exits) * kBytesPerExit;
  return saturate(largest_group * (kSharedBytesPerState + n * kWorkspaceBytesPerState) +
                  rows * (kBytesPerRow + n * kSolverBytesPerRow) + outflows + kFixedBytes);
}

int ChainLayout::solver_threads(uint64_t memory_limit, unsigned cores, uint64_t exits) const {
  int threads = kFewestThreads;
  const int most = static_cast<int>(std::min<unsigned>(cores, kMostThreads));
  while (threads < most && shared_bytes(threads + 1, exits) <= memory_limit) ++threads;
  return threads;
}

double ChainLayout::predicted_seconds(uint64_t memory_limit, unsigned cores) const {
  if (!plays || entries == 0) return 0.0;
  const auto states = static_cast<double>(size().states);
  if (shares_graph()) {
    // On the threads the workspaces leave room for (a group's exits are known only once explored).
    const int threads = solver_threads(memory_limit, cores, 0);
    return states * (kSharedSecondsPerState / threads + kSharedContentionPerThread * threads);
  }
  const double mean_group = states / static_cast<double>(entries);
  return states * kSweepSecondsPerState * std::pow(mean_group / kSweepGroup, kSweepGrowth);
}

}  // namespace brevant::odds
