// The chain solved group by group, each group explored on its own: the path for amounts
// whose groups do not share one graph (a credit with a part below a cent), and the reference
// that the shared graph's solve is held against.
#pragma once

#include "odds/chain/layout.hpp"
#include "odds/chain/outflow.hpp"
#include "odds/chain/solve.hpp"

namespace brevant::odds {

// Solves every group of the layout (which plays) and carries its outflow into `carry`.
void solve_per_group(const ChainLayout& layout, Carry& carry, const Checkpoint& checkpoint);

}  // namespace brevant::odds
