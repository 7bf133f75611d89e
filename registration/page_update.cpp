// add_code_after_line: reads the lines, inserts after the first matching one, and turns
// every error of the Exception family into one console line.
#include "registration/page_update.hpp"

#include <vector>

#include "registration/names.hpp"
#include "registration/replace_file.hpp"

namespace registration {
namespace {

using frame::Object;

constexpr const char* kNotFound = "Target line '%U' not found in file. Code not added.";
constexpr const char* kErrorOccurred = "An error occurred: %U";

// Printed through the namespace, then the builtins, as a module-level print would be.
void print(const Object& message) { frame::global(names::print)(message); }

// All lines of the text file, read with the default encoding and universal line ends.
// The file is closed also when reading fails; that error is the one reported.
Object read_lines(PyObject* file_path) {
  Object open = frame::builtin(builtin::open);
  Object file = open(file_path, "r");
  Object lines;
  try {
    lines = file.attr("readlines")();
  } catch (const frame::PythonError&) {
    frame::keeping_error([&] { file.attr("close")(); });
    throw;
  }
  file.attr("close")();
  return lines;
}

void insert_after_first_match(PyObject* file_path, PyObject* code_to_add, PyObject* target_line) {
  Object lines = read_lines(file_path);
  std::vector<Object> pieces;
  bool found = false;
  frame::for_each(lines, [&](const Object& line) {
    // The containment test runs on every line, so a target that is no text fails on
    // the first line even when it could never match.
    const bool contains = frame::contains(line, Object::borrow(target_line));
    if (contains && !found) {
      pieces.push_back(frame::truth(line.attr("endswith")("\n")) ? line.attr("rstrip")("\n") : line.ref());
      pieces.push_back(Object::borrow(code_to_add));
      found = true;
    } else {
      pieces.push_back(line.ref());
    }
  });

  if (!found) {
    Object shown = Object::steal(PyObject_Format(target_line, nullptr));
    print(Object::steal(PyUnicode_FromFormat(kNotFound, shown.get())));
    return;
  }
  replace_file_text(file_path, pieces);
}

// Prints the error's text; an error while printing leaves with the first one as its
// context, as a failing except clause would.
void report(Object error) {
  try {
    Object shown = Object::steal(PyObject_Str(error.get()));
    print(Object::steal(PyUnicode_FromFormat(kErrorOccurred, shown.get())));
  } catch (const frame::PythonError&) {
    PyObject* current = PyErr_GetRaisedException();
    if (current != nullptr && current != error.get()) PyException_SetContext(current, error.release());
    PyErr_SetRaisedException(current);
    throw;
  }
}

}  // namespace

Object add_code_after_line(const AddCodeArguments& args) {
  try {
    insert_after_first_match(args.file_path.get(), args.code_to_add.get(), args.target_line.get());
  } catch (...) {
    if (!PyErr_Occurred()) frame::set_error_from_current_exception();
    // An interruption by the user, or an exit, is not the page's problem: it goes on.
    if (!PyErr_ExceptionMatches(PyExc_Exception)) throw;
    report(Object::steal(PyErr_GetRaisedException()));
  }
  return Object::none();
}

}  // namespace registration
