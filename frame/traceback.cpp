// Traceback entries: a code object whose only instruction maps to the wanted line, a
// frame made from it, and PyTraceBack_Here.
#include "frame/traceback.hpp"

#include <cstring>

#include "frame/object.hpp"

#include <frameobject.h>  // PyFrame_New

namespace frame {

const char* source_path(const char* file) {
  if (file == nullptr) return "<unknown>";
#ifdef BREVANT_SOURCE_ROOT
  const std::size_t n = std::strlen(BREVANT_SOURCE_ROOT);
  if (std::strncmp(file, BREVANT_SOURCE_ROOT, n) == 0) return file + n;
#endif
  return file;
}

void add_traceback(const char* name, const char* file, int line, PyObject* globals) {
  // Building the entry can run Python code (allocation may trigger the garbage
  // collector), so the exception is taken out meanwhile and put back afterwards.
  PyObject* exception = PyErr_GetRaisedException();
  PyCodeObject* code = PyCode_NewEmpty(source_path(file), name, line);
  PyObject* own_globals = nullptr;
  if (globals == nullptr) globals = own_globals = PyDict_New();
  PyFrameObject* frame = nullptr;
  if (code != nullptr && globals != nullptr) {
    frame = PyFrame_New(PyThreadState_Get(), code, globals, nullptr);
  }
  PyErr_Clear();
  PyErr_SetRaisedException(exception);
  if (frame != nullptr) {
    PyTraceBack_Here(frame);
  }
  Py_XDECREF(frame);
  Py_XDECREF(code);
  Py_XDECREF(own_globals);
}

}  // namespace frame
