#pragma once

#include "python_bindings/py_handle.h"

namespace kestrimund::python {

// The method-table entry of ProofState.run_saturation.
PyMethodDef run_saturation_method_def();

}  // namespace kestrimund::python
