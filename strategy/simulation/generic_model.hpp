// The straightforward model of a run: every amount a Python object, every operation the
// runtime's own, every spin `random.randint(0, 36)` looked up in the module namespace.
#pragma once

#include "frame/object.hpp"
#include "strategy/names.hpp"
#include "strategy/simulation/run.hpp"

namespace brevant::simulation {

// Arithmetic on Python objects as the module's own code does it: round() bound at load,
// fibo looked up in the namespace at every use. The live driver computes its amounts
// with it too.
struct PythonArithmetic {
  using Amount = frame::Object;

  Amount round2(const Amount& x) const { return brevant::round2(x); }
  Amount keep(const Amount& x) const { return x.ref(); }
  Amount fibo(int64_t level) const { return frame::global(names::fibo)(frame::integer(level)); }
};

class GenericModel : public PythonArithmetic {
 public:
  GenericModel();

  Amount total_stake(int64_t level, const Amount& u) { return scheme::total_stake(*this, level, u); }
  Amount street_credit(int64_t level, const Amount& u) { return scheme::street_credit(*this, level, u); }
  Amount corner_credit(int64_t level, const Amount& u) { return scheme::corner_credit(*this, level, u); }
  Amount corner_credit_in_cents(int64_t level, const Amount& u) {
    return scheme::corner_credit_in_cents(*this, level, u);
  }
  Cover spin() const;
  // A positive base unit whose first stake is at least a cent.
  void require_playable(const Amount& base_unit, const Amount& bet_amount) const;
  void tick();

 private:
  // The covered-number tables, built afresh for every run.
  frame::Object winning_streets_;
  frame::Object winning_corners_;
  frame::Object winning_numbers_;
  unsigned spins_ = 0;
};

}  // namespace brevant::simulation
