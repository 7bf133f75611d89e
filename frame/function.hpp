// Public functions: the C entry points the runtime calls, built from a plain C++ body,
// with the one boundary where C++ exceptions turn back into a set Python error and the
// function's traceback entry is added.
#pragma once

#include "frame/binding.hpp"
#include "frame/object.hpp"

#include <array>
#include <source_location>
#include <string>
#include <utility>

namespace frame {

// A public function's name and where it is defined, which is the line of its traceback
// entry unless the failure knows better. Its parameters are those of its bound arguments.
struct Signature {
  const char* name;
  std::source_location definition;
};

#define FRAME_SIGNATURE(name) ::frame::Signature{name, ::std::source_location::current()}

// A function's arguments as a struct of named members, as Argument Clinic hands them to a
// function's _impl: FRAME_ARGUMENTS(Struct, first, second, ...) declares `Struct` with one
// frame::Object per parameter, in order (each a new reference to the argument as given), and
// `Struct::kParameters`, the parameters' names, by which the boundary binds a call. A body
// takes the struct and never indexes the arguments.
#define FRAME_ARGUMENTS(Struct, ...)                                                              \
  struct Struct {                                                                                 \
    FRAME_PP_EACH(FRAME_PP_MEMBER, __VA_ARGS__)                                                   \
    static constexpr ::std::array<const char*, FRAME_PP_COUNT(__VA_ARGS__)> kParameters{         \
        FRAME_PP_EACH(FRAME_PP_NAME, __VA_ARGS__)};                                               \
  }

// The preprocessor's part of FRAME_ARGUMENTS: up to twelve parameters.
#define FRAME_PP_MEMBER(name) ::frame::Object name;
#define FRAME_PP_NAME(name) #name,
#define FRAME_PP_CAT(a, b) FRAME_PP_CAT_(a, b)
#define FRAME_PP_CAT_(a, b) a##b
#define FRAME_PP_COUNT(...) FRAME_PP_COUNT_(__VA_ARGS__, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define FRAME_PP_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, n, ...) n
#define FRAME_PP_EACH(m, ...) FRAME_PP_CAT(FRAME_PP_EACH_, FRAME_PP_COUNT(__VA_ARGS__))(m, __VA_ARGS__)
#define FRAME_PP_EACH_1(m, a) m(a)
#define FRAME_PP_EACH_2(m, a, ...) m(a) FRAME_PP_EACH_1(m, __VA_ARGS__)
#define FRAME_PP_EACH_3(m, a, ...) m(a) FRAME_PP_EACH_2(m, __VA_ARGS__)
#define FRAME_PP_EACH_4(m, a, ...) m(a) FRAME_PP_EACH_3(m, __VA_ARGS__)
#define FRAME_PP_EACH_5(m, a, ...) m(a) FRAME_PP_EACH_4(m, __VA_ARGS__)
#define FRAME_PP_EACH_6(m, a, ...) m(a) FRAME_PP_EACH_5(m, __VA_ARGS__)
#define FRAME_PP_EACH_7(m, a, ...) m(a) FRAME_PP_EACH_6(m, __VA_ARGS__)
#define FRAME_PP_EACH_8(m, a, ...) m(a) FRAME_PP_EACH_7(m, __VA_ARGS__)
#define FRAME_PP_EACH_9(m, a, ...) m(a) FRAME_PP_EACH_8(m, __VA_ARGS__)
#define FRAME_PP_EACH_10(m, a, ...) m(a) FRAME_PP_EACH_9(m, __VA_ARGS__)
#define FRAME_PP_EACH_11(m, a, ...) m(a) FRAME_PP_EACH_10(m, __VA_ARGS__)
#define FRAME_PP_EACH_12(m, a, ...) m(a) FRAME_PP_EACH_11(m, __VA_ARGS__)

// The arguments of a documented function (see Declaration below), as FRAME_ARGUMENTS declares
// them, with each parameter written as its text signature shows it:
//   FRAME_DOCUMENTED_ARGUMENTS(SolveArguments, required(base_unit), optional(runs, 1_000_000),
//                              keyword_only(memory_limit, DEFAULT_MEMORY_LIMIT))
// is "base_unit, runs=1_000_000, *, memory_limit=DEFAULT_MEMORY_LIMIT": `required(name)` has no
// default, `optional(name, default)` has one, `keyword_only(name, default)` comes after the "*"
// with one. A parameter without a default is a frame::Object; one with a default is a
// frame::Optional, empty when the call leaves it out. `Struct::kParameters` is the parameter
// list, by which the boundary binds a call and from which it writes the text signature, so
// the names are written once, here.
#define FRAME_DOCUMENTED_ARGUMENTS(Struct, ...)                                                   \
  struct Struct {                                                                                 \
    FRAME_PP_EACH(FRAME_PP_DOCUMENTED_MEMBER, __VA_ARGS__)                                        \
    static constexpr ::std::array<::frame::Parameter, FRAME_PP_COUNT(__VA_ARGS__)> kParameters{   \
        FRAME_PP_EACH(FRAME_PP_DOCUMENTED_PARAMETER, __VA_ARGS__)};                               \
  }

// `required(name)` becomes FRAME_PP_MEMBER_required(name), and so on: the entry's first word
// names the macro that reads it.
#define FRAME_PP_DOCUMENTED_MEMBER(entry) FRAME_PP_CAT(FRAME_PP_MEMBER_, entry)
#define FRAME_PP_DOCUMENTED_PARAMETER(entry) FRAME_PP_CAT(FRAME_PP_PARAMETER_, entry)
#define FRAME_PP_MEMBER_required(name) ::frame::Object name;
#define FRAME_PP_MEMBER_optional(name, default_text) ::frame::Optional name;
#define FRAME_PP_MEMBER_keyword_only(name, default_text) ::frame::Optional name;
#define FRAME_PP_PARAMETER_required(name) ::frame::Parameter{#name, nullptr, false},
#define FRAME_PP_PARAMETER_optional(name, default_text) ::frame::Parameter{#name, #default_text, false},
#define FRAME_PP_PARAMETER_keyword_only(name, default_text) ::frame::Parameter{#name, #default_text, true},

// The argument of a parameter with a default, which a call may leave out: empty then, and the
// body takes the default its text signature shows. An argument a function requires (a
// frame::Object) converts to one that is given, for helpers that serve both.
class Optional {
 public:
  Optional() noexcept = default;
  Optional(const Object& given) noexcept : value_(given.ref()) {}  // NOLINT(google-explicit-constructor)
  // A new reference to the argument; empty for NULL, an argument left out.
  static Optional borrow(PyObject* value) noexcept { return Optional(Object::borrow(value)); }

