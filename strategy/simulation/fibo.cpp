// fibo as a public function: n - 1 repetitions of the pair step, the repetition count
// made by the bound range() so that non-integers fail with the runtime's own error.
#include "strategy/simulation/fibo.hpp"

#include "core/scheme/fibo_value.hpp"
#include "strategy/names.hpp"

namespace brevant::simulation {

frame::Object fibo(PyObject* n) {
  using frame::Object;
  Object repetitions = Object::borrow(n) - 1;
  Object range = Object::borrow(frame::bound_builtin(builtin::range));
  Object steps = range(repetitions);  // rejects a float level like the runtime does
  Object count = Object::steal(PyNumber_Index(repetitions.get()));
  int overflow = 0;
  const long long c = PyLong_AsLongLongAndOverflow(count.get(), &overflow);
  if (c == -1 && PyErr_Occurred()) throw frame::PythonError();
  if (overflow < 0 || (overflow == 0 && c <= 0)) return frame::integer(1);
  if (overflow == 0 && c < scheme::kLargestExactLevel) return frame::integer(scheme::fibo_value(c + 1));

  // Beyond 64 bits: the pair step on the runtime's integers, one step per element of the
  // range, polite to Ctrl+C.
  Object a = frame::integer(1);
  Object b = frame::integer(2);
  long long done = 0;
  frame::for_each(steps, [&](const Object&) {
    Object next = a + b;
    a = std::move(b);
    b = std::move(next);
    if ((++done & 0x3ff) == 0 && PyErr_CheckSignals() < 0) throw frame::PythonError();
  });
  return a;
}

}  // namespace brevant::simulation
