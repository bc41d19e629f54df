#pragma once

#include "python_bindings/py_handle.h"

#include <cstdint>
#include <span>

namespace kestrimund::python {

// Element types of the arrays the module hands out.
enum class NumpyElement { Int64, Float32, UInt8 };

// A new C-ordered NumPy array of the given shape that owns its (uninitialised)
// data, and a pointer to that data for the caller to fill.
//
// NumPy is imported on the first call, not with the module, so the module
// works without NumPy until an array is asked for. When NumPy cannot be
// imported or its C API table is unusable, throws InternalError
// "Failed to access NumPy array API capsule"; the next call tries again.
struct NewNumpyArray {
  PyRef array;
  void* data = nullptr;
};
NewNumpyArray new_numpy_array(NumpyElement element, std::span<const std::int64_t> shape);

}  // namespace kestrimund::python
