#pragma once

#include "python_bindings/py_handle.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python_bindings/python_error.h"

namespace kestrimund::python {

// Conversions from Python. Each throws PythonErrorSet with TypeError for an
// object of the wrong kind, OverflowError for an integer out of range.
std::uint64_t to_u64(PyObject* object);
std::uint32_t to_u32(PyObject* object);
double to_double(PyObject* object);
std::string to_string(PyObject* object);
bool to_bool(PyObject* object);
std::vector<std::uint64_t> to_u64_sequence(PyObject* object);

// Runs one conversion for the parameter `name`: a TypeError becomes
// TypeError "argument '{name}': {message}" with the original as its cause;
// any other error passes unchanged.
template <typename Convert>
auto convert_argument(const char* name, PyObject* object, Convert convert) -> decltype(convert(object));
template <typename Convert>
auto convert_optional(const char* name, PyObject* object, Convert convert)
    -> std::optional<decltype(convert(object))> {
  if (object == nullptr) return std::nullopt;
  return convert_argument(name, object, convert);
}

// Re-raises the pending TypeError as the argument error of `name`.
[[noreturn]] void rethrow_as_argument_error(const char* name);

template <typename Convert>
auto convert_argument(const char* name, PyObject* object, Convert convert) -> decltype(convert(object)) {
  try {
    return convert(object);
  } catch (const PythonErrorSet&) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) rethrow_as_argument_error(name);
    throw;
  }
}

// Conversions to Python: new references, PythonErrorSet on failure.
PyRef to_python(std::uint64_t value);
PyRef to_python_bool(bool value);
PyRef to_python(std::string_view text);
// The same str for a long text (a trace of a million clauses): built in
// place at its final width, where decoding UTF-8 first fills a one-byte
// string and widens it at the first character beyond Latin-1, so that
// every byte is written, and fresh memory touched, three times.
PyRef to_python_long_text(std::string_view text);
PyRef to_python(double value);
PyRef to_python_list(const std::vector<std::uint64_t>& values);
PyRef to_python_list(const std::vector<std::string>& values);
PyRef to_python_dict(const std::vector<std::pair<std::string, std::uint64_t>>& entries);
// A list of objects, each made by `make` from one element.
template <typename T, typename Make>
PyRef to_python_list(const std::vector<T>& values, Make make) {
  PyRef list = checked(PyList_New(static_cast<Py_ssize_t>(values.size())));
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyRef item = make(values[i]);
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}
PyRef to_python_tuple(std::initializer_list<PyRef> items);

}  // namespace kestrimund::python
