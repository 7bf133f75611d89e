// The module frame: the create and exec steps of multi-phase initialisation, the
// process-wide state of a module, its namespace and the builtins bound at load.
#pragma once

#include "frame/object.hpp"

#include <source_location>
#include <span>

namespace frame {

// A name looked up in the module namespace; its string is made once and kept.
class Name {
 public:
  constexpr explicit Name(const char* text) : text_(text) {}
  PyObject* get();
  const char* text() const { return text_; }

 private:
  const char* text_;
  PyObject* object_ = nullptr;
};

class ModuleBuilder;

struct ModuleDefinition {
  const char* name;                       // the module's import name, e.g. "Brevant"
  const char* compiled_version;           // "3.12": the runtime version the module is made for
  std::span<const char* const> builtins;  // builtins bound once at load, in this order
  void (*statements)(ModuleBuilder&);     // the module-level statements
};

// The value PyInit_<name> returns. One module definition per extension module.
PyObject* init_module(const ModuleDefinition& definition);

// Runs the module-level statements; each call records the statement's line for the
// "init <module>" traceback entry of a failure.
class ModuleBuilder {
 public:
  ModuleBuilder(PyObject* module, PyObject* dict) : module_(module), dict_(dict) {}

  // Marks the start of a statement made of other code.
  void at(const std::source_location& where = std::source_location::current());
  // `import name`: absolute, with the namespace as the importing globals.
  void import_module(const char* name, const std::source_location& where = std::source_location::current());
  // `from module import name`.
  void from_import(const char* module, const char* name,
                   const std::source_location& where = std::source_location::current());
  // Makes the built-in function object for `def` (its __module__ the module's name) and
  // enters it under its name.
  void define(PyMethodDef& def, const std::source_location& where = std::source_location::current());
  void set(const char* name, Object value, const std::source_location& where = std::source_location::current());

  PyObject* module() const { return module_; }
  PyObject* dict() const { return dict_; }
  int line() const { return line_; }
  const char* file() const { return file_; }

 private:
  void mark(const std::source_location& where);
  PyObject* module_;
  PyObject* dict_;
  int line_ = 0;
  const char* file_ = nullptr;
};

// The namespace of the loaded module (borrowed).
PyObject* module_dict();
// A module-level name as a function sees it at this moment: the namespace, then the
// builtins module; NameError when neither has it.
Object global(Name& name);
// Whether the namespace holds exactly `value` under `name` (no fallback, no error).
bool global_is(Name& name, PyObject* value);
// A builtin bound at load, by its position in the definition's list (borrowed).
PyObject* bound_builtin(std::size_t index);
// The module's name, as the `__module__` of its functions and in traceback entries.
const char* module_name();

}  // namespace frame
