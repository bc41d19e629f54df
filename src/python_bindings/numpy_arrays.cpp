// NumPy's C array API, reached through the `_ARRAY_API` capsule of NumPy's
// multiarray module. The module builds without NumPy's headers (it is also
// built for interpreters that have no NumPy), so the few entries it uses are
// taken from the API table by their slot numbers, which are part of NumPy's
// ABI and the same in NumPy 1.x and 2.x.
#include "python_bindings/numpy_arrays.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fol/internal_error.h"
#include "python_bindings/python_error.h"

namespace kestrimund::python {

namespace {

constexpr const char* kCapsuleFailure = "Failed to access NumPy array API capsule";

// Slots of the API table.
constexpr std::size_t kSlotCVersion = 0;    // unsigned int PyArray_GetNDArrayCVersion(void)
constexpr std::size_t kSlotArrayType = 2;   // PyTypeObject PyArray_Type
constexpr std::size_t kSlotArrayNew = 93;   // PyArray_New
// ABI major versions whose table layout the slots above describe.
constexpr unsigned kFirstAbiMajor = 1;
constexpr unsigned kLastAbiMajor = 2;

// NumPy type numbers.
constexpr int kTypeUByte = 2;
constexpr int kTypeLong = 7;
constexpr int kTypeLongLong = 9;
constexpr int kTypeFloat = 11;

using GetCVersion = unsigned (*)();
// PyArray_New(subtype, nd, dims, type_num, strides, data, itemsize, flags, obj)
using ArrayNew = PyObject* (*)(PyTypeObject*, int, const std::intptr_t*, int, const std::intptr_t*, void*, int, int,
                               PyObject*);

struct NumpyApi {
  PyTypeObject* array_type = nullptr;
  ArrayNew array_new = nullptr;
};

[[noreturn]] void fail_capsule() {
  PyErr_Clear();
  throw InternalError(kCapsuleFailure);
}

// NumPy 2 moved the multiarray module under numpy._core; NumPy 1 has it
// under numpy.core (which NumPy 2 still offers, with a deprecation warning).
PyRef import_multiarray() {
  for (const char* name : {"numpy._core._multiarray_umath", "numpy.core._multiarray_umath"}) {
    if (PyObject* module = PyImport_ImportModule(name)) return PyRef::steal(module);
    PyErr_Clear();
  }
  fail_capsule();
}

NumpyApi load_numpy_api() {
  PyRef module = import_multiarray();
  PyRef capsule = PyRef::steal(PyObject_GetAttrString(module.get(), "_ARRAY_API"));
  if (!capsule || !PyCapsule_CheckExact(capsule.get())) fail_capsule();
  // The table lives in NumPy's extension module, which is never unloaded.
  auto** table = static_cast<void**>(PyCapsule_GetPointer(capsule.get(), nullptr));
  if (table == nullptr) fail_capsule();
  const unsigned abi_major = reinterpret_cast<GetCVersion>(table[kSlotCVersion])() >> 24;
  if (abi_major < kFirstAbiMajor || abi_major > kLastAbiMajor) fail_capsule();
  return NumpyApi{static_cast<PyTypeObject*>(table[kSlotArrayType]), reinterpret_cast<ArrayNew>(table[kSlotArrayNew])};
}

const NumpyApi& numpy_api() {
  // Set once, under the interpreter lock, by the first load that succeeds;
  // a failed load throws and leaves it unset, so a later call tries again.
  static const NumpyApi api = load_numpy_api();
  return api;
}

struct ElementLayout {
  int type_number;
  std::size_t size;
};

ElementLayout layout_of(NumpyElement element) {
  switch (element) {
    case NumpyElement::Int64:
      return {sizeof(long) == 8 ? kTypeLong : kTypeLongLong, 8};
    case NumpyElement::Float32:
      return {kTypeFloat, 4};
    case NumpyElement::UInt8:
      return {kTypeUByte, 1};
  }
  throw InternalError("unknown NumPy element type");
}

}  // namespace

NewNumpyArray new_numpy_array(NumpyElement element, std::span<const std::int64_t> shape) {
  const NumpyApi& api = numpy_api();
  const ElementLayout layout = layout_of(element);
  std::vector<std::intptr_t> dims(shape.begin(), shape.end());
  std::size_t count = 1;
  for (const std::int64_t extent : shape) {
    if (extent < 0) throw InternalError("negative NumPy array extent");
    count *= static_cast<std::size_t>(extent);
  }

  // No strides and no data: NumPy allocates a C-ordered array that owns its memory.
  PyRef array = checked(api.array_new(api.array_type, static_cast<int>(dims.size()), dims.data(),
                                      layout.type_number, nullptr, nullptr, 0, 0, nullptr));
  Py_buffer view;
  if (PyObject_GetBuffer(array.get(), &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) < 0) throw PythonErrorSet();
  void* data = view.buf;
  const auto bytes = static_cast<std::size_t>(view.len);
  PyBuffer_Release(&view);  // the array keeps owning the memory
  if (bytes != count * layout.size) {
    throw InternalError("NumPy array of " + std::to_string(bytes) + " bytes where " +
                        std::to_string(count * layout.size) + " were expected");
  }
  return NewNumpyArray{std::move(array), data};
}

}  // namespace kestrimund::python
