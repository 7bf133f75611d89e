// Argument binding of the public functions. Two forms: the runtime's own texts for functions
// whose parameters are all required, by position or by name; and the rules of a function
// written in Python for documented functions, whose parameters may have defaults or be
// keyword-only.
#pragma once

#include "frame/error.hpp"

#include <span>
#include <string>

namespace frame {

// Binds `args` (a tuple) and `kwargs` (a dict or NULL) of a call of `function` to its
// parameters, writing one borrowed reference per parameter into `bound`. Throws with a
// TypeError set when the call does not fit.
void bind_arguments(const char* function, std::span<const char* const> parameters, PyObject* args,
                    PyObject* kwargs, PyObject** bound);

// A parameter of a documented function, as its text signature shows it: a name, the text of
// its default (NULL: none, the call must give it), and whether it comes after the "*", so that
// a call gives it only by name.
struct Parameter {
  const char* name;
  const char* default_text;
  bool keyword_only;
};

// Whether a parameter list is one a Python function may have: no parameter without a default
// after one with a default before the "*", and none that may be given by position after the
// "*". Checked at compile time for every documented function.
constexpr bool well_ordered(std::span<const Parameter> parameters) {
  bool defaulted = false, keywords = false;
  for (const Parameter& p : parameters) {
    if (keywords && !p.keyword_only) return false;
    keywords = p.keyword_only;
    if (!keywords && defaulted && p.default_text == nullptr) return false;
    defaulted = defaulted || p.default_text != nullptr;
  }
  return true;
}

// The parameter list of a text signature: "base_unit, goal, *, memory_limit=DEFAULT_MEMORY_LIMIT".
std::string text_signature(std::span<const Parameter> parameters);

// Binds a call by the rules of a Python function: positionals first, then keywords by name;
// a parameter with a default that the call leaves out is bound to NULL (its default is the
// body's to apply). Throws with a TypeError set, with the runtime's texts for Python
// functions, when the call does not fit.
void bind_parameters(const char* function, std::span<const Parameter> parameters, PyObject* args, PyObject* kwargs,
                     PyObject** bound);

}  // namespace frame
