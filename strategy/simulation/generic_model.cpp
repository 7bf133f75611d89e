// The generic model: Python objects all the way, as a transcription into Python would run.
#include "strategy/simulation/generic_model.hpp"

#include "strategy/simulation/playable.hpp"

namespace brevant::simulation {
namespace {

template <std::size_t N>
frame::Object int_list(const std::array<int, N>& numbers) {
  frame::Object list = frame::Object::steal(PyList_New(static_cast<Py_ssize_t>(N)));
  for (std::size_t i = 0; i < N; ++i) PyList_SET_ITEM(list.get(), i, frame::integer(numbers[i]).release());
  return list;
}

}  // namespace

GenericModel::GenericModel()
    : winning_streets_(int_list(kWinningStreets)), winning_corners_(int_list(kWinningCorners)) {
  winning_numbers_ = winning_streets_ + winning_corners_;
}

Cover GenericModel::spin() const {
  static PyObject* const lowest = PyLong_FromLong(0);    // small ints: immortal
  static PyObject* const highest = PyLong_FromLong(36);
  frame::Object number = frame::global(names::random).attr(names::randint.get())(lowest, highest);
  if (!frame::contains(winning_numbers_, number)) return Cover::miss;
  return frame::contains(winning_streets_, number) ? Cover::street : Cover::corner;
}

void GenericModel::require_playable(const Amount& base_unit, const Amount& bet_amount) const {
  if (!(base_unit > 0)) reject_base_unit(base_unit.get());
  if (bet_amount == 0LL) reject_small_base_unit(base_unit.get());
}

void GenericModel::tick() {
  if ((++spins_ & 0xfff) == 0 && PyErr_CheckSignals() < 0) throw frame::PythonError();
}

}  // namespace brevant::simulation
