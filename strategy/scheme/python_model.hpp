// The scheme on the runtime's own objects, as the simulator's generic model and the live
// driver play it: arithmetic through the runtime's operators with the module's round and
// fibo, and the covered numbers as the lists the description builds afresh for every run.
#pragma once

#include "core/scheme/amounts.hpp"
#include "frame/object.hpp"
#include "strategy/names.hpp"

namespace brevant::scheme {

// Arithmetic on Python objects as the module's own code does it: round() bound at load,
// fibo looked up in the namespace at every use; the scheme's amounts by its formulas.
struct PythonArithmetic {
  using Amount = frame::Object;

  Amount round2(const Amount& x) const { return brevant::round2(x); }
  Amount keep(const Amount& x) const { return x.ref(); }
  Amount fibo(int64_t level) const { return frame::global(names::fibo)(frame::integer(level)); }

  Amount total_stake(int64_t level, const Amount& u) const { return scheme::total_stake(*this, level, u); }
  Amount street_credit(int64_t level, const Amount& u) const { return scheme::street_credit(*this, level, u); }
  Amount corner_credit(int64_t level, const Amount& u) const { return scheme::corner_credit(*this, level, u); }
  Amount corner_credit_in_cents(int64_t level, const Amount& u) const {
    return scheme::corner_credit_in_cents(*this, level, u);
  }
};

// `winning_streets`, `winning_corners` and `winning_numbers` (the two joined, a new list).
struct CoveredNumbers {
  CoveredNumbers();

  // What `number` covers, by the lists' own membership tests: a hit when it is in
  // winning_numbers, a street hit when it is in winning_streets, else a corner hit.
  Cover cover_of(const frame::Object& number) const;

  frame::Object winning_streets, winning_corners, winning_numbers;
};

}  // namespace brevant::scheme
