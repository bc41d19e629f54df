/*
 * Specialises ClassTraits for each of the six types exposed to Python, giving the Python name,
 * dotted qualified name, docstring, method table, attribute table and constructor that
 * registration reads. ProofState and ClauseGraphData supply a method table and no attributes; the
 * four value classes supply attributes and no methods.
 */
#pragma once

#include "python_bindings/class_registry.h"
#include "python_bindings/proof_store.h"
#include "python_bindings/values.h"
#include "ml/graph.h"

namespace kestrimund::python {

// The six classes of the module, in registration order.

template <>
struct ClassTraits<ProofStore> {
  // Python sees the store as ProofState, while the C++ type is ProofStore.
  static constexpr const char* name = "ProofState";
  static constexpr const char* qualified_name = "kestrimund.ProofState";
  // The first line and the -- separator follow CPython's text-signature convention, so inspect
  // shows ProofState() as the signature.
  static constexpr const char* doc = "ProofState()\n--\n\nPython-accessible proof state";
  static PyMethodDef* methods();
  static PyGetSetDef* attributes() { return nullptr; }
  // The only class given a constructor; the other five return nullptr here.
  static newfunc constructor();
};

template <>
struct ClassTraits<ClauseInfoValue> {
  // Exposes its fields through the attribute table alone.
  static constexpr const char* name = "ClauseInfo";
  static constexpr const char* qualified_name = "kestrimund.ClauseInfo";
  static constexpr const char* doc = "Information about a clause (lightweight)";
  static PyMethodDef* methods() { return nullptr; }
  static PyGetSetDef* attributes();
  static newfunc constructor() { return nullptr; }
};

template <>
struct ClassTraits<InferenceResultValue> {
  static constexpr const char* name = "InferenceResult";
  static constexpr const char* qualified_name = "kestrimund.InferenceResult";
  static constexpr const char* doc = "Result of an inference";
  static PyMethodDef* methods() { return nullptr; }
  static PyGetSetDef* attributes();
  static newfunc constructor() { return nullptr; }
};

template <>
struct ClassTraits<ProofStepValue> {
  static constexpr const char* name = "ProofStep";
  static constexpr const char* qualified_name = "kestrimund.ProofStep";
  static constexpr const char* doc = "Single step in proof trace";
  static PyMethodDef* methods() { return nullptr; }
  static PyGetSetDef* attributes();
  static newfunc constructor() { return nullptr; }
};

template <>
struct ClassTraits<ClauseGraph> {
  // The ml graph type is registered directly under this Python name.
  static constexpr const char* name = "ClauseGraphData";
  static constexpr const char* qualified_name = "kestrimund.ClauseGraphData";
  static constexpr const char* doc = "Graph representation of a clause (Python-accessible)";
  static PyMethodDef* methods();
  static PyGetSetDef* attributes() { return nullptr; }
  static newfunc constructor() { return nullptr; }
};

template <>
struct ClassTraits<TrainingExampleValue> {
  static constexpr const char* name = "TrainingExample";
  static constexpr const char* qualified_name = "kestrimund.TrainingExample";
  static constexpr const char* doc = "Training example for ML";
  static PyMethodDef* methods() { return nullptr; }
  static PyGetSetDef* attributes();
  static newfunc constructor() { return nullptr; }
};

}  // namespace kestrimund::python
