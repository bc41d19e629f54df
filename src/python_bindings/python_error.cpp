#include "python_bindings/python_error.h"

#include <cstdio>

namespace kestrimund::python {

PyRef checked(PyObject* new_reference) {
  if (new_reference == nullptr) throw PythonErrorSet();
  return PyRef::steal(new_reference);
}

void raise(PyObject* type, const std::string& text) {
  PyErr_SetString(type, text.c_str());
  throw PythonErrorSet();
}

PyObject* internal_error_type() {
  // Created once per process on first use, like the class types; the static
  // is written once and read afterwards.
  static PyObject* const type =
      PyErr_NewExceptionWithDoc("kestrimund.InternalError",
                                "A broken internal invariant of the prover (not an input error).",
                                PyExc_BaseException, nullptr);
  return type;
}

void set_internal_error(const std::string& text, const char* where) {
  std::fprintf(stderr, "kestrimund: internal error in %s: %s\n", where, text.c_str());
  PyObject* type = internal_error_type();
  if (type == nullptr) return;  // creating the class failed; its error is set
  PyErr_SetString(type, text.c_str());
}

}  // namespace kestrimund::python
