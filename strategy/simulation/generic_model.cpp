// The generic model: Python objects all the way, as a transcription into Python would run.
#include "strategy/simulation/generic_model.hpp"

namespace brevant::simulation {

scheme::Cover GenericModel::spin() const {
  static PyObject* const lowest = PyLong_FromLong(0);  // small ints: immortal
  static PyObject* const highest = PyLong_FromLong(36);
  return covered_.cover_of(frame::global(names::random).attr(attr::randint)(lowest, highest));
}

void GenericModel::tick() {
  if ((++spins_ & 0xfff) == 0 && PyErr_CheckSignals() < 0) throw frame::PythonError();
}

}  // namespace brevant::simulation
