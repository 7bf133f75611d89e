// The exact chain of a run: every state (balance, last reset balance, level) a run can be
// in, solved group by group for the distribution of the final balance, the chance to reach
// the goal and the expected number of spins.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "odds/chain/layout.hpp"

namespace brevant::odds {

// A final balance with one outcome, and its probability.
struct FinalBalance {
  double balance, probability;
  scheme::Outcome outcome;
};

struct ChainResult {
  double goal_probability = 0;         // fraction
  double below_start_probability = 0;  // final balance below the rounded starting balance
  double expected_spins = 0;           // spins bet
  // Spins of the table from its first to the run's last, the scan's waits included.
  double expected_table_spins = 0;
  double starting_balance = 0;         // rounded to cents
  std::vector<std::pair<double, double>> distribution;  // (final balance, probability), ascending
  // By balance, then outcome, ascending; the outcomes decided as the live driver decides them.
  std::vector<FinalBalance> finals;
  std::array<double, scheme::kOutcomes> outcome_probability{};  // by scheme::Outcome
  int highest_level = 1;
  uint64_t states = 0;                 // the chain's states on the grid solved (ChainLayout::size)
  uint64_t states_reached = 0;         // those a run reaches from the start, each solved
};

// How far a solve has got: the groups solved, of all, and the seconds it has taken so far.
struct Progress {
  int64_t groups_done = 0, groups = 0;
  double seconds = 0;
};

// Called often during a solve from the calling thread; it may throw to abandon the solve
// (an interrupt). `progress` is what the solve has done by then.
using Checkpoint = std::function<void(const Progress& progress)>;

// Thrown, before anything large is allocated, when a solve would need more than its bound.
struct TooLarge {
  ChainSize size;
};

// How the groups are solved: on one explored graph, where they share it, by GMRES with a
// multigrid; or each explored on its own and solved by over-relaxed sweeps (the reference
// the shared graph is held against). `automatic` takes the shared graph where its highest
// group is large enough for the multigrid to pay, and the per-group path otherwise, or should
// the multigrid ever fail to converge. `shared_graph_place_by_place` is the shared graph with
// every pass of the multigrid taken place by place (no stretch kept in registers, the finest
// level cleared before its first sweep): the same figures bit for bit, the reference its
// stretches and its sweep from zero are held against.
enum class Method { automatic, shared_graph, shared_graph_place_by_place, per_group };

// Solves the chain. Allocates what ChainLayout::size() announces, at most, and throws
// TooLarge instead when that exceeds `memory_limit`; OffGrid when no grid holds it.
ChainResult solve_chain(const ChainInputs& inputs, uint64_t memory_limit, const Checkpoint& checkpoint,
                        Method method = Method::automatic);

}  // namespace brevant::odds
