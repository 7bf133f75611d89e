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

// The struct of the bound arguments, its members in parameter order.
template <class Bound, std::size_t... I>
Bound bound_struct(PyObject* const* values, std::index_sequence<I...>) {
  return Bound{Object::borrow(values[I])...};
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

// The bound arguments of a documented function (see below), borrowed, in parameter order.
using Arguments = PyObject* const*;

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

// A documented public function: its name, its parameter list written as in its text
// signature ("base_unit, goal, *, memory_limit=DEFAULT_MEMORY_LIMIT": defaults and
// keyword-only parameters), its docstring and where it is defined. `inspect.signature`
// reads the parameter list back from the docstring.
struct Declaration {
  const char* name;
  const char* parameters;
  const char* doc;
  std::source_location definition;
};

#define FRAME_DECLARATION(name, parameters, doc) \
  ::frame::Declaration{name, parameters, doc, ::std::source_location::current()}

// The entry of a documented function. An optional parameter the call leaves out reaches
// the body as NULL.
template <const Declaration& Decl>
inline constexpr std::size_t kParameterCount = count_parameters(Decl.parameters);

template <const Declaration& Decl, Object (*Body)(Arguments)>
PyObject* documented_entry(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return boundary(Decl.name, Decl.definition, [&] {
    static const ParameterList parameters = parse_parameters(Decl.parameters);
    std::array<PyObject*, kParameterCount<Decl>> bound{};
    bind_parameters(Decl.name, parameters, args, kwargs, bound.data());
    return Body(bound.data());
  });
}

template <const Declaration& Decl, Object (*Body)(Arguments)>
inline PyMethodDef documented_method() {
  // "name(parameters)\n--\n\n" opens the docstring: the runtime's text signature.
  static const std::string doc = std::string(Decl.name) + "(" + Decl.parameters + ")\n--\n\n" + Decl.doc;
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
