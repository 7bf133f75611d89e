// Argument binding of the public functions. Two forms: the runtime's own texts for functions
// whose parameters are all required, by position or by name; and the rules of a function
// written in Python for documented functions, whose parameters may have defaults or be
// keyword-only.
#pragma once

#include "frame/error.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace frame {

// Binds `args` (a tuple) and `kwargs` (a dict or NULL) of a call of `function` to its
// parameters, writing one borrowed reference per parameter into `bound`. Throws with a
// TypeError set when the call does not fit.
void bind_arguments(const char* function, std::span<const char* const> parameters, PyObject* args,
                    PyObject* kwargs, PyObject** bound);

// The parameters of a documented function, read from its text signature's parameter list,
// e.g. "base_unit, goal, *, memory_limit=DEFAULT_MEMORY_LIMIT": a "*" entry makes the
// parameters after it keyword-only, a "=text" makes a parameter optional.
struct ParameterList {
  std::vector<std::string> names;
  std::vector<bool> optional;
  std::size_t positional = 0;  // how many may be given by position: those before "*"
};

// How many parameters a text signature's list names ("*" is not one).
constexpr std::size_t count_parameters(std::string_view list) {
  std::size_t count = 0;
  bool in_entry = false, star = false;
  for (char c : list) {
    if (c == ',') {
      if (in_entry && !star) ++count;
      in_entry = star = false;
    } else if (c != ' ') {
      if (!in_entry) star = c == '*';
      in_entry = true;
    }
  }
  if (in_entry && !star) ++count;
  return count;
}

ParameterList parse_parameters(std::string_view list);

// Binds a call by the rules of a Python function: positionals first, then keywords by name;
// an optional parameter that the call leaves out is bound to NULL (its default is the
// body's to apply). Throws with a TypeError set, with the runtime's texts for Python
// functions, when the call does not fit.
void bind_parameters(const char* function, const ParameterList& parameters, PyObject* args, PyObject* kwargs,
                     PyObject** bound);

}  // namespace frame
