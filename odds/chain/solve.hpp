// The exact chain of a run: every state (balance, last reset balance, level) a run can be
// in, solved group by group for the distribution of the final balance, the chance to reach
// the goal and the expected number of spins.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "odds/chain/layout.hpp"

namespace brevant::odds {

struct ChainResult {
  double goal_probability = 0;         // fraction
  double below_start_probability = 0;  // final balance below the rounded starting balance
  double expected_spins = 0;
  double starting_balance = 0;         // rounded to cents
  std::vector<std::pair<double, double>> distribution;  // (final balance, probability), ascending
  int highest_level = 1;
  uint64_t states = 0;                 // the chain's states on the grid solved (ChainLayout::size)
  uint64_t states_reached = 0;         // those a run reaches from the start, each solved
};

// Called often during a solve; it may throw to abandon it (an interrupt).
using Checkpoint = std::function<void()>;

// Thrown, before anything large is allocated, when a solve would need more than its bound.
struct TooLarge {
  ChainSize size;
};

// Solves the chain. Allocates what ChainLayout::size() announces, at most, and throws
// TooLarge instead when that exceeds `memory_limit`; OffGrid when no grid holds it.
ChainResult solve_chain(const ChainInputs& inputs, uint64_t memory_limit, const Checkpoint& checkpoint);

}  // namespace brevant::odds
