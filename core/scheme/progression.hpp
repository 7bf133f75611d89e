// How a run of the scheme goes: its start, the test before every spin, the charge of a
// spin's stake, the level step once its winning number is known, and how a run ends.
// Written once over a number model (see amounts.hpp) for the simulator, the live driver
// and the exact odds; where the simulator and the live driver differ, a Policy says so.
#pragma once

#include <cstdint>
#include <utility>

#include "core/scheme/amounts.hpp"
#include "core/scheme/numbers.hpp"

namespace brevant::scheme {

// The two ways the scheme is played, and each point in which they differ.
struct Policy {
  // Whether a hit's credit is rounded to cents before it is added to the balance (the sum
  // is rounded either way). At a table the credit is what the table pays out, so the live
  // driver takes it in cents; the simulator adds the exact product and rounds the sum.
  bool credit_rounded_before_adding;
  // Whether a sixth of the stake must stay within the table's limit for play to go on, and
  // half of it decides a "Table Limit" outcome. Only a table has a limit.
  bool table_limit_applies;
};
inline constexpr Policy kSimulator{.credit_rounded_before_adding = false, .table_limit_applies = false};
inline constexpr Policy kLive{.credit_rounded_before_adding = true, .table_limit_applies = true};

// The fixed amounts of a run, rounded to cents, and its first stake.
template <class Amount>
struct RunStart {
  Amount initial_balance, max_loss, goal, bet_amount;
};

// Rounds the amounts in the order the run takes them. The base unit is used unrounded.
template <class Model>
RunStart<typename Model::Amount> start_run(Model& m, const typename Model::Amount& base_unit,
                                           const typename Model::Amount& initial_balance,
                                           const typename Model::Amount& goal,
                                           const typename Model::Amount& max_loss) {
  using Amount = typename Model::Amount;
  Amount rounded_balance = m.round2(initial_balance);
  Amount rounded_loss = m.round2(max_loss);
  Amount rounded_goal = m.round2(goal);
  Amount bet_amount = first_stake(m, base_unit);
  return {std::move(rounded_balance), std::move(rounded_loss), std::move(rounded_goal), std::move(bet_amount)};
}

// The state of a run between two spins. The balances and the stake stay rounded to cents.
template <class Amount>
struct RunState {
  Amount balance, last_balance, bet_amount;
  int64_t level;
};

// The state before the first spin: the starting balance, its first stake, level 1.
template <class Model>
RunState<typename Model::Amount> first_state(Model& m, const RunStart<typename Model::Amount>& start) {
  return {m.keep(start.initial_balance), m.keep(start.initial_balance), m.keep(start.bet_amount), 1};
}

// Amounts are compared on cents: a sum or difference of amounts is rounded to cents before it
// is compared, so that no float artefact decides a run (1.1 + 0.3 is 1.4000000000000001, which
// a balance of 1.40 would never reach). Sums of cent amounts held as integers, Fractions or
// Decimals are exact, so for them the rounding changes nothing.

// The loss floor with the stake of the next spin on top, in cents.
template <class Model>
typename Model::Amount floor_with_stake(Model& m, const RunStart<typename Model::Amount>& start,
                                        const RunState<typename Model::Amount>& s) {
  return m.round2((start.initial_balance - start.max_loss) + s.bet_amount);
}

// The balance at which the run has reached its goal, in cents.
template <class Model>
typename Model::Amount goal_line(Model& m, const RunStart<typename Model::Amount>& start) {
  return m.round2(start.initial_balance + start.goal);
}

// Whether the run has reached its goal.
template <class Model>
bool reached_goal(Model& m, const RunStart<typename Model::Amount>& start, const RunState<typename Model::Amount>& s) {
  return s.balance >= goal_line(m, start);
}

// Whether the stake, divided into `parts` and rounded to cents, stands in the relation
// `compare` to the table's limit, which `table_limit()` asks once the share is known.
template <class Model, class TableLimit, class Compare>
bool stake_share_against(Model& m, const typename Model::Amount& bet_amount, int64_t parts, TableLimit&& table_limit,
                         Compare&& compare) {
  const auto share = m.round2(bet_amount / parts);
  return compare(share, table_limit());
}

// No table: the simulator's play has no limit to ask.
struct NoTable {};

// The two tests of the stake against the table's limit. Before every spin at a table a sixth of
// the stake must be within the limit; at the end, half of it over the limit makes a run that
// neither won nor lost a "Table Limit". Half the stake is over the limit whenever a sixth is.
template <class Model, class TableLimit>
bool sixth_within_limit(Model& m, const typename Model::Amount& bet_amount, TableLimit&& table_limit) {
  return stake_share_against(m, bet_amount, 6, table_limit,
                             [](const auto& share, const auto& limit) { return share <= limit; });
}
template <class Model, class TableLimit>
bool half_over_limit(Model& m, const typename Model::Amount& bet_amount, TableLimit&& table_limit) {
  return stake_share_against(m, bet_amount, 2, table_limit,
                             [](const auto& share, const auto& limit) { return share > limit; });
}

// The test made before every spin, in this order, a later test not made once an earlier
// one fails: the stake fits above the loss floor, the goal has not been reached, and (at a
// table) a sixth of the stake is within the limit that `table_limit()` asks afresh.
template <Policy P, class Model, class TableLimit = NoTable>
bool keeps_playing(Model& m, const RunStart<typename Model::Amount>& start,
                   const RunState<typename Model::Amount>& s, TableLimit&& table_limit = {}) {
  if (!(s.balance >= floor_with_stake(m, start, s))) return false;
  if (!(s.balance < goal_line(m, start))) return false;
  if constexpr (P.table_limit_applies) {
    return sixth_within_limit(m, s.bet_amount, table_limit);
  } else {
    return true;
  }
}

// The stake of the spin leaves the balance, which is rounded to cents.
template <class Model>
void charge(Model& m, RunState<typename Model::Amount>& s) {
  s.balance = m.round2(s.balance - s.bet_amount);
}

// The rest of a spin once its winning number is known: the credit of a hit, the level step
// (a reset on a recovering hit, one or two levels down on another hit, one up on a miss)
// and the stake of the next spin. The model supplies the scheme's amounts per level
// (total_stake, street_credit, corner_credit, corner_credit_in_cents). The live driver's
// one progression mode, "Conservative", is this one: the second lowering always applies.
template <Policy P, class Model>
void settle(Model& m, const typename Model::Amount& base_unit, Cover number, RunState<typename Model::Amount>& s) {
  using Amount = typename Model::Amount;
  if (number != Cover::miss) {
    if constexpr (P.credit_rounded_before_adding) {
      s.balance = s.balance + (number == Cover::street ? m.round2(m.street_credit(s.level, base_unit))
                                                       : m.corner_credit_in_cents(s.level, base_unit));
    } else {
      s.balance = s.balance + (number == Cover::street ? m.street_credit(s.level, base_unit)
                                                       : m.corner_credit(s.level, base_unit));
    }
    s.balance = m.round2(s.balance);
    if (s.balance >= s.last_balance) {
      s.level = 1;
      s.last_balance = m.keep(s.balance);
    } else {
      if (s.level > 1) s.level -= 1;
      // The second lowering: where the next corner hit at the lowered level would already
      // recover, one level more. bet_amount is still the stake of the spin just played here.
      const Amount corner_credit = m.corner_credit_in_cents(s.level, base_unit);
      if (m.round2((s.balance - s.bet_amount) + corner_credit) > s.last_balance && s.level >= 5) s.level -= 1;
    }
  } else {
    s.level += 1;
  }
  s.bet_amount = m.total_stake(s.level, base_unit);
}

// How a live run ended, decided in this order by the first that holds.
enum class Outcome { won, lost, table_limit, tied };
inline constexpr int kOutcomes = 4;
// The outcomes as the host stores and mails them, in the order of Outcome.
inline constexpr const char* kOutcomeTexts[kOutcomes] = {"Won", "Lost", "Table Limit", "Tied"};
static_assert(static_cast<int>(Outcome::tied) + 1 == kOutcomes);

template <class Model, class TableLimit>
Outcome outcome(Model& m, const RunStart<typename Model::Amount>& start, const RunState<typename Model::Amount>& s,
                TableLimit&& table_limit) {
  if (reached_goal(m, start, s)) return Outcome::won;
  // A run that never played keeps its balance: that is no loss.
  if (s.balance < floor_with_stake(m, start, s) && s.balance != start.initial_balance) return Outcome::lost;
  // Half the stake here, not the sixth the test before every spin takes.
  return half_over_limit(m, s.bet_amount, table_limit) ? Outcome::table_limit : Outcome::tied;
}

}  // namespace brevant::scheme
