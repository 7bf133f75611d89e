// The generic model: Python objects all the way, as a transcription into Python would run.
#include "strategy/simulation/generic_model.hpp"

namespace brevant::simulation {

scheme::Cover GenericModel::spin() const {
  return covered_.cover_of(frame::global(names::random).attr(attr::randint)(0, 36));
}

void GenericModel::tick() {
  if ((++spins_ & 0xfff) == 0 && PyErr_CheckSignals() < 0) throw frame::PythonError();
}

}  // namespace brevant::simulation
