// The binding rules: positionals first, then each remaining parameter by its exact name;
// a missing parameter is reported before an unexpected or repeated keyword.
#include "frame/binding.hpp"

#include <cstring>

namespace frame {
namespace {

[[noreturn]] void count_error(const char* function, std::size_t expected, Py_ssize_t given) {
  raise(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)", function, "exactly",
        static_cast<Py_ssize_t>(expected), expected == 1 ? "" : "s", given);
}

// Index of the parameter named by `key`, or -1.
Py_ssize_t parameter_index(std::span<const char* const> parameters, PyObject* key) {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (PyUnicode_CompareWithASCIIString(key, parameters[i]) == 0) return static_cast<Py_ssize_t>(i);
  }
  return -1;
}

}  // namespace

void bind_arguments(const char* function, std::span<const char* const> parameters, PyObject* args,
                    PyObject* kwargs, PyObject** bound) {
  const Py_ssize_t n = static_cast<Py_ssize_t>(parameters.size());
  const Py_ssize_t m = PyTuple_GET_SIZE(args);
  if (m > n) count_error(function, parameters.size(), m);
  for (Py_ssize_t i = 0; i < m; ++i) bound[i] = PyTuple_GET_ITEM(args, i);

  const Py_ssize_t keywords = kwargs == nullptr ? 0 : PyDict_GET_SIZE(kwargs);
  for (Py_ssize_t i = m; i < n; ++i) {
    PyObject* value = keywords == 0 ? nullptr : PyDict_GetItemString(kwargs, parameters[i]);
    if (value == nullptr) count_error(function, parameters.size(), i);
    bound[i] = value;
  }

  // Every remaining parameter was found by name; any further key is an error, and the
  // first offending key in the caller's order decides which.
  if (keywords > n - m) {
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      if (!PyUnicode_Check(key)) raise(PyExc_TypeError, "%.200s() keywords must be strings", function);
      const Py_ssize_t index = parameter_index(parameters, key);
      if (index >= m) continue;
      if (index >= 0) raise(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", function, key);
      raise(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, key);
    }
  }
}

}  // namespace frame
