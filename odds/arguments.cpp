// Checks of the odds functions' arguments.
#include "odds/arguments.hpp"

#include <cmath>

#include "core/scheme/playable.hpp"
#include "core/simulation/level_amounts.hpp"

namespace brevant::odds {
namespace {

constexpr const char* kNotAnAmount = "%s must be an int or a float, not %.200s";
constexpr const char* kTooLarge = "%s must be at most 1e12 in magnitude, got %R";
constexpr const char* kNotACount = "%s must be an int, not %.200s";
constexpr const char* kCountTooSmall = "%s must be at least %llu, got %R";
constexpr const char* kCountTooLarge = "%s must be at most %llu, got %R";

// Beyond this the cents of a balance are no longer exact in a double.
constexpr double kLargestAmount = 1e12;

// ValueError with the core's text of the refusal, for the argument `name` holding `value`.
void refuse(const std::optional<scheme::Refusal>& refusal, const char* name, PyObject* value) {
  if (refusal) frame::raise_text(PyExc_ValueError, refusal->text(name, frame::repr(frame::Object::borrow(value))));
}

}  // namespace

void require_number(PyObject* value, const char* name) {
  const bool number = PyFloat_Check(value) || (PyLong_Check(value) && !PyBool_Check(value));
  if (!number) frame::raise(PyExc_TypeError, kNotAnAmount, name, Py_TYPE(value)->tp_name);
}

double amount(PyObject* value, const char* name) {
  require_number(value, name);
  double v = 0;
  if (PyFloat_Check(value)) {
    v = PyFloat_AS_DOUBLE(value);
    refuse(scheme::finite(v), name, value);
  } else {
    int overflow = 0;
    const long long i = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (i == -1 && PyErr_Occurred()) throw frame::PythonError();
    if (overflow != 0 || std::llabs(i) > static_cast<long long>(kLargestAmount)) {
      frame::raise(PyExc_ValueError, kTooLarge, name, value);
    }
    v = static_cast<double>(i);
  }
  if (!(std::fabs(v) <= kLargestAmount)) frame::raise(PyExc_ValueError, kTooLarge, name, value);
  return v;
}

double base_unit(PyObject* value, const char* name) {
  const double u = amount(value, name);
  const simulation::NativeArithmetic m;
  refuse(scheme::playable(m, u, scheme::first_stake(m, u)), name, value);
  return u;
}

ChainInputs run_amounts(frame::Arguments args) {
  ChainInputs in{};
  in.base_unit = base_unit(args[0]);
  in.initial_balance = amount(args[1], "initial_balance");
  in.goal = amount(args[2], "goal");
  in.max_loss = amount(args[3], "max_loss");
  return in;
}

uint64_t count(PyObject* value, const char* name, uint64_t lowest, uint64_t highest, uint64_t fallback) {
  if (value == nullptr) return fallback;
  if (!PyLong_Check(value) || PyBool_Check(value)) {
    frame::raise(PyExc_TypeError, kNotACount, name, Py_TYPE(value)->tp_name);
  }
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
  if (v == -1 && PyErr_Occurred()) throw frame::PythonError();
  if (overflow < 0 || (overflow == 0 && (v < 0 || static_cast<uint64_t>(v) < lowest))) {
    frame::raise(PyExc_ValueError, kCountTooSmall, name, static_cast<unsigned long long>(lowest), value);
  }
  if (overflow > 0 || static_cast<uint64_t>(v) > highest) {
    frame::raise(PyExc_ValueError, kCountTooLarge, name, static_cast<unsigned long long>(highest), value);
  }
  return static_cast<uint64_t>(v);
}

}  // namespace brevant::odds
