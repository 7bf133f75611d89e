// Public functions: the C entry points the runtime calls, built from a plain C++ body,
// with the one boundary where C++ exceptions turn back into a set Python error and the
// function's traceback entry is added.
#pragma once

#include "frame/binding.hpp"
#include "frame/object.hpp"

#include <array>
#include <source_location>
#include <string>

namespace frame {

// A public function's name, its parameters (taken by position or by name) and where it
// is defined, which is the line of its traceback entry unless the failure knows better.
template <std::size_t N>
struct Signature {
  const char* name;
  std::array<const char*, N> parameters;
  std::source_location definition;
};

template <class... Names>
constexpr auto make_signature(std::source_location definition, const char* name, Names... parameters) {
  return Signature<sizeof...(Names)>{name, {parameters...}, definition};
}

#define FRAME_SIGNATURE(...) ::frame::make_signature(::std::source_location::current(), __VA_ARGS__)

// Adds the traceback entry of the public function `name` to the exception that is set.
void add_function_traceback(const char* name, const PythonError& error, const std::source_location& definition);
// Turns a C++ exception other than PythonError (bad_alloc, a logic error) into a Python error.
void set_error_from_current_exception() noexcept;

template <class Body>
PyObject* boundary(const char* name, const std::source_location& definition, Body&& body) noexcept {
  try {
    return body().release();
  } catch (const PythonError& error) {
    add_function_traceback(name, error, definition);
  } catch (...) {
    set_error_from_current_exception();
    add_function_traceback(name, PythonError(), definition);
  }
  return nullptr;
}

using Arguments = PyObject* const*;  // the bound arguments, borrowed, in parameter order

// The entry of a function taking its parameters by position or by name.
template <const auto& Sig, Object (*Body)(Arguments)>
PyObject* keywords_entry(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return boundary(Sig.name, Sig.definition, [&] {
    PyObject* bound[Sig.parameters.size()];
    bind_arguments(Sig.name, Sig.parameters, args, kwargs, bound);
    return Body(bound);
  });
}

// The entry of a function of exactly one positional argument; the runtime itself rejects
// every other call shape.
template <const auto& Sig, Object (*Body)(PyObject*)>
PyObject* single_entry(PyObject*, PyObject* arg) noexcept {
  static_assert(Sig.parameters.size() == 1);
  return boundary(Sig.name, Sig.definition, [&] { return Body(arg); });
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

template <const auto& Sig, Object (*Body)(Arguments)>
inline PyMethodDef keywords_method() {
  return {Sig.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&keywords_entry<Sig, Body>)),
          METH_VARARGS | METH_KEYWORDS, nullptr};
}

template <const auto& Sig, Object (*Body)(PyObject*)>
inline PyMethodDef single_method() {
  return {Sig.name, &single_entry<Sig, Body>, METH_O, nullptr};
}

}  // namespace frame
