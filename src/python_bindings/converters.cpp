/*
 * Converts between Python objects and the C++ values the bindings use, raising Python exceptions
 * through raise or PythonErrorSet when a conversion fails. Inbound conversions are strict:
 * integers go through __index__, booleans accept only the two singletons and NumPy's scalar, and
 * sequences are read by iteration. Outbound helpers wrap each result in a PyRef via checked.
 * to_python_long_text validates UTF-8 and then builds a str directly from it.
 */
#include "python_bindings/converters.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace kestrimund::python {

namespace {

const char* type_name(PyObject* object) { return Py_TYPE(object)->tp_name; }

// NumPy's boolean scalar, recognised by its type name so that the module
// need not import NumPy to accept it.
bool is_numpy_bool(PyObject* object) {
  const char* name = type_name(object);
  return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

}  // namespace

std::uint64_t to_u64(PyObject* object) {
  // PyNumber_Index accepts int and objects with __index__ and rejects float, so 2.0 raises
  // TypeError.
  PyRef index = checked(PyNumber_Index(object));
  const unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  // A return of all ones is also the valid value 2**64 - 1, so only a set error marks failure.
  // Negative input sets OverflowError.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw PythonErrorSet();
  return value;
}

std::uint32_t to_u32(PyObject* object) {
  const std::uint64_t value = to_u64(object);
  // Example: 4294967296 passes to_u64 but exceeds 4294967295, so it raises OverflowError here.
  if (value > std::numeric_limits<std::uint32_t>::max()) {
    raise(PyExc_OverflowError, "out of range integral type conversion attempted");
  }
  return static_cast<std::uint32_t>(value);
}

double to_double(PyObject* object) {
  // Exact floats are read directly. Anything else goes through PyFloat_AsDouble, where -1.0 is
  // ambiguous in the same way as above.
  if (PyFloat_CheckExact(object)) return PyFloat_AS_DOUBLE(object);
  const double value = PyFloat_AsDouble(object);
  if (value == -1.0 && PyErr_Occurred()) throw PythonErrorSet();
  return value;
}

std::string to_string(PyObject* object) {
  if (!PyUnicode_Check(object)) {
    raise(PyExc_TypeError, std::string("'") + type_name(object) + "' object cannot be converted to 'str'");
  }
  Py_ssize_t length = 0;
  const char* data = PyUnicode_AsUTF8AndSize(object, &length);
  if (data == nullptr) throw PythonErrorSet();
  return std::string(data, static_cast<std::size_t>(length));
}

bool to_bool(PyObject* object) {
  if (object == Py_True) return true;
  if (object == Py_False) return false;
  // Plain ints such as 1 are rejected; only the NumPy scalars are asked for their truth value.
  if (is_numpy_bool(object)) {
    const int truth = PyObject_IsTrue(object);
    if (truth < 0) throw PythonErrorSet();
    return truth == 1;
  }
  raise(PyExc_TypeError, std::string("'") + type_name(object) + "' object cannot be converted to 'bool'");
}

std::vector<std::uint64_t> to_u64_sequence(PyObject* object) {
  // A str passes PySequence_Check, so it is refused first instead of being read character by
  // character.
  if (PyUnicode_Check(object)) raise(PyExc_TypeError, "a str is not a sequence of clause ids");
  if (!PySequence_Check(object)) {
    raise(PyExc_TypeError, std::string("'") + type_name(object) + "' object cannot be converted to 'Sequence'");
  }
  const Py_ssize_t length = PySequence_Size(object);
  if (length < 0) throw PythonErrorSet();
  // len() is only a claim of the object: the items decide the count, and a
  // claim far beyond them must not size an allocation.
  constexpr std::size_t kTrustedLength = std::size_t{1} << 16;
  std::vector<std::uint64_t> values;
  // Example: a length of 10 reserves 10. A claimed length of a billion reserves only 65536, and
  // the vector grows as items arrive.
  values.reserve(std::min(static_cast<std::size_t>(length), kTrustedLength));
  PyRef iterator = checked(PyObject_GetIter(object));
  while (PyObject* raw = PyIter_Next(iterator.get())) {
    PyRef item = PyRef::steal(raw);
    values.push_back(to_u64(item.get()));
  }
  // PyIter_Next returns null both at the end and on error; only a set error tells the two apart.
  if (PyErr_Occurred()) throw PythonErrorSet();
  return values;
}

// Requires a pending Python error and always throws. The pending error becomes the __cause__ of a
// new TypeError reading "argument 'name': " followed by the original message.
void rethrow_as_argument_error(const char* name) {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  PyRef cause = PyRef::steal(value);
  Py_XDECREF(type);
  if (traceback != nullptr) {
    PyException_SetTraceback(cause.get(), traceback);
    Py_DECREF(traceback);
  }
  PyRef message = checked(PyObject_Str(cause.get()));
  PyRef text = checked(PyUnicode_FromFormat("argument '%s': %U", name, message.get()));
  PyRef error = checked(PyObject_CallOneArg(PyExc_TypeError, text.get()));
  PyException_SetCause(error.get(), cause.release());  // steals the cause
  PyErr_SetObject(PyExc_TypeError, error.get());
  throw PythonErrorSet();
}

PyRef to_python(std::uint64_t value) { return checked(PyLong_FromUnsignedLongLong(value)); }

PyRef to_python_bool(bool value) { return PyRef::borrow(value ? Py_True : Py_False); }

PyRef to_python(std::string_view text) {
  return checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

namespace {

// Writes the code points of well-formed UTF-8 `text` as units of `Unit`.
template <typename Unit>
void decode_into(std::string_view text, Unit* out) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  for (std::int64_t at = 0; at < length;) {
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    *out++ = static_cast<Unit>(c);
  }
}

}  // namespace

PyRef to_python_long_text(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  Py_ssize_t characters = 0;
  UChar32 widest = 0x7F;
  // The first pass counts code points and finds the widest, which fixes the storage kind
  // PyUnicode_New picks. Text whose widest character is é needs one byte per character; text with
  // € needs two.
  for (std::int64_t at = 0; at < length; ++characters) {
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    // Python's decoder names the fault.
    if (c < 0) return to_python(text);
    widest = std::max(widest, c);
  }
  PyRef result = checked(PyUnicode_New(characters, static_cast<Py_UCS4>(widest)));
  // The second pass writes each code point straight into the new string's buffer. The first pass
  // already ruled out malformed input, which decode_into does not check.
  switch (PyUnicode_KIND(result.get())) {
    case PyUnicode_1BYTE_KIND:
      decode_into(text, PyUnicode_1BYTE_DATA(result.get()));
      break;
    case PyUnicode_2BYTE_KIND:
      decode_into(text, PyUnicode_2BYTE_DATA(result.get()));
      break;
    default:
      decode_into(text, PyUnicode_4BYTE_DATA(result.get()));
      break;
  }
  return result;
}

PyRef to_python(double value) { return checked(PyFloat_FromDouble(value)); }

PyRef to_python_list(const std::vector<std::uint64_t>& values) {
  return to_python_list(values, [](std::uint64_t v) { return to_python(v); });
}

PyRef to_python_list(const std::vector<std::string>& values) {
  return to_python_list(values, [](const std::string& v) { return to_python(std::string_view(v)); });
}

PyRef to_python_dict(const std::vector<std::pair<std::string, std::uint64_t>>& entries) {
  PyRef dict = checked(PyDict_New());
  for (const auto& [key, value] : entries) {
    PyRef v = to_python(value);
    if (PyDict_SetItemString(dict.get(), key.c_str(), v.get()) < 0) throw PythonErrorSet();
  }
  return dict;
}

PyRef to_python_tuple(std::initializer_list<PyRef> items) {
  PyRef tuple = checked(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
  Py_ssize_t i = 0;
  for (const PyRef& item : items) {
    // PyTuple_SET_ITEM takes over the reference it is handed. It is handed the released reference
    // of a copy, not one taken from items.
    PyTuple_SET_ITEM(tuple.get(), i++, PyRef(item).release());
  }
  return tuple;
}

}  // namespace kestrimund::python
