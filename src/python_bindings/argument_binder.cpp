/*
 * Matches the arguments of one vectorcall to a fixed parameter list and, on any mismatch, raises
 * TypeError in the wording CPython uses for its own functions. bind_arguments fills the positional
 * slots first, then the keyword slots, and tracks which parameters got a value in a parallel flag
 * vector. The two message builders only format text from that state and never return. Optional
 * parameters passed as None are cleared to null at the end, after the required check.
 */
#include "python_bindings/argument_binder.h"

#include <string>

#include "python_bindings/python_error.h"

namespace kestrimund::python {

namespace {

std::size_t required_count(std::span<const Parameter> parameters) {
  std::size_t n = 0;
  for (const Parameter& p : parameters) n += p.required ? 1 : 0;
  return n;
}

// Example: with 3 parameters, 1 of them required, and 4 given, the message reads "f() takes from 1
// to 3 positional arguments but 4 were given". The plural is dropped only when there is exactly
// one parameter and it is required.
[[noreturn]] void too_many_positional(const char* function, std::span<const Parameter> parameters, Py_ssize_t nargs) {
  const std::size_t required = required_count(parameters);
  std::string text = std::string(function) + "() takes ";
  if (required == parameters.size()) {
    text += std::to_string(parameters.size());
  } else {
    text += "from " + std::to_string(required) + " to " + std::to_string(parameters.size());
  }
  text += " positional argument";
  if (parameters.size() != 1 || required != parameters.size()) text += "s";
  text += " but " + std::to_string(nargs) + (nargs == 1 ? " was" : " were") + " given";
  raise(PyExc_TypeError, text);
}

[[noreturn]] void missing_required(const char* function, std::span<const Parameter> parameters,
                                   const std::vector<bool>& given) {
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i].required && !given[i]) missing.push_back(std::string("'") + parameters[i].name + "'");
  }
  std::string list;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    // Joins the names as CPython does: 'a'; 'a' and 'b'; 'a', 'b', and 'c'.
    if (i > 0) list += (i + 1 == missing.size()) ? (missing.size() > 2 ? ", and " : " and ") : ", ";
    list += missing[i];
  }
  raise(PyExc_TypeError, std::string(function) + "() missing " + std::to_string(missing.size()) +
                             " required positional argument" + (missing.size() == 1 ? "" : "s") + ": " + list);
}

}  // namespace

BoundArguments bind_arguments(const char* function, std::span<const Parameter> parameters, PyObject* const* args,
                              Py_ssize_t nargs, PyObject* kwnames) {
  // PyVectorcall_NARGS strips the offset flag bit that callers may set in nargs.
  const Py_ssize_t positional = PyVectorcall_NARGS(nargs);
  if (positional > static_cast<Py_ssize_t>(parameters.size())) too_many_positional(function, parameters, positional);

  BoundArguments bound(parameters.size());
  std::vector<bool> given(parameters.size(), false);
  for (Py_ssize_t i = 0; i < positional; ++i) {
    given[i] = true;
    bound.slot(i) = args[i];
  }

  const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    Py_ssize_t length = 0;
    const char* text = PyUnicode_AsUTF8AndSize(key, &length);
    if (text == nullptr) throw PythonErrorSet();
    const std::string_view name(text, static_cast<std::size_t>(length));
    std::size_t index = parameters.size();
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      if (name == parameters[i].name) index = i;
    }
    if (index == parameters.size()) {
      raise(PyExc_TypeError,
            std::string(function) + "() got an unexpected keyword argument '" + std::string(name) + "'");
    }
    // A keyword naming a parameter already filled by position or by an earlier keyword counts as a
    // duplicate.
    if (given[index]) {
      raise(PyExc_TypeError,
            std::string(function) + "() got multiple values for argument '" + parameters[index].name + "'");
    }
    given[index] = true;
    // Keyword values follow the positional ones in args, in the order of kwnames.
    bound.slot(index) = args[positional + k];
  }

  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i].required && !given[i]) missing_required(function, parameters, given);
  }
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    // This runs after the required check, so a required parameter passed as None keeps None, while
    // an optional one becomes the same as omitted.
    if (!parameters[i].required && bound[i] == Py_None) bound.slot(i) = nullptr;
  }
  return bound;
}

}  // namespace kestrimund::python
