// The groups of the chain as one explored graph. Relative to its entry, a group's states and
// transitions are those of the highest group, less the states its shallower loss floor cuts
// off; so the highest group is explored once, with the run's own steps, and every group is a
// leading block of its states.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "odds/chain/exit.hpp"
#include "odds/chain/layout.hpp"

namespace brevant::odds {

// The three outcomes of a spin that matter, in the order a state's successors are kept.
inline constexpr int kCovers = 3;
inline constexpr double kChance[kCovers] = {17.0 / 37.0, 12.0 / 37.0, 8.0 / 37.0};
inline constexpr Cover kCoverOf[kCovers] = {Cover::miss, Cover::street, Cover::corner};

// A transition that one group makes differently from the highest group: where a comparison of
// an unrounded sum is an exact tie, its doubles can fall either way depending on where the
// group lies.
struct Variant {
  int64_t entry;     // the group
  int32_t state;
  int32_t cover;
  Successor target;  // in that group's terms (a state of its block, or an exit)
};

struct GroupGraph {
  int64_t top = 0;                 // the highest entry row: the group explored
  // Per state, in block order (the entry first): rows below the entry and level.
  std::vector<int64_t> depth;
  std::vector<uint8_t> level;
  // kCovers per state. A successor state outside a group's block is, in that group, a stop
  // at that state's balance.
  std::vector<Successor> next;
  // Per entry row: how many states its group holds (the leading block of the states).
  std::vector<int32_t> group_size;
  // Per state: the highest level among it and what it leads to, carried on as a running
  // maximum over the block order.
  std::vector<uint8_t> highest_level;
  std::vector<Variant> variants;   // by entry, ascending
  // By level: the kind of a stop at the loss floor with that level's stake.
  std::vector<Exit::Kind> floor_stop;
  // A stop at the table's limit `rows` below the highest group's entry lies, in the group of
  // `entry`, at the loss floor when entry < limit_threshold + rows (its floor lies higher there).
  int64_t limit_threshold = ChainLayout::kNoRow;

  int32_t states() const { return static_cast<int32_t>(depth.size()); }
  // What the transition (state, cover) leads to in the group of `entry`, as an exit when it
  // leaves the group.
  Successor target(int64_t entry, int32_t state, int cover) const {
    const Successor t = next[static_cast<std::size_t>(state) * kCovers + static_cast<std::size_t>(cover)];
    return in_group(entry, t);
  }
  Successor in_group(int64_t entry, Successor t) const {
    if (t.is_state()) {
      const auto state = static_cast<std::size_t>(t.state());
      if (t.state() < group_size[static_cast<std::size_t>(entry)]) return t;
      return Successor::exit({floor_stop[level[state]], depth[state]});
    }
    const Exit e = t.exit();
    if (e.kind == Exit::Kind::table_limit && entry < limit_threshold + e.rows) {
      return Successor::exit({floor_stop.back(), e.rows});
    }
    return t;
  }
};

// The graph of the layout's groups, explored from the highest entry with the run's own steps;
// nullopt where the groups do not share one (a credit with a part below a cent, whose rounding
// depends on the balance it is added to). `poll` is called every so often and may throw.
template <class Poll>
std::optional<GroupGraph> explore_groups(const ChainLayout& layout, Poll&& poll);

std::optional<GroupGraph> explore_groups_with(const ChainLayout& layout, void (*poll)(void*), void* context);

template <class Poll>
std::optional<GroupGraph> explore_groups(const ChainLayout& layout, Poll&& poll) {
  return explore_groups_with(
      layout, [](void* p) { (*static_cast<std::remove_reference_t<Poll>*>(p))(); }, &poll);
}

}  // namespace brevant::odds
