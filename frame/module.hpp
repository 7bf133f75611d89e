// The module frame: the create and exec steps of multi-phase initialisation, the
// process-wide state of a module (the frame's and the module's own), its namespace and the
// builtins bound at load.
#pragma once

#include "frame/object.hpp"

#include <source_location>
#include <span>
#include <stdexcept>

namespace frame {

class ModuleBuilder;

// The runtime version a module is made for, as the version check compares it: "3.12".
// A test build may claim another through the compiler's command line.
#ifndef BREVANT_COMPILED_VERSION
#define BREVANT_STRINGIFY2(x) #x
#define BREVANT_STRINGIFY(x) BREVANT_STRINGIFY2(x)
#define BREVANT_COMPILED_VERSION BREVANT_STRINGIFY(PY_MAJOR_VERSION) "." BREVANT_STRINGIFY(PY_MINOR_VERSION)
#endif

struct ModuleDefinition {
  const char* name;                       // the module's import name, e.g. "Brevant"
  const char* compiled_version;           // BREVANT_COMPILED_VERSION of the module's entry unit
  std::span<const char* const> builtins;  // builtins bound once at load, in this order
  void (*statements)(ModuleBuilder&);     // the module-level statements
};

// The value PyInit_<name> returns. One module definition per extension module.
PyObject* init_module(const ModuleDefinition& definition);

// Runs the module-level statements; each call marks its statement (frame::at) for the
// "init <module>" traceback entry of a failure.
class ModuleBuilder {
 public:
  explicit ModuleBuilder(PyObject* dict) : dict_(dict) {}

  // Marks the start of a statement made of other code.
  void at(const std::source_location& where = std::source_location::current()) { frame::at(where); }
  // `import name`: absolute, with the namespace as the importing globals.
  void import_module(const char* name, const std::source_location& where = std::source_location::current());
  // `from module import name`.
  void from_import(const char* module, const char* name,
                   const std::source_location& where = std::source_location::current());
  // Makes the built-in function object for `def` (its __module__ the module's name) and
  // enters it under its name.
  void define(PyMethodDef& def, const std::source_location& where = std::source_location::current());
  void set(const char* name, Object value, const std::source_location& where = std::source_location::current());

  PyObject* dict() const { return dict_; }

 private:
  PyObject* dict_;
};

// The namespace of the loaded module (borrowed).
PyObject* module_dict();
// A module-level name as a function sees it at this moment: the namespace, then the
// builtins module; NameError when neither has it. A call out: it marks its call site as the
// statement the calling function is at (frame::Steps), as the host's operations do, so that
// a failure of what it finds (or of the look-up) is reported at that line.
Object global(const Name& name, const std::source_location& where = std::source_location::current());
// Whether the namespace holds exactly `value` under `name` (no fallback, no error).
bool global_is(const Name& name, PyObject* value);
// A builtin bound at load, by its position in the definition's list (borrowed).
PyObject* bound_builtin(std::size_t index);
// The same, for a call of it from a function body: a call out, it marks its call site.
Object builtin(std::size_t index, const std::source_location& where = std::source_location::current());
// The module's name, as the `__module__` of its functions and in traceback entries.
const char* module_name();

namespace detail {
struct OwnState {
  void* value = nullptr;
  const void* type = nullptr;  // which State type it is
};
OwnState& own_state();
template <class State>
inline constexpr char kStateTag = 0;
}  // namespace detail

// What a module keeps between calls beyond the frame's own (the objects it captured or made
// at load): one value of one State type per module, made at its first use and kept in the
// module's one process-wide state, never freed (see ModuleState in module.cpp for why that
// is right for this host). A module keeps nothing anywhere else: no function-local static
// holds a Python object.
template <class State>
State& module_state() {
  detail::OwnState& own = detail::own_state();
  if (own.value == nullptr) {
    own.value = new State();
    own.type = &detail::kStateTag<State>;
  } else if (own.type != &detail::kStateTag<State>) {
    throw std::logic_error("a module keeps one State type");
  }
  return *static_cast<State*>(own.value);
}

}  // namespace frame
