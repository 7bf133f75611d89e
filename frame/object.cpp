// Calls with keyword arguments, repr texts, lists and console lines, kept out of the header.
#include "frame/object.hpp"

#include <vector>

namespace frame {

PyObject* Name::get() const {
  if (object_ == nullptr) {
    object_ = PyUnicode_InternFromString(text_);
    if (object_ == nullptr) throw PythonError();
  }
  return object_;
}

Object call_with_keywords(const Object& callable, std::initializer_list<Arg> positional,
                          std::initializer_list<std::pair<const char*, Arg>> keywords) {
  std::vector<PyObject*> argv;
  argv.reserve(positional.size() + keywords.size());
  for (const Arg& a : positional) argv.push_back(a.get());
  Object names = Object::steal(PyTuple_New(static_cast<Py_ssize_t>(keywords.size())));
  Py_ssize_t i = 0;
  for (const auto& [name, value] : keywords) {
    PyTuple_SET_ITEM(names.get(), i++, text(name).release());
    argv.push_back(value.get());
  }
  return Object::steal(PyObject_Vectorcall(callable.get(), argv.data(), positional.size(), names.get()));
}

std::string repr(const Object& value) {
  const Object shown = Object::steal(PyObject_Repr(value.get()));
  Py_ssize_t size = 0;
  if (const char* utf8 = PyUnicode_AsUTF8AndSize(shown.get(), &size)) return std::string(utf8, static_cast<std::size_t>(size));
  // A repr that UTF-8 cannot carry (a lone surrogate): the same text with escapes, as ascii() writes it.
  PyErr_Clear();
  const Object escaped = Object::steal(PyObject_ASCII(value.get()));
  return PyUnicode_AsUTF8(escaped.get());
}

Object list(std::initializer_list<Arg> items) {
  Object list = Object::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  Py_ssize_t i = 0;
  for (const Arg& item : items) PyList_SET_ITEM(list.get(), i++, Py_NewRef(item.get()));
  return list;
}

void print_line(std::string_view line, const std::source_location& where) {
  Steps::mark(where);
  PyObject* out = PySys_GetObject("stdout");  // borrowed
  // As print() does: a host without a console (sys.stdout None) hears nothing, and only a
  // missing sys.stdout is an error.
  if (out == Py_None) return;
  if (out == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, "lost sys.stdout");
    throw PythonError();
  }
  Object keep = Object::borrow(out);
  Object write = keep.attr("write");
  write(text(line));
  write(text("\n"));
}

}  // namespace frame
