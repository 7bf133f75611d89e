// The owning handle for Python objects, and the operators that let feature code do
// arithmetic, comparisons and calls on Python objects exactly as the runtime would.
#pragma once

#include "frame/error.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace frame {

// A name to look up (in a module's namespace, as an attribute): its string is interned
// once, at first use, and kept for the life of the runtime.
class Name {
 public:
  constexpr explicit Name(const char* text) : text_(text) {}
  PyObject* get() const;
  const char* text() const { return text_; }

 private:
  const char* text_;
  mutable PyObject* object_ = nullptr;
};

class Object {
 public:
  Object() noexcept = default;
  Object(Object&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Object& operator=(Object&& other) noexcept {
    if (this != &other) {
      PyObject* old = std::exchange(p_, std::exchange(other.p_, nullptr));
      Py_XDECREF(old);
    }
    return *this;
  }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  ~Object() { Py_XDECREF(p_); }

  // Takes over a new reference; a NULL result of a failed C-API call throws.
  static Object steal(PyObject* p) {
    if (p == nullptr) throw PythonError();
    return Object(p);
  }
  // Takes a new reference to an object someone else owns.
  static Object borrow(PyObject* p) noexcept {
    Py_XINCREF(p);
    return Object(p);
  }
  static Object none() noexcept { return borrow(Py_None); }

  PyObject* get() const noexcept { return p_; }
  bool is_null() const noexcept { return p_ == nullptr; }
  // A second owning handle to the same object.
  Object ref() const noexcept { return borrow(p_); }
  // Hands the reference over to the caller (the runtime, at a boundary).
  PyObject* release() noexcept { return std::exchange(p_, nullptr); }

  Object attr(const char* name) const { return steal(PyObject_GetAttrString(p_, name)); }
  Object attr(const Name& name) const { return steal(PyObject_GetAttr(p_, name.get())); }
  Object operator[](const Object& key) const { return steal(PyObject_GetItem(p_, key.p_)); }
  Object operator[](Py_ssize_t index) const;

  template <class... Args>
  Object operator()(const Args&... args) const;

 private:
  explicit Object(PyObject* p) noexcept : p_(p) {}
  PyObject* p_ = nullptr;
};

inline Object integer(long long value) { return Object::steal(PyLong_FromLongLong(value)); }
inline Object real(double value) { return Object::steal(PyFloat_FromDouble(value)); }
inline Object text(std::string_view value) {
  return Object::steal(PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size())));
}
inline Object boolean(bool value) { return Object::borrow(value ? Py_True : Py_False); }

inline Object Object::operator[](Py_ssize_t index) const { return (*this)[integer(index)]; }

// An argument of a call: a handle or an object as it is (borrowed for the call), a C++
// number or text made into a Python object for the call.
class Arg {
 public:
  Arg(const Object& o) noexcept : p_(o.get()) {}                        // NOLINT(google-explicit-constructor)
  Arg(PyObject* o) noexcept : p_(o) {}                                  // NOLINT(google-explicit-constructor)
  Arg(int v) : owned_(integer(v)), p_(owned_.get()) {}                  // NOLINT(google-explicit-constructor)
  Arg(long v) : owned_(integer(v)), p_(owned_.get()) {}                 // NOLINT(google-explicit-constructor)
  Arg(long long v) : owned_(integer(v)), p_(owned_.get()) {}            // NOLINT(google-explicit-constructor)
  Arg(double v) : owned_(real(v)), p_(owned_.get()) {}                  // NOLINT(google-explicit-constructor)
  Arg(const char* v) : owned_(text(v)), p_(owned_.get()) {}             // NOLINT(google-explicit-constructor)

  PyObject* get() const noexcept { return p_; }

 private:
  Object owned_;
  PyObject* p_;
};

template <class... Args>
Object Object::operator()(const Args&... args) const {
  const Arg converted[] = {Arg(args)..., Arg(Py_None)};
  PyObject* argv[sizeof...(Args) + 1] = {};
  for (std::size_t i = 0; i < sizeof...(Args); ++i) argv[i] = converted[i].get();
  return steal(PyObject_Vectorcall(p_, argv, sizeof...(Args), nullptr));
}

// Calls `callable` with positional arguments and the keyword arguments given as
// (name, value) pairs, in that order.
Object call_with_keywords(const Object& callable, std::initializer_list<Arg> positional,
                          std::initializer_list<std::pair<const char*, Arg>> keywords);

