// The highest group explored once with the run's own steps, each transition checked against
// the same steps on whole cents counted from the entry (where every group agrees), and the
// states put in the order that makes every group a leading block.
#include "odds/chain/graph.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <numeric>
#include <queue>
#include <system_error>
#include <thread>

#include "core/native/cores.hpp"

namespace brevant::odds {
namespace {

// ----- the steps on whole cents counted from the entry -----

// An amount in whole cents, and whether it is a sum the run does not round (its doubles may
// then differ from the cents by a few units in the last place).
struct Cents {
  int64_t value;
  bool unrounded;
};

// Set by a comparison whose sides are equal in cents while one is an unrounded sum: there
// the run's doubles may compare either way, and may do so differently in each group.
thread_local bool tie_seen = false;

Cents operator+(Cents a, Cents b) { return {a.value + b.value, true}; }
Cents operator-(Cents a, Cents b) { return {a.value - b.value, true}; }
void watch(Cents a, Cents b) {
  if ((a.unrounded || b.unrounded) && a.value == b.value) tie_seen = true;
}
bool operator>=(Cents a, Cents b) { return watch(a, b), a.value >= b.value; }
bool operator>(Cents a, Cents b) { return watch(a, b), a.value > b.value; }
bool operator<(Cents a, Cents b) { return watch(a, b), a.value < b.value; }

// The scheme's amounts per level in cents, for the steps of a spin.
class CentsModel {
 public:
  using Amount = Cents;
  static Cents round2(Cents x) { return {x.value, false}; }
  static Cents keep(Cents x) { return x; }
  Cents total_stake(int64_t level, Cents) const { return {at(stakes, level), false}; }
  Cents street_credit(int64_t level, Cents) const { return {at(street, level), true}; }
  Cents corner_credit(int64_t level, Cents) const { return {at(corner, level), true}; }
  Cents corner_credit_in_cents(int64_t level, Cents) const { return {at(corner_in_cents, level), false}; }

  std::vector<int64_t> stakes, street, corner, corner_in_cents;  // by level, from 0

 private:
  static int64_t at(const std::vector<int64_t>& v, int64_t level) { return v[static_cast<std::size_t>(level)]; }
};

// The cents of an amount that lies within a hundredth of a cent of a whole number of them:
// then adding it to any balance of the grid and rounding adds exactly those cents, wherever
// the balance lies.
std::optional<int64_t> whole_cents(double amount) {
  const int64_t cents = std::llround(amount * 100.0);
  if (!(std::fabs(amount - static_cast<double>(cents) / 100.0) <= 1e-4)) return std::nullopt;
  return cents;
}

// At a table the credits are added in cents, so only their cents matter.
std::optional<CentsModel> cents_model(const ChainLayout& layout, int levels) {
  CentsModel m;
  const ChainModel& model = layout.model;
  const double u = model.base_unit();
  const bool live = layout.table.live;
  for (int k = 0; k <= levels; ++k) {
    const int level = std::max(k, 1);
    const auto stake = whole_cents(model.total_stake(level, u));
    const auto street = whole_cents(live ? model.round2(model.street_credit(level, u)) : model.street_credit(level, u));
    const auto corner = whole_cents(live ? model.corner_credit_in_cents(level, u) : model.corner_credit(level, u));
    const auto corner_in_cents = whole_cents(model.corner_credit_in_cents(level, u));
    if (!stake || !street || !corner || !corner_in_cents) return std::nullopt;
    m.stakes.push_back(*stake);
    m.street.push_back(*street);
    m.corner.push_back(*corner);
    m.corner_in_cents.push_back(*corner_in_cents);
  }
  return m;
}

// What a spin does to a state, relative to the entry: rows below it after the spin (negative
// above it), the level, whether it reset.
struct Step {
  int64_t depth;
  int level;
  bool reset;
  friend bool operator==(const Step&, const Step&) = default;
};

class Explorer {
 public:
  Explorer(const ChainLayout& layout, const CentsModel& cents)
      : layout_(layout), model_(layout.model), cents_(cents), top_(layout.entries - 1) {
    const int levels = layout.highest_level;
    offset_.assign(static_cast<std::size_t>(levels) + 2, 0);
    for (int k = 1; k <= levels; ++k) {
      offset_[static_cast<std::size_t>(k) + 1] = offset_[static_cast<std::size_t>(k)] + deepest(k) + 1;
    }
    slot_state_.assign(static_cast<std::size_t>(offset_.back()), -1);
  }

