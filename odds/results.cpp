// The result objects (read-only attributes, a readable repr) and ChainTooLarge.
#include "odds/results.hpp"

#include <string>

namespace brevant::odds {
namespace {

constexpr const char* kSource = R"PY(
class _Result:
    """Read-only figures with a readable repr."""

    __slots__ = ()
    _fields = ()

    def __init__(self, **figures):
        for name in self._fields:
            object.__setattr__(self, name, figures.pop(name))
        if figures:
            raise TypeError(f"unexpected figures: {', '.join(figures)}")

    def __setattr__(self, name, value):
        raise AttributeError(f"{type(self).__name__} objects are read-only")

    def __delattr__(self, name):
        raise AttributeError(f"{type(self).__name__} objects are read-only")

    def __eq__(self, other):
        if type(other) is not type(self):
            return NotImplemented
        return all(getattr(self, n) == getattr(other, n) for n in self._fields)

    def __hash__(self):
        return hash(tuple(getattr(self, n) for n in self._fields))

    def __reduce__(self):
        return (_rebuild, (type(self), {n: getattr(self, n) for n in self._fields}))

    def _shown(self, name):
        return repr(getattr(self, name))

    def __repr__(self):
        shown = ", ".join(f"{n}={self._shown(n)}" for n in self._fields)
        return f"{type(self).__name__}({shown})"


def _rebuild(cls, figures):
    return cls(**figures)


class Solution(_Result):
    """The exact figures of one run: what solve() returns."""

    __slots__ = _fields = ("base_unit", "initial_balance", "goal", "max_loss", "percentage", "goal_probability",
                           "below_start_probability", "expected_spins", "expected_final_balance", "expected_loss",
                           "distribution", "highest_level", "states", "states_reached")

    def _shown(self, name):
        if name == "distribution" and len(self.distribution) > 6:
            d = self.distribution
            return f"({d[0]!r}, {d[1]!r}, ... {len(d) - 3} more ..., {d[-1]!r})"
        return repr(getattr(self, name))


class Estimate(_Result):
    """A Monte Carlo estimate with its 95 % Wilson interval: what estimate() returns."""

    __slots__ = _fields = ("percentage", "low", "high", "standard_error", "successes", "runs", "seed", "threads")


class BestBaseUnit(_Result):
    """The chip with the best exact chance, and every chip's figure: what best_base_unit() returns."""

    __slots__ = _fields = ("base_unit", "percentage", "figures")


class ChainTooLarge(MemoryError):
    """The exact chain of these amounts needs more memory than the bound in force."""

    def __init__(self, states, bytes, limit):
        super().__init__(states, bytes, limit)
        self.states = states
        self.bytes = bytes
        self.limit = limit

    def __str__(self):
        return (f"the exact chain would take {self.states:,} states and {self.bytes:,} bytes, "
                f"more than the limit of {self.limit:,} bytes (memory_limit)")

)PY";

}  // namespace

void define_types(frame::ModuleBuilder& module) {
  module.at();
  frame::Object code = frame::Object::steal(Py_CompileString(kSource, "<Brevant_Odds types>", Py_file_input));
  frame::Object done = frame::Object::steal(PyEval_EvalCode(code.get(), module.dict(), module.dict()));
}

frame::Object type(const char* name) {
  PyObject* value = PyDict_GetItemString(frame::module_dict(), name);
  if (value == nullptr) frame::raise(PyExc_NameError, "name '%s' is not defined", name);
  return frame::Object::borrow(value);
}

}  // namespace brevant::odds
