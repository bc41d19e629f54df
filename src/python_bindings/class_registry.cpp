/*
 * Builds heap type objects for the module's classes from spec slots and publishes them in a
 * module. build_type assembles the slot list and falls back to a constructor that always fails.
 * add_class records each class name in __all__, creating that list on first use, before it sets
 * the module attribute.
 */
#include "python_bindings/class_registry.h"

#include <string>
#include <vector>

namespace kestrimund::python {

namespace {

// Serves as tp_new when a class has no constructor. If the name lookup itself fails, its error is
// left set instead.
PyObject* refuse_construction(PyTypeObject* type, PyObject*, PyObject*) {
  PyRef name = PyRef::steal(PyType_GetName(type));
  if (name) PyErr_Format(PyExc_TypeError, "No constructor defined for %U", name.get());
  return nullptr;
}

}  // namespace

PyObject* build_type(const char* qualified_name, const char* doc, std::size_t basic_size, destructor dealloc,
                     PyMethodDef* methods, PyGetSetDef* attributes, newfunc constructor) {
  std::vector<PyType_Slot> slots;
  slots.push_back({Py_tp_doc, const_cast<char*>(doc)});
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(dealloc)});
  slots.push_back({Py_tp_new, reinterpret_cast<void*>(constructor != nullptr ? constructor : &refuse_construction)});
  if (methods != nullptr) slots.push_back({Py_tp_methods, methods});
  if (attributes != nullptr) slots.push_back({Py_tp_getset, attributes});
  // The zero slot ends the list that PyType_Spec reads.
  slots.push_back({0, nullptr});
  // The qualified name sets __module__; __name__ stays the bare class name.
  // CPython may keep pointing at the name, hence a literal.
  PyType_Spec spec{qualified_name, static_cast<int>(basic_size), 0, Py_TPFLAGS_DEFAULT, slots.data()};
  return PyType_FromSpec(&spec);
}

bool add_class(PyObject* module, const char* name, PyTypeObject* type) {
  PyObject* all = PyDict_GetItemString(PyModule_GetDict(module), "__all__");  // borrowed
  PyRef created;
  if (all == nullptr) {
    created = PyRef::steal(PyList_New(0));
    // PyModule_AddObjectRef takes its own reference, so the local handle can drop the new list at
    // scope end while the module keeps it.
    if (!created || PyModule_AddObjectRef(module, "__all__", created.get()) < 0) return false;
    all = created.get();
  }
  PyRef text = PyRef::steal(PyUnicode_FromString(name));
  if (!text || PyList_Append(all, text.get()) < 0) return false;
  return PyModule_AddObjectRef(module, name, reinterpret_cast<PyObject*>(type)) == 0;
}

}  // namespace kestrimund::python
