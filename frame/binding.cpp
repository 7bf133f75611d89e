// The binding rules: positionals first, then each remaining parameter by its exact name;
// a missing parameter is reported before an unexpected or repeated keyword. Documented
// functions bind as Python functions do, with their texts.
#include "frame/binding.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace frame {
namespace {

// The wording is fixed to "exactly" because every parameter of this form is required. `given` need
// not be the tuple's size: for a missing parameter the caller passes how many were bound before
// it.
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

// Fills `bound` in parameter order, so it needs room for one pointer per parameter. The references
// are borrowed from `args` and `kwargs`, which must outlive their use.
void bind_arguments(const char* function, std::span<const char* const> parameters, PyObject* args,
                    PyObject* kwargs, PyObject** bound) {
  const Py_ssize_t n = static_cast<Py_ssize_t>(parameters.size());
  const Py_ssize_t m = PyTuple_GET_SIZE(args);
  // Must come before the copy below, which would otherwise write past the end of `bound`.
  if (m > n) count_error(function, parameters.size(), m);
  for (Py_ssize_t i = 0; i < m; ++i) bound[i] = PyTuple_GET_ITEM(args, i);

  const Py_ssize_t keywords = kwargs == nullptr ? 0 : PyDict_GET_SIZE(kwargs);
  for (Py_ssize_t i = m; i < n; ++i) {
    PyObject* value = keywords == 0 ? nullptr : PyDict_GetItemString(kwargs, parameters[i]);
    // `i` parameters are bound by now. With three parameters, one positional and only the third
    // given by name, the text says "exactly 3 positional arguments (1 given)".
    if (value == nullptr) count_error(function, parameters.size(), i);
    bound[i] = value;
  }

  // Every remaining parameter was found by name; any further key is an error, and the
  // first offending key in the caller's order decides which.
  if (keywords > n - m) {
    // The loop above used n - m keywords. With n = 3, m = 1 and three keywords, two were used and
    // one is left over to report.
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      // The comparison by name below requires a str object, so the type is checked first.
      if (!PyUnicode_Check(key)) raise(PyExc_TypeError, "%.200s() keywords must be strings", function);
      const Py_ssize_t index = parameter_index(parameters, key);
      // This key filled its parameter by name. Both -1 and the index of a parameter given by
      // position are below m and go on to the errors.
      if (index >= m) continue;
      if (index >= 0) raise(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", function, key);
      raise(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, key);
    }
  }
}

// ----- documented functions -----

namespace {

// "'a'", "'a' and 'b'", "'a', 'b' and 'c'", as the runtime lists missing arguments.
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Two names give "'a' and 'b'"; three give "'a', 'b', and 'c'", with a comma before the "and".
    if (i > 0) out += i + 1 == names.size() ? (names.size() > 2 ? ", and " : " and ") : ", ";
    out += "'" + names[i] + "'";
  }
  return out;
}

[[noreturn]] void missing_error(const char* function, const std::vector<std::string>& missing, const char* kind) {
  // Kept in a local because the message is formatted from its characters before the throw destroys
  // it.
  const std::string names = quoted_list(missing);
  raise(PyExc_TypeError, "%s() missing %zd required %s argument%s: %s", function,
        static_cast<Py_ssize_t>(missing.size()), kind, missing.size() == 1 ? "" : "s", names.c_str());
}

}  // namespace

std::string text_signature(std::span<const Parameter> parameters) {
  std::string out;
  bool keywords = false;
  for (const Parameter& p : parameters) {
    if (!out.empty()) out += ", ";
    // Written once, before the first keyword-only parameter: "a, *, b=1, c=2".
    if (p.keyword_only && !keywords) out += "*, ";
    keywords = p.keyword_only;
    out += p.name;
    if (p.default_text != nullptr) out += std::string("=") + p.default_text;
  }
  return out;
}

void bind_parameters(const char* function, std::span<const Parameter> parameters, PyObject* args, PyObject* kwargs,
                     PyObject** bound) {
  const std::size_t n = parameters.size();
  std::size_t positional = 0;  // how many may be given by position: those before the "*"
  while (positional < n && !parameters[positional].keyword_only) ++positional;
  const auto m = static_cast<std::size_t>(PyTuple_GET_SIZE(args));
  if (m > positional) {
    // Counts the leading parameters without a default, to choose the wording: for "a, b=1" and
    // three arguments it is "from 1 to 2 positional arguments but 3 were given".
    std::size_t required = 0;
    while (required < positional && parameters[required].default_text == nullptr) ++required;
    const auto most = static_cast<Py_ssize_t>(positional);
    const auto given = static_cast<Py_ssize_t>(m);
    const char* verb = m == 1 ? "was" : "were";
    if (required == positional) {
      raise(PyExc_TypeError, "%s() takes %zd positional argument%s but %zd %s given", function, most,
            most == 1 ? "" : "s", given, verb);
    }
    raise(PyExc_TypeError, "%s() takes from %zd to %zd positional arguments but %zd %s given", function,
          static_cast<Py_ssize_t>(required), most, given, verb);
  }
  // Every slot is set, since the caller's array may be uninitialised and the checks below read
  // NULL as not given.
  for (std::size_t i = 0; i < n; ++i) bound[i] = i < m ? PyTuple_GET_ITEM(args, static_cast<Py_ssize_t>(i)) : nullptr;

  if (kwargs != nullptr) {
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      if (!PyUnicode_Check(key)) raise(PyExc_TypeError, "%s() keywords must be strings", function);
      std::size_t index = 0;
      while (index < n && PyUnicode_CompareWithASCIIString(key, parameters[index].name) != 0) ++index;
      // Tested before `bound[index]` is read, as n is one past the last slot.
      if (index == n) raise(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, key);
      // Dictionary keys are unique, so a filled slot normally means the argument also came by
      // position.
      if (bound[index] != nullptr) raise(PyExc_TypeError, "%s() got multiple values for argument '%U'", function, key);
      bound[index] = value;
    }
  }

  // All missing names of a group are gathered into one message, unlike bind_arguments, which stops
  // at the first.
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < positional; ++i) {
    if (bound[i] == nullptr && parameters[i].default_text == nullptr) missing.push_back(parameters[i].name);
  }
  if (!missing.empty()) missing_error(function, missing, "positional");
  // Reached only with `missing` still empty, so the two groups never mix.
  for (std::size_t i = positional; i < n; ++i) {
    if (bound[i] == nullptr && parameters[i].default_text == nullptr) missing.push_back(parameters[i].name);
  }
  if (!missing.empty()) missing_error(function, missing, "keyword-only");
}

}  // namespace frame
