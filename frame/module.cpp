// Loading of an extension module: one owner interpreter per process, one module object
// whose module-level statements run once, and the namespace the functions work in.
#include "frame/module.hpp"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/function.hpp"
#include "frame/traceback.hpp"
#include "frame/version_text.hpp"

namespace frame {
namespace {

constexpr const char* kInterpreterChange =
    "Interpreter change detected - this module can only be loaded into one interpreter per process.";

// The state of the module, the frame's and the module's own (module_state), all of it
// here and process-wide. That is right for this host: it runs one interpreter per process,
// create() refuses any other interpreter (kInterpreterChange) and exec() a second module
// object, so there is exactly one module per process, and a per-module state
// (PyModule_GetState) would hold the same one value with a module's lifetime to manage
// besides. Never destroyed: it holds references that must not be released after the
// runtime has gone, and the process's end takes the memory back.
struct ModuleState {
  const ModuleDefinition* definition = nullptr;
  PyModuleDef def{};
  PyModuleDef_Slot slots[3]{};
  PyMethodDef no_methods[1]{{nullptr, nullptr, 0, nullptr}};
  std::string init_entry;           // "init <name>"
  std::string already_imported;     // the re-initialisation message
  int64_t owner_interpreter = -1;
  PyObject* module = nullptr;       // strong reference while held
  PyObject* name_object = nullptr;  // the module's name, immortal once interned
  PyObject* builtins_module = nullptr;
  std::vector<PyObject*> builtins;  // strong references
  detail::OwnState own;             // the module's own state (module_state)
};

ModuleState& state() {
  static ModuleState* s = new ModuleState;
  return *s;
}

// Copies one attribute of the import spec into the namespace; a missing attribute
// leaves the entry out, any other error fails.
void copy_spec_attribute(PyObject* spec, PyObject* dict, const char* from, const char* to, bool allow_none) {
  PyObject* value = PyObject_GetAttrString(spec, from);
  if (value == nullptr) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PythonError();
    PyErr_Clear();
    return;
  }
  Object owned = Object::steal(value);
  if (allow_none || value != Py_None) check_status(PyDict_SetItemString(dict, to, value));
}

PyObject* create(PyObject* spec, PyModuleDef*) {
  ModuleState& s = state();
  const int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (id == -1) return nullptr;
  if (s.owner_interpreter == -1) {
    s.owner_interpreter = id;
  } else if (s.owner_interpreter != id) {
    PyErr_SetString(PyExc_ImportError, kInterpreterChange);
    return nullptr;
  }
  if (s.module != nullptr) return Py_NewRef(s.module);
  try {
    Object name = Object::steal(PyObject_GetAttrString(spec, "name"));
    Object module = Object::steal(PyModule_NewObject(name.get()));
    PyObject* dict = PyModule_GetDict(module.get());
    copy_spec_attribute(spec, dict, "loader", "__loader__", true);
    copy_spec_attribute(spec, dict, "origin", "__file__", true);
    copy_spec_attribute(spec, dict, "parent", "__package__", true);
    copy_spec_attribute(spec, dict, "submodule_search_locations", "__path__", false);
    return module.release();
  } catch (const PythonError&) {
    return nullptr;
  }
}

// Issues the version warning when the runtime is not the one the module is made for.
// Returns false when the warning machinery turned it into an exception.
bool check_runtime_version(const ModuleDefinition& d) {
  const char* runtime = Py_GetVersion();
  if (version_matches(d.compiled_version, runtime)) return true;
  const std::string short_runtime = short_version(runtime);
  return PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                          "compiletime version %s of module '%.100s' does not match runtime version %s",
                          d.compiled_version, d.name, short_runtime.c_str()) == 0;
}

void bind_builtins(ModuleState& s) {
  for (PyObject* b : s.builtins) Py_DECREF(b);
  s.builtins.clear();
  for (const char* name : s.definition->builtins) {
    PyObject* value = PyObject_GetAttrString(s.builtins_module, name);
    if (value == nullptr) {
      if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PythonError();
      PyErr_Clear();
      raise(PyExc_NameError, "name '%s' is not defined", name);
    }
    s.builtins.push_back(value);
  }
}

int exec(PyObject* module) {
  ModuleState& s = state();
  if (s.module != nullptr) {
    if (s.module == module) return 0;
    PyErr_SetString(PyExc_RuntimeError, s.already_imported.c_str());
    return -1;
  }
  const ModuleDefinition& d = *s.definition;
  if (!check_runtime_version(d)) return -1;

  s.module = Py_NewRef(module);
  PyObject* dict = PyModule_GetDict(module);
  ModuleBuilder builder(dict);
  Steps steps;
  bool entered_in_modules = false;
  try {
    builder.at();
    s.builtins_module = PyImport_AddModule("builtins");  // borrowed, lives as long as the runtime
    if (s.builtins_module == nullptr) throw PythonError();
    check_status(PyDict_SetItemString(dict, "__builtins__", s.builtins_module));
    if (s.name_object == nullptr) {
      s.name_object = PyUnicode_InternFromString(d.name);
      if (s.name_object == nullptr) throw PythonError();
    }

    PyObject* modules = PyImport_GetModuleDict();
    PyObject* present = PyDict_GetItemWithError(modules, s.name_object);
    if (present == nullptr) {
      if (PyErr_Occurred()) throw PythonError();
      check_status(PyDict_SetItem(modules, s.name_object, module));
      entered_in_modules = true;
    }

    bind_builtins(s);
    d.statements(builder);
    return 0;
  } catch (...) {
    if (!PyErr_Occurred()) set_error_from_current_exception();
    add_traceback(s.init_entry.c_str(), steps.step().file_name(), static_cast<int>(steps.step().line()), dict);
    // A module that failed to load must not stay reachable under the name it entered
    // itself as; the import machinery drops only the spec's own name.
    if (entered_in_modules) {
      keeping_error([&] {
        PyObject* modules = PyImport_GetModuleDict();
        if (PyDict_GetItemWithError(modules, s.name_object) == module) PyDict_DelItem(modules, s.name_object);
      });
    }
    Py_CLEAR(s.module);
    return -1;
  }
}

}  // namespace

