#include "python_bindings/converters.h"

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
  PyRef index = checked(PyNumber_Index(object));
  const unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw PythonErrorSet();
  return value;
}

std::uint32_t to_u32(PyObject* object) {
  const std::uint64_t value = to_u64(object);
  if (value > std::numeric_limits<std::uint32_t>::max()) {
    raise(PyExc_OverflowError, "out of range integral type conversion attempted");
  }
  return static_cast<std::uint32_t>(value);
}

double to_double(PyObject* object) {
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
  if (is_numpy_bool(object)) {
    const int truth = PyObject_IsTrue(object);
    if (truth < 0) throw PythonErrorSet();
    return truth == 1;
  }
  raise(PyExc_TypeError, std::string("'") + type_name(object) + "' object cannot be converted to 'bool'");
}

std::vector<std::uint64_t> to_u64_sequence(PyObject* object) {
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
  values.reserve(std::min(static_cast<std::size_t>(length), kTrustedLength));
  PyRef iterator = checked(PyObject_GetIter(object));
  while (PyObject* raw = PyIter_Next(iterator.get())) {
    PyRef item = PyRef::steal(raw);
    values.push_back(to_u64(item.get()));
  }
  if (PyErr_Occurred()) throw PythonErrorSet();
  return values;
}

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

// One code point of well-formed UTF-8 at `at` (no overlong form, no
// surrogate, nothing beyond U+10FFFF); its length is 0 when the bytes there
// are not well formed.
struct CodePoint {
  std::uint32_t value = 0;
  std::size_t length = 0;
};

CodePoint decode_code_point(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[at + k]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  std::uint32_t value = 0;
  std::uint32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return {};
  }
  if (text.size() - at < length) return {};
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return {};
    value = (value << 6) | (byte(k) & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
  return {value, length};
}

template <typename Unit>
void decode_into(std::string_view text, Unit* out) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (lead < 0x80) {
      *out++ = lead;
      ++at;
      continue;
    }
    const CodePoint point = decode_code_point(text, at);
    *out++ = static_cast<Unit>(point.value);
    at += point.length;
  }
}

}  // namespace

PyRef to_python_long_text(std::string_view text) {
  Py_ssize_t characters = 0;
  std::uint32_t widest = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (lead < 0x80) {
      ++characters;
      ++at;
      continue;
    }
    const CodePoint point = decode_code_point(text, at);
    // Python's decoder names the fault.
    if (point.length == 0) return to_python(text);
    ++characters;
    widest = std::max(widest, point.value);
    at += point.length;
  }
  PyRef result = checked(PyUnicode_New(characters, static_cast<Py_UCS4>(std::max<std::uint32_t>(widest, 0x7F))));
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
    PyTuple_SET_ITEM(tuple.get(), i++, PyRef(item).release());
  }
  return tuple;
}

}  // namespace kestrimund::python
