// The rewrite through a temporary file: create it exclusively in the file's own folder,
// write, flush and sync it, give it the file's permission bits, and rename it over.
#include "registration/replace_file.hpp"

#include <random>

#include "registration/names.hpp"

namespace registration {
namespace {

using frame::Object;

constexpr int kNameAttempts = 100;

// The standard os module itself, not the namespace's entry: the rewrite is ours and
// should not change when someone rebinds the module's names.
Object os_module() { return Object::steal(PyImport_ImportModule("os")); }

// Creates a new file next to `page` that no one else can have opened; returns its
// descriptor and its path.
std::pair<Object, Object> create_temporary(const Object& os, const Object& page) {
  Object path = os.attr("path");
  Object folder = path.attr("dirname")(page);
  Object name = path.attr("basename")(page);
  long flags = PyLong_AsLong(os.attr("O_WRONLY").get()) | PyLong_AsLong(os.attr("O_CREAT").get()) |
               PyLong_AsLong(os.attr("O_EXCL").get());
  // Without it, the C runtime of Windows would translate line ends a second time.
  if (PyObject_HasAttrString(os.get(), "O_BINARY")) flags |= PyLong_AsLong(os.attr("O_BINARY").get());
  if (PyErr_Occurred()) throw frame::PythonError();

  std::random_device entropy;
  for (int attempt = 1;; ++attempt) {
    Object leaf = Object::steal(PyUnicode_FromFormat(".%U.%08x.tmp", name.get(), static_cast<unsigned>(entropy())));
    Object temporary = path.attr("join")(folder, leaf);
    PyObject* fd = PyObject_CallMethod(os.get(), "open", "Oli", temporary.get(), flags, 0600);
    if (fd != nullptr) return {Object::steal(fd), std::move(temporary)};
    if (attempt == kNameAttempts || !PyErr_ExceptionMatches(PyExc_FileExistsError)) throw frame::PythonError();
    PyErr_Clear();
  }
}

// Undoes a failed rewrite, keeping the error that is set (or none, for a C++ exception).
void discard(const Object& os, const Object& file, const Object& fd, const Object& temporary) {
  frame::keeping_error([&] {
    if (file.is_null()) {
      os.attr("close")(fd);
    } else {
      file.attr("close")();
    }
  });
  frame::keeping_error([&] { os.attr("unlink")(temporary); });
}

}  // namespace

void replace_file_text(PyObject* file_path, std::span<const Object> pieces) {
  Object os = os_module();
  // A link keeps pointing at the page: its target is what gets replaced.
  Object page = os.attr("fsdecode")(os.attr("path").attr("realpath")(file_path));
  Object status = os.attr("stat")(page);
  const long permission_bits = PyLong_AsLong(status.attr("st_mode").get()) & 07777;
  if (permission_bits == -1 && PyErr_Occurred()) throw frame::PythonError();
  // A page that may not be written must stay so, as it would under a rewrite in place:
  // opening it for writing (without emptying it) gives the same refusal.
  os.attr("close")(os.attr("open")(page, os.attr("O_WRONLY")));

  auto [fd, temporary] = create_temporary(os, page);
  Object file;
  try {
    Object open = frame::builtin(builtin::open);
    file = open(fd, "w");
    Object write = file.attr("write");
    for (const Object& piece : pieces) write(piece);
    file.attr("flush")();
    os.attr("fsync")(fd);
    file.attr("close")();
    os.attr("chmod")(temporary, permission_bits);
    os.attr("replace")(temporary, page);
  } catch (...) {
    discard(os, file, fd, temporary);
    throw;
  }
}

}  // namespace registration