  // The lowest entry whose group holds (depth, level): its row there is the level's threshold.
  int64_t first_entry(int64_t depth, int level) const {
    return layout_.threshold[static_cast<std::size_t>(level)] + depth;
  }
  bool alive(int64_t entry, int64_t depth, int level) const {
    return level >= 1 && level <= layout_.highest_level && depth >= 0 && entry >= first_entry(depth, level);
  }
  // Where a step that did not reset ends the run in the group of `entry`, by the run's tests in
  // their order: the loss floor first, then (at a table) the limit, which only the level past the
  // highest playable one is over.
  Exit stop(int64_t entry, const Step& step) const {
    if (step.level == layout_.limit_level && entry >= layout_.limit_threshold + step.depth) {
      return {Exit::Kind::table_limit, step.depth};
    }
    return {layout_.floor_stop(step.level), step.depth};
  }

  // The spin from (depth, level) with `cover` in the group of `entry`, on the run's doubles.
  Step spin(int64_t entry, int64_t depth, int level, int cover) const {
    ChainModel model = model_;
    const double last = layout_.balance(entry);
    RunState s{layout_.balance(entry - depth), last, model.total_stake(level, model.base_unit()), level};
    scheme::charge(model, s);
    layout_.settle(model, model.base_unit(), kCoverOf[cover], s);
    const auto row = layout_.row_of(s.balance);
    if (!row) throw OffGrid{};
    return {entry - *row, static_cast<int>(s.level), s.last_balance > last};
  }

  // The same spin on whole cents from the entry, the same in every group; `tie` says whether
  // a comparison of an unrounded sum was an exact tie.
  Step spin_in_cents(int64_t depth, int level, int cover, bool& tie) const {
    CentsModel model = cents_;
    const Cents zero{0, false};
    scheme::RunState<Cents> s{{-depth * layout_.step, false}, zero, model.total_stake(level, zero), level};
    tie_seen = false;
    scheme::charge(model, s);
    layout_.settle(model, zero, kCoverOf[cover], s);
    tie = tie_seen;
    if (s.balance.value % layout_.step != 0) throw OffGrid{};
    return {-s.balance.value / layout_.step, static_cast<int>(s.level), s.last_balance.value > 0};
  }

  // Explores the highest group; false where its doubles and its cents disagree without a tie.
  // The spins of every state the group can hold are played first, on every core (a spin
  // depends on its state alone; on the 79-million-state chain they took 0.05 s on one), and
  // the walk from the entry then takes them in its order: the same graph, the same ties, and
  // a balance off the grid refused where the walk meets it.
  bool explore(GroupGraph& g, std::vector<std::pair<int32_t, int>>& ties, void (*poll)(void*), void* context) {
    spin_ahead(poll, context);
    state_of(g, 0, 1);
    std::vector<int> stop_level;
    for (std::size_t i = 0; i < g.depth.size(); ++i) {
      const int64_t depth = g.depth[i];
      const int level = g.level[i];
      int highest = level;
      for (int c = 0; c < kCovers; ++c) {
        const Spun& spun = spun_[slot(depth, level) * kCovers + static_cast<std::size_t>(c)];
        if (spun.off_grid) throw OffGrid{};
        if (!spun.agrees) return false;
        if (spun.tie) ties.emplace_back(static_cast<int32_t>(i), c);
        g.next.push_back(successor(g, spun.step));
        highest = std::max(highest, spun.step.level);
      }
      stop_level.push_back(highest);
      if ((i & 0xfff) == 0xfff) poll(context);
    }
    g.highest_level.assign(stop_level.begin(), stop_level.end());
    std::vector<Spun>().swap(spun_);
    return true;
  }

  // What a step leads to in the highest group: a reset, a state, or a stop where the next
  // stake does not fit (by the run's own test, which the thresholds hold per level).
  Successor successor(GroupGraph& g, const Step& step) {
    if (step.reset) return Successor::exit({Exit::Kind::reset, -step.depth});
    if (alive(top_, step.depth, step.level)) return Successor::state(state_of(g, step.depth, step.level));
    return Successor::exit(stop(top_, step));
  }

  // The state (depth, level) if the highest group reached it, else -1.
  int32_t find(int64_t depth, int level) const {
    if (!alive(top_, depth, level)) return -1;
    return slot_state_[slot(depth, level)];
  }

  int64_t top() const { return top_; }

 private:
  int64_t deepest(int level) const { return std::max<int64_t>(top_ - layout_.threshold[static_cast<std::size_t>(level)], -1); }