  bool given() const noexcept { return !value_.is_null(); }
  // The argument as given; NULL when left out, so ask given() first.
  PyObject* get() const noexcept { return value_.get(); }
  // The argument, or None when left out: for the parameters whose default is None.
  PyObject* or_none() const noexcept { return given() ? value_.get() : Py_None; }

 private:
  explicit Optional(Object&& value) noexcept : value_(std::move(value)) {}
  Object value_;
};

namespace detail {
// The struct a body takes: Object (*)(const Bound&) or Object (*)(Bound).
template <class Body>
struct BoundOf;
template <class Bound>
struct BoundOf<Object (*)(const Bound&)> {
  using type = Bound;
};
template <class Bound>
struct BoundOf<Object (*)(Bound)> {
  using type = Bound;
};

// A bound argument (NULL: left out), borrowed, as the member of either type it initialises.
struct Borrowed {
  PyObject* value;
  operator Object() const noexcept { return Object::borrow(value); }  // NOLINT(google-explicit-constructor)
  operator Optional() const noexcept { return Optional::borrow(value); }  // NOLINT(google-explicit-constructor)
};

// The struct of the bound arguments, its members in parameter order.
template <class Bound, std::size_t... I>
Bound bound_struct(PyObject* const* values, std::index_sequence<I...>) {
  return Bound{Borrowed{values[I]}...};
}
}  // namespace detail

// Adds the traceback entry of the public function `name` to the exception that is set.
void add_function_traceback(const char* name, const PythonError& error, const std::source_location& definition);
// Turns a C++ exception other than PythonError (bad_alloc, a logic error) into a Python error.
void set_error_from_current_exception() noexcept;

// The one boundary of every public function: the body runs with its statements marked (see
// Steps; the calls out it makes mark their call sites), and a failure becomes a NULL return
// with the function's traceback entry at the line it failed.
template <class Body>
PyObject* boundary(const char* name, const std::source_location& definition, Body&& body) noexcept {
  try {
    return located(body).release();
  } catch (const PythonError& error) {
    add_function_traceback(name, error, definition);
  } catch (...) {
    set_error_from_current_exception();
    add_function_traceback(name, PythonError(), definition);
  }
  return nullptr;
}

// The entry of a function taking its parameters by position or by name: the call bound by
// the names of the body's struct.
template <const Signature& Sig, auto Body>
PyObject* keywords_entry(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  using Bound = typename detail::BoundOf<decltype(Body)>::type;
  return boundary(Sig.name, Sig.definition, [&] {
    constexpr std::size_t n = Bound::kParameters.size();
    PyObject* values[n];
    bind_arguments(Sig.name, Bound::kParameters, args, kwargs, values);
    return Body(detail::bound_struct<Bound>(values, std::make_index_sequence<n>()));
  });
}

// The entry of a function of exactly one positional argument; the runtime itself rejects
// every other call shape.
template <const Signature& Sig, auto Body>
PyObject* single_entry(PyObject*, PyObject* arg) noexcept {
  using Bound = typename detail::BoundOf<decltype(Body)>::type;
  static_assert(Bound::kParameters.size() == 1);
  return boundary(Sig.name, Sig.definition, [&] { return Body(Bound{Object::borrow(arg)}); });
}

// A documented public function: its name, its docstring and where it is defined. Its
// parameters are those of its body's struct (FRAME_DOCUMENTED_ARGUMENTS), which the docstring
// opens with as its text signature; `inspect.signature` reads them back from there.
struct Declaration {
  const char* name;
  const char* doc;
  std::source_location definition;
};

#define FRAME_DECLARATION(name, doc) ::frame::Declaration{name, doc, ::std::source_location::current()}

// The entry of a documented function: the call bound by the rules of a Python function with
// the parameters of the body's struct. An argument the call leaves out is an empty
// frame::Optional.
template <const Declaration& Decl, auto Body>
PyObject* documented_entry(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  using Bound = typename detail::BoundOf<decltype(Body)>::type;
  static_assert(well_ordered(Bound::kParameters), "a parameter list a Python function could not have");
  return boundary(Decl.name, Decl.definition, [&] {
    constexpr std::size_t n = Bound::kParameters.size();
    PyObject* values[n];
    bind_parameters(Decl.name, Bound::kParameters, args, kwargs, values);
    return Body(detail::bound_struct<Bound>(values, std::make_index_sequence<n>()));
  });
}

template <const Declaration& Decl, auto Body>
inline PyMethodDef documented_method() {
  using Bound = typename detail::BoundOf<decltype(Body)>::type;
  // "name(parameters)\n--\n\n" opens the docstring: the runtime's text signature.
  static const std::string doc =
      std::string(Decl.name) + "(" + text_signature(Bound::kParameters) + ")\n--\n\n" + Decl.doc;
  return {Decl.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&documented_entry<Decl, Body>)),
          METH_VARARGS | METH_KEYWORDS, doc.c_str()};
}

template <const Signature& Sig, auto Body>
inline PyMethodDef keywords_method() {
  return {Sig.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&keywords_entry<Sig, Body>)),
          METH_VARARGS | METH_KEYWORDS, nullptr};
}

template <const Signature& Sig, auto Body>
inline PyMethodDef single_method() {
  return {Sig.name, &single_entry<Sig, Body>, METH_O, nullptr};
}

}  // namespace frame