PyObject* init_module(const ModuleDefinition& definition) {
  ModuleState& s = state();
  if (s.definition == nullptr) {
    s.definition = &definition;
    s.init_entry = std::string("init ") + definition.name;
    s.already_imported = std::string("Module '") + definition.name +
                         "' has already been imported. Re-initialisation is not supported.";
    s.slots[0] = {Py_mod_create, reinterpret_cast<void*>(&create)};
    s.slots[1] = {Py_mod_exec, reinterpret_cast<void*>(&exec)};
    s.slots[2] = {0, nullptr};
    s.def = {PyModuleDef_HEAD_INIT, definition.name, nullptr, 0, s.no_methods, s.slots, nullptr, nullptr, nullptr};
  }
  return PyModuleDef_Init(&s.def);
}

// ----- ModuleBuilder -----

void ModuleBuilder::import_module(const char* name, const std::source_location& where) {
  at(where);
  Object module_name = text(name);
  Object module = Object::steal(PyImport_ImportModuleLevelObject(module_name.get(), dict_, nullptr, nullptr, 0));
  check_status(PyDict_SetItem(dict_, module_name.get(), module.get()));
}

void ModuleBuilder::from_import(const char* module, const char* name, const std::source_location& where) {
  at(where);
  Object module_name = text(module);
  Object attribute = text(name);
  Object fromlist = Object::steal(PyTuple_Pack(1, attribute.get()));
  Object package =
      Object::steal(PyImport_ImportModuleLevelObject(module_name.get(), dict_, nullptr, fromlist.get(), 0));
  PyObject* value = PyObject_GetAttr(package.get(), attribute.get());
  if (value == nullptr) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PythonError();
    PyErr_Clear();
    raise(PyExc_ImportError, "cannot import name %S", attribute.get());
  }
  Object owned = Object::steal(value);
  check_status(PyDict_SetItem(dict_, attribute.get(), value));
}

void ModuleBuilder::define(PyMethodDef& def, const std::source_location& where) {
  at(where);
  Object function = Object::steal(PyCFunction_NewEx(&def, nullptr, state().name_object));
  check_status(PyDict_SetItemString(dict_, def.ml_name, function.get()));
}

void ModuleBuilder::set(const char* name, Object value, const std::source_location& where) {
  at(where);
  check_status(PyDict_SetItemString(dict_, name, value.get()));
}

// ----- the namespace as the functions see it -----

PyObject* module_dict() {
  ModuleState& s = state();
  if (s.module == nullptr) raise(PyExc_RuntimeError, "module '%s' is not loaded", s.definition->name);
  return PyModule_GetDict(s.module);
}

Object global(const Name& name, const std::source_location& where) {
  Steps::mark(where);
  PyObject* key = name.get();
  PyObject* value = PyDict_GetItemWithError(module_dict(), key);
  if (value != nullptr) return Object::borrow(value);
  if (PyErr_Occurred()) throw PythonError();
  ModuleState& s = state();
  if (s.builtins_module != nullptr) {
    value = PyObject_GetAttr(s.builtins_module, key);
    if (value != nullptr) return Object::steal(value);
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PythonError();
    PyErr_Clear();
  }
  raise(PyExc_NameError, "name '%U' is not defined", key);
}

bool global_is(const Name& name, PyObject* value) {
  ModuleState& s = state();
  if (s.module == nullptr) return false;
  PyObject* found = PyDict_GetItemWithError(PyModule_GetDict(s.module), name.get());
  if (found == nullptr) PyErr_Clear();
  return found == value;
}

PyObject* bound_builtin(std::size_t index) { return state().builtins.at(index); }

Object builtin(std::size_t index, const std::source_location& where) {
  Steps::mark(where);
  return Object::borrow(bound_builtin(index));
}

detail::OwnState& detail::own_state() { return state().own; }

const char* module_name() { return state().definition->name; }

// ----- the boundary of public functions -----

void add_function_traceback(const char* name, const PythonError& error, const std::source_location& definition) {
  const std::string entry = std::string(module_name()) + "." + name;
  const bool located = error.line > 0 && error.file != nullptr;
  PyObject* dict = state().module != nullptr ? PyModule_GetDict(state().module) : nullptr;
  add_traceback(entry.c_str(), located ? error.file : definition.file_name(),
                located ? error.line : static_cast<int>(definition.line()), dict);
}

void set_error_from_current_exception() noexcept {
  try {
    throw;
  } catch (const PythonError&) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error return without exception set");
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_SystemError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_SystemError, "unknown C++ exception");
  }
}

}  // namespace frame