  // A spin played ahead: its step on the run's doubles, whether the cents agree (or tie), and
  // whether either fell off the grid.
  struct Spun {
    Step step{0, 0, false};
    bool agrees = false, tie = false, off_grid = false;
  };
  // The slots from `from` to `to` (every level's run of depths, in turn).
  void spin_slots(int64_t from, int64_t to) {
    for (int level = 1; level <= layout_.highest_level; ++level) {
      const int64_t begin = offset_[static_cast<std::size_t>(level)];
      const int64_t first = std::max<int64_t>(from - begin, 0);
      const int64_t last = std::min<int64_t>(to - begin, deepest(level) + 1);
      for (int64_t depth = first; depth < last; ++depth) {
        for (int c = 0; c < kCovers; ++c) {
          Spun& spun = spun_[slot(depth, level) * kCovers + static_cast<std::size_t>(c)];
          try {
            spun.step = spin(top_, depth, level, c);
            bool tie = false;
            const Step cents = spin_in_cents(depth, level, c, tie);
            spun.agrees = cents == spun.step || tie;
            spun.tie = tie;
          } catch (const OffGrid&) {
            spun.off_grid = true;
          }
        }
      }
    }
  }
  // The slots split among the threads, as many to each, in runs of kSpinRun; the calling thread
  // polls between its runs and while it waits for the others, which stop at their next run once
  // anything has thrown.
  static constexpr int64_t kSpinRun = 4096;
  void spin_ahead(void (*poll)(void*), void* context) {
    spun_.assign(static_cast<std::size_t>(offset_.back()) * kCovers, Spun{});
#if defined(__SANITIZE_ADDRESS__)
    const int64_t threads = 1;
#else
    const int64_t threads = native::available_cores();
#endif
    const int64_t from = offset_[1], total = offset_.back() - offset_[1];
    std::vector<int64_t> bounds;
    for (int64_t part = 0; part <= threads; ++part) bounds.push_back(from + total * part / threads);
    std::atomic<bool> stop{false};
    std::atomic<int> running{0};
    std::vector<std::exception_ptr> errors(bounds.size());
    auto play = [&](std::size_t part) {
      try {
        for (int64_t at = bounds[part]; at < bounds[part + 1] && !stop.load(std::memory_order_relaxed); at += kSpinRun) {
          spin_slots(at, std::min(at + kSpinRun, bounds[part + 1]));
          if (part == 0) poll(context);
        }
      } catch (...) {
        errors[part] = std::current_exception();
        stop = true;
      }
    };
    std::vector<std::thread> helpers;
    for (std::size_t part = 1; part + 1 < bounds.size(); ++part) {
      ++running;
      try {
        helpers.emplace_back([&, part] {
          play(part);
          --running;
        });
      } catch (const std::system_error&) {
        --running;
        play(part);  // no thread to be had: played here
      }
    }
    play(0);
    while (running.load() > 0 && !errors[0]) {
      try {
        poll(context);
      } catch (...) {
        errors[0] = std::current_exception();
        stop = true;
      }
      if (running.load() > 0 && !errors[0]) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& error : errors) {
      if (error) std::rethrow_exception(error);
    }
  }
  std::size_t slot(int64_t depth, int level) const {
    return static_cast<std::size_t>(offset_[static_cast<std::size_t>(level)] + depth);
  }
  int32_t state_of(GroupGraph& g, int64_t depth, int level) {
    int32_t& id = slot_state_[slot(depth, level)];
    if (id < 0) {
      id = static_cast<int32_t>(g.depth.size());
      g.depth.push_back(depth);
      g.level.push_back(static_cast<uint8_t>(level));
    }
    return id;
  }

