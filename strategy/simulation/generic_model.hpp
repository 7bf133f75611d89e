// The straightforward model of a run: every amount a Python object, every operation the
// runtime's own, every spin `random.randint(0, 36)` looked up in the module namespace.
#pragma once

#include "strategy/scheme/python_model.hpp"

namespace brevant::simulation {

class GenericModel : public scheme::PythonArithmetic {
 public:
  scheme::Cover spin() const;
  void tick();

 private:
  scheme::CoveredNumbers covered_;  // built afresh for every run
  unsigned spins_ = 0;
};

}  // namespace brevant::simulation
