#pragma once

#include "python_bindings/py_handle.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace kestrimund::python {

struct Parameter {
  const char* name;
  bool required;
};

// The arguments of one call, matched to the parameters by position or by
// keyword. Entries are borrowed references; an omitted optional parameter
// and one given as None are both null, so the two behave alike.
class BoundArguments {
 public:
  explicit BoundArguments(std::size_t count) : values_(count, nullptr) {}
  PyObject* operator[](std::size_t i) const { return values_[i]; }
  PyObject*& slot(std::size_t i) { return values_[i]; }

 private:
  std::vector<PyObject*> values_;
};

// Binds a vectorcall argument list to `parameters`, raising TypeError in
// CPython's wording for too many positional arguments, unknown or repeated
// keywords and missing required parameters. `function` names the callee as
// "ProofState.add_clauses_from_tptp".
BoundArguments bind_arguments(const char* function, std::span<const Parameter> parameters, PyObject* const* args,
                              Py_ssize_t nargs, PyObject* kwnames);

}  // namespace kestrimund::python