  const ChainLayout& layout_;
  ChainModel model_;
  const CentsModel& cents_;
  int64_t top_;
  std::vector<int64_t> offset_;
  std::vector<int32_t> slot_state_;
  std::vector<Spun> spun_;  // by slot and cover, while exploring
};

// For every state, the lowest entry whose group reaches it: the least, over the paths from
// the entry, of the highest first entry of a state on the path. Groups grow with the entry,
// so each group is the states whose figure is at most its entry.
std::vector<int64_t> first_groups(const GroupGraph& g, const Explorer& explorer) {
  const auto n = static_cast<std::size_t>(g.states());
  constexpr int64_t kUnreached = INT64_MAX;
  std::vector<int64_t> best(n, kUnreached);
  using Item = std::pair<int64_t, int32_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  best[0] = explorer.first_entry(0, 1);
  queue.emplace(best[0], 0);
  while (!queue.empty()) {
    const auto [key, s] = queue.top();
    queue.pop();
    if (key != best[static_cast<std::size_t>(s)]) continue;
    for (int c = 0; c < kCovers; ++c) {
      const Successor t = g.next[static_cast<std::size_t>(s) * kCovers + static_cast<std::size_t>(c)];
      if (!t.is_state()) continue;
      const auto j = static_cast<std::size_t>(t.state());
      const int64_t through = std::max(key, explorer.first_entry(g.depth[j], g.level[j]));
      if (through < best[j]) {
        best[j] = through;
        queue.emplace(through, t.state());
      }
    }
  }
  return best;
}

// Puts the states in the order of their first group (then depth, then level), so that every
// group is a leading block, and counts each group's block.
void order_in_blocks(GroupGraph& g, const std::vector<int64_t>& first, int64_t entries) {
  const auto n = static_cast<std::size_t>(g.states());
  std::vector<int32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const auto i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
    if (first[i] != first[j]) return first[i] < first[j];
    if (g.depth[i] != g.depth[j]) return g.depth[i] < g.depth[j];
    return g.level[i] < g.level[j];
  });
  std::vector<int32_t> place(n);
  for (std::size_t i = 0; i < n; ++i) place[static_cast<std::size_t>(order[i])] = static_cast<int32_t>(i);
  GroupGraph sorted;
  sorted.top = g.top;
  sorted.depth.resize(n);
  sorted.level.resize(n);
  sorted.highest_level.resize(n);
  sorted.next.resize(n * kCovers);
  for (std::size_t i = 0; i < n; ++i) {
    const auto old = static_cast<std::size_t>(order[i]);
    sorted.depth[i] = g.depth[old];
    sorted.level[i] = g.level[old];
    sorted.highest_level[i] = std::max(i > 0 ? sorted.highest_level[i - 1] : uint8_t{0}, g.highest_level[old]);
    for (std::size_t c = 0; c < kCovers; ++c) {
      const Successor t = g.next[old * kCovers + c];
      sorted.next[i * kCovers + c] = t.is_state() ? Successor::state(place[static_cast<std::size_t>(t.state())]) : t;
    }
  }
  sorted.group_size.resize(static_cast<std::size_t>(entries));
  std::size_t count = 0;
  for (int64_t e = 0; e < entries; ++e) {
    while (count < n && first[static_cast<std::size_t>(order[count])] <= e) ++count;
    sorted.group_size[static_cast<std::size_t>(e)] = static_cast<int32_t>(count);
  }
  sorted.variants = std::move(g.variants);
  sorted.floor_stop = std::move(g.floor_stop);
  sorted.limit_threshold = g.limit_threshold;
  g = std::move(sorted);
  for (Variant& v : g.variants) {
    v.state = place[static_cast<std::size_t>(v.state)];
    if (v.target.is_state()) v.target = Successor::state(place[static_cast<std::size_t>(v.target.state())]);
  }
}

}  // namespace

std::optional<GroupGraph> explore_groups_with(const ChainLayout& layout, void (*poll)(void*), void* context) {
  if (!layout.plays || layout.entries == 0) return std::nullopt;
  const auto cents = cents_model(layout, layout.highest_level + 1);
  if (!cents) return std::nullopt;
  for (int64_t c : cents->stakes) {
    if (c % layout.step != 0) return std::nullopt;
  }
  Explorer explorer(layout, *cents);
  GroupGraph g;
  g.top = explorer.top();
  for (int level = 0; level <= layout.highest_level + 1; ++level) {
    g.floor_stop.push_back(layout.floor_stop(std::max(level, 1)));
  }
  g.limit_threshold = layout.limit_threshold;
  std::vector<std::pair<int32_t, int>> ties;
  if (!explorer.explore(g, ties, poll, context)) return std::nullopt;

  // The tied transitions, group by group on the run's doubles: where a group's spin differs
  // from the highest group's, that group keeps its own.
  std::vector<Variant> variants;
  for (const auto& [state, cover] : ties) {
    const auto s = static_cast<std::size_t>(state);
    const Successor highest = g.next[s * kCovers + static_cast<std::size_t>(cover)];
    const int64_t lowest = std::max<int64_t>(0, explorer.first_entry(g.depth[s], g.level[s]));
    for (int64_t e = lowest; e < g.top; ++e) {
      const Step step = explorer.spin(e, g.depth[s], g.level[s], cover);
      Successor target;
      if (step.reset) {
        target = Successor::exit({Exit::Kind::reset, -step.depth});
      } else if (explorer.alive(e, step.depth, step.level)) {
        const int32_t id = explorer.find(step.depth, step.level);
        if (id < 0) return std::nullopt;  // a state the highest group never reaches
        target = Successor::state(id);
      } else {
        target = Successor::exit(explorer.stop(e, step));
      }
      if (!(target == highest)) variants.push_back({e, state, cover, target});
      if ((e & 0xfff) == 0xfff) poll(context);
    }
  }
  g.variants = std::move(variants);
  const std::vector<int64_t> first = first_groups(g, explorer);
  order_in_blocks(g, first, layout.entries);
  // A variant's state target must lie in its group's block: reached there through the
  // variant alone, it would be missing from the block.
  for (const Variant& v : g.variants) {
    if (v.target.is_state() && v.target.state() >= g.group_size[static_cast<std::size_t>(v.entry)]) return std::nullopt;
  }
  std::stable_sort(g.variants.begin(), g.variants.end(),
                   [](const Variant& a, const Variant& b) { return a.entry < b.entry; });
  return g;
}

}  // namespace brevant::odds
