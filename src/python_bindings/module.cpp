// The library's one export: creates the module `kestrimund` and registers
// its six classes.
#include <atomic>
#include <cstdint>

#include "python_bindings/module_classes.h"

namespace kestrimund::python {

namespace {

constexpr std::int64_t kNoInterpreter = -1;

struct ModuleCache {
  // The interpreter that imported the module first; the module is bound to
  // it, since its type objects live there.
  std::atomic<std::int64_t> interpreter{kNoInterpreter};
  PyObject* module = nullptr;
};

// Process-wide by nature: CPython calls the export once per import, and a
// later import must find the module created earlier.
ModuleCache& cache() {
  static ModuleCache instance;
  return instance;
}

PyModuleDef& module_definition() {
  static PyModuleDef definition = {
      PyModuleDef_HEAD_INIT,
      "kestrimund",
      "Python module definition",
      0,  // no state; 0 (not -1) makes a re-import call the export again
      nullptr, nullptr, nullptr, nullptr, nullptr,
  };
  return definition;
}

bool register_classes(PyObject* module) {
  return register_class<ProofStore>(module) && register_class<ClauseInfoValue>(module) &&
         register_class<InferenceResultValue>(module) && register_class<ProofStepValue>(module) &&
         register_class<ClauseGraph>(module) && register_class<TrainingExampleValue>(module);
}

PyObject* initialise() {
  ModuleCache& state = cache();
  PyInterpreterState* interpreter = PyInterpreterState_Get();
  const std::int64_t id = PyInterpreterState_GetID(interpreter);
  if (id < 0) return nullptr;
  std::int64_t expected = kNoInterpreter;
  if (!state.interpreter.compare_exchange_strong(expected, id) && expected != id) {
    PyErr_SetString(PyExc_ImportError,
                    "kestrimund can only be imported once per process: it was already imported by another "
                    "interpreter");
    return nullptr;
  }
  if (state.module != nullptr) return Py_NewRef(state.module);

  PyRef module = PyRef::steal(PyModule_Create(&module_definition()));
  if (!module || !register_classes(module.get())) return nullptr;
  state.module = Py_NewRef(module.get());
  return module.release();
}

}  // namespace

}  // namespace kestrimund::python

PyMODINIT_FUNC PyInit_kestrimund() { return kestrimund::python::initialise(); }
