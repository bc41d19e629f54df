#pragma once

#include "python_bindings/py_handle.h"

#include <exception>
#include <string>
#include <string_view>

namespace kestrimund::python {

// Thrown once a Python exception has been set; the method wrapper returns
// NULL to the interpreter, which then raises it.
struct PythonErrorSet : std::exception {
  const char* what() const noexcept override { return "Python error set"; }
};

// Throws PythonErrorSet if the interpreter has an error pending, else the
// object is returned as an owned handle.
PyRef checked(PyObject* new_reference);

// Sets `type` with the whole of `text` (NULs included) and throws
// PythonErrorSet.
[[noreturn]] void raise(PyObject* type, const std::string& text);
[[noreturn]] inline void raise_value_error(const std::string& text) { raise(PyExc_ValueError, text); }

// The exception class of broken internal invariants. It derives from
// BaseException so that `except Exception` lets it pass.
PyObject* internal_error_type();

// Writes the short failure report to standard error and sets the
// internal-error exception with `text`.
void set_internal_error(std::string_view text, const char* where);

}  // namespace kestrimund::python
