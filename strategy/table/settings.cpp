// The settings file readers: the file's content as the runtime's JSON reader parses it,
// its "wait" member, and the scan length the live driver makes of it.
#include "strategy/table/settings.hpp"

#include "strategy/names.hpp"

namespace brevant::table {
namespace {

using frame::Object;

// The open file's exit step of a with-statement when its body raised: __exit__ is given
// the exception; the exception stays the one that leaves unless __exit__ swallows it
// (then the with-statement ends normally) or raises one of its own (which then leaves,
// with the first as its context). Returns whether the exception was swallowed.
bool exit_with_error(const Object& exit, const Object& manager) {
  Object error = Object::steal(PyErr_GetRaisedException());
  const Object type = Object::borrow(reinterpret_cast<PyObject*>(Py_TYPE(error.get())));
  PyObject* raised_at = PyException_GetTraceback(error.get());  // new reference, or NULL without an error
  const Object traceback = raised_at != nullptr ? Object::steal(raised_at) : Object::none();
  try {
    if (frame::truth(exit(manager, type, error, traceback))) return true;
  } catch (const frame::PythonError&) {
    // Outside Python code nothing chains the two for us.
    Object exit_error = Object::steal(PyErr_GetRaisedException());
    PyException_SetContext(exit_error.get(), error.release());
    PyErr_SetRaisedException(exit_error.release());
    throw;
  }
  PyErr_SetRaisedException(error.release());
  return false;
}

}  // namespace

Object read_data_from_file(const ReadDataArguments& args) {
  const Object& path = args.file_path;
  const Object size = frame::global(names::os).attr(attr::stat)(path).attr(attr::st_size);
  if (size == 0LL) return Object::none();

  // with open(file_path, "r") as file: return json.load(file)
  const Object manager = frame::builtin(builtin::open)(path, "r");
  const Object manager_type = Object::borrow(reinterpret_cast<PyObject*>(Py_TYPE(manager.get())));
  const Object enter = manager_type.attr(attr::enter);
  const Object exit = manager_type.attr(attr::exit);
  const Object file = enter(manager);
  Object settings;
  try {
    settings = frame::global(names::json).attr(attr::load)(file);
  } catch (const frame::PythonError&) {
    if (exit_with_error(exit, manager)) return Object::none();
    throw;
  }
  exit(manager, Py_None, Py_None, Py_None);
  return settings;
}

Object process_data(const ProcessDataArguments& args) { return args.data.attr(attr::get)("wait"); }

Object scan_length(const Object& settings) {
  const Object process = frame::global(names::process_data);
  const Object wait = process(settings);
  if (wait == Object::borrow(Py_False) || wait == " " || wait == "" || wait == Object::none()) {
    return frame::integer(0);
  }
  return Object::steal(PyNumber_Long(frame::global(names::process_data)(settings).get()));
}

}  // namespace brevant::table