// ----- iteration and lists, as the runtime's for-loop and list display -----

// `for item in iterable: step(item)`; a step that answers false leaves the loop there,
// as `break` would.
template <class Step>
void for_each(const Object& iterable, Step&& step) {
  const Object iterator = Object::steal(PyObject_GetIter(iterable.get()));
  while (PyObject* next = PyIter_Next(iterator.get())) {
    const Object item = Object::steal(next);
    if constexpr (std::is_same_v<std::invoke_result_t<Step&, const Object&>, bool>) {
      if (!step(item)) return;
    } else {
      step(item);
    }
  }
  if (PyErr_Occurred()) throw PythonError();
}

// `[a, b, ...]`: a new list of the items, in order.
Object list(std::initializer_list<Arg> items);

// A new list of the numbers, in order, as ints.
template <class Numbers>
Object int_list(const Numbers& numbers) {
  Object list = Object::steal(PyList_New(0));
  for (const auto n : numbers) {
    if (PyList_Append(list.get(), integer(n).get()) < 0) throw PythonError();
  }
  return list;
}

// The truth value the runtime gives (`if x:`).
inline bool truth(const Object& value) {
  const int result = PyObject_IsTrue(value.get());
  if (result < 0) throw PythonError();
  return result != 0;
}

// What repr() gives for the value, as UTF-8.
std::string repr(const Object& value);

// Sets an exception of `type` with `message` as it is and throws.
[[noreturn]] inline void raise_text(PyObject* type, std::string_view message) {
  PyErr_SetObject(type, text(message).get());
  throw PythonError();
}

// Membership as the `in` operator tests it.
inline bool contains(const Object& container, const Object& value) {
  const int result = PySequence_Contains(container.get(), value.get());
  if (result < 0) throw PythonError();
  return result != 0;
}

inline Py_ssize_t length(const Object& value) {
  Py_ssize_t n = PyObject_Length(value.get());
  if (n < 0) throw PythonError();
  return n;
}

// ----- arithmetic and comparisons, as the runtime's binary operators -----
namespace detail {
inline Object binary(PyObject* (*op)(PyObject*, PyObject*), PyObject* a, PyObject* b) {
  return Object::steal(op(a, b));
}
inline bool compare(PyObject* a, PyObject* b, int op) {
  Object result = Object::steal(PyObject_RichCompare(a, b, op));
  return truth(result);
}
}  // namespace detail

#define FRAME_BINARY_OPERATOR(sym, fn)                                                                      \
  inline Object operator sym(const Object& a, const Object& b) { return detail::binary(fn, a.get(), b.get()); } \
  inline Object operator sym(long long a, const Object& b) { return detail::binary(fn, integer(a).get(), b.get()); } \
  inline Object operator sym(const Object& a, long long b) { return detail::binary(fn, a.get(), integer(b).get()); }
FRAME_BINARY_OPERATOR(+, PyNumber_Add)
FRAME_BINARY_OPERATOR(-, PyNumber_Subtract)
FRAME_BINARY_OPERATOR(*, PyNumber_Multiply)
FRAME_BINARY_OPERATOR(/, PyNumber_TrueDivide)
#undef FRAME_BINARY_OPERATOR

#define FRAME_COMPARISON(sym, op)                                                                             \
  inline bool operator sym(const Object& a, const Object& b) { return detail::compare(a.get(), b.get(), op); } \
  inline bool operator sym(const Object& a, long long b) { return detail::compare(a.get(), integer(b).get(), op); } \
  inline bool operator sym(long long a, const Object& b) { return detail::compare(integer(a).get(), b.get(), op); }
FRAME_COMPARISON(<, Py_LT)
FRAME_COMPARISON(<=, Py_LE)
FRAME_COMPARISON(>, Py_GT)
FRAME_COMPARISON(>=, Py_GE)
FRAME_COMPARISON(==, Py_EQ)
FRAME_COMPARISON(!=, Py_NE)
#undef FRAME_COMPARISON

inline bool operator==(const Object& a, const char* b) { return detail::compare(a.get(), text(b).get(), Py_EQ); }

// Writes `line` and a line break to sys.stdout, as print() would. A call out: it marks its
// call site as the statement the calling function is at (frame::Steps).
void print_line(std::string_view line, const std::source_location& where = std::source_location::current());

}  // namespace frame
