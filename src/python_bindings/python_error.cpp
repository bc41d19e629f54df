#include "python_bindings/python_error.h"

#include <cstdio>
#include <string_view>

namespace kestrimund::python {

PyRef checked(PyObject* new_reference) {
  if (new_reference == nullptr) throw PythonErrorSet();
  return PyRef::steal(new_reference);
}

namespace {

// The message as a str of its whole size: a C string would end at the
// first NUL of an inserted statement, name or path. Bytes that are not
// UTF-8 (a name read from a file) stay visible as escapes.
PyObject* message_text(std::string_view text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "backslashreplace");
}

void set_error(PyObject* type, std::string_view text) {
  PyObject* message = message_text(text);
  if (message == nullptr) return;  // the decoder's error is set instead
  PyErr_SetObject(type, message);
  Py_DECREF(message);
}

}  // namespace

void raise(PyObject* type, const std::string& text) {
  set_error(type, text);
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

void set_internal_error(std::string_view text, const char* where) {
  std::fprintf(stderr, "kestrimund: internal error in %s: ", where);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  PyObject* type = internal_error_type();
  if (type == nullptr) return;  // creating the class failed; its error is set
  set_error(type, text);
}

}  // namespace kestrimund::python
