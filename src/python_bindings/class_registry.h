#pragma once

#include "python_bindings/py_handle.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "fol/internal_error.h"
#include "python_bindings/python_error.h"

namespace kestrimund::python {

// The memory of one object of a module class: the Python header, the value
// the object owns, then its borrow flag (0 free, n > 0 shared by n readers,
// -1 held by one writer).
template <typename T>
struct Instance {
  PyObject_HEAD
  alignas(T) unsigned char storage[sizeof(T)];
  std::atomic<std::int64_t> borrow_flag;

  T& value() { return *std::launder(reinterpret_cast<T*>(storage)); }
};

// What a module class declares about itself: ClassTraits<T> provides
//   static constexpr const char* name;   // the bare class name
//   static constexpr const char* qualified_name;  // "kestrimund." + name, a literal
//   static constexpr const char* doc;    // text signature line, if any, then the doc
//   static PyMethodDef* methods();       // or nullptr
//   static PyGetSetDef* attributes();    // or nullptr
//   static newfunc constructor();        // nullptr: "No constructor defined for {}"
template <typename T>
struct ClassTraits;

// Builds a heap type from the traits: plain object base, not subclassable,
// no instance dict, no weak references. Returns a new reference or null
// with the Python error set.
PyObject* build_type(const char* qualified_name, const char* doc, std::size_t basic_size, destructor dealloc,
                     PyMethodDef* methods, PyGetSetDef* attributes, newfunc constructor);

template <typename T>
void dealloc_instance(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  reinterpret_cast<Instance<T>*>(self)->value().~T();
  type->tp_free(self);
  Py_DECREF(type);
}

// The type object of T, built on first use and kept for the process. Null
// with the Python error set when building failed.
template <typename T>
PyTypeObject* find_type() {
  // Written once under the interpreter lock, then only read.
  static PyObject* const type = build_type(ClassTraits<T>::qualified_name, ClassTraits<T>::doc, sizeof(Instance<T>),
                                           &dealloc_instance<T>, ClassTraits<T>::methods(),
                                           ClassTraits<T>::attributes(), ClassTraits<T>::constructor());
  return reinterpret_cast<PyTypeObject*>(type);
}

template <typename T>
PyTypeObject* type_object() {
  PyTypeObject* type = find_type<T>();
  if (type == nullptr) {
    PyErr_Clear();
    throw InternalError(std::string("failed to create type object for ") + ClassTraits<T>::name);
  }
  return type;
}

// Allocates an object of T's class and moves `value` into it.
template <typename T>
PyObject* allocate_instance(PyTypeObject* type, T&& value) {
  PyObject* object = type->tp_alloc(type, 0);
  if (object == nullptr) return nullptr;
  auto* instance = reinterpret_cast<Instance<T>*>(object);
  new (instance->storage) T(std::move(value));
  new (&instance->borrow_flag) std::atomic<std::int64_t>(0);
  return object;
}

template <typename T>
PyRef make_instance(T value) {
  return checked(allocate_instance<T>(type_object<T>(), std::move(value)));
}

// Adds the class to the module: builds its type, appends its name to
// `__all__` and sets the attribute. Returns false with the error set.
bool add_class(PyObject* module, const char* name, PyTypeObject* type);
template <typename T>
bool register_class(PyObject* module) {
  PyTypeObject* type = find_type<T>();
  if (type == nullptr) return false;
  return add_class(module, ClassTraits<T>::name, type);
}

// The value of `self` when it is an object of T's class; TypeError otherwise.
template <typename T>
Instance<T>& instance_of(PyObject* self) {
  PyTypeObject* type = type_object<T>();
  if (!PyObject_TypeCheck(self, type)) {
    raise(PyExc_TypeError, std::string("descriptor requires a '") + ClassTraits<T>::qualified_name +
                               "' object but received '" +
                               Py_TYPE(self)->tp_name + "'");
  }
  return *reinterpret_cast<Instance<T>*>(self);
}

// Shared access for the life of the guard; RuntimeError
// "Already mutably borrowed" while a writer holds the flag.
template <typename T>
class SharedBorrow {
 public:
  explicit SharedBorrow(Instance<T>& instance) : instance_(instance) {
    std::int64_t current = instance_.borrow_flag.load();
    do {
      if (current < 0) raise(PyExc_RuntimeError, "Already mutably borrowed");
    } while (!instance_.borrow_flag.compare_exchange_weak(current, current + 1));
  }
  SharedBorrow(const SharedBorrow&) = delete;
  SharedBorrow& operator=(const SharedBorrow&) = delete;
  ~SharedBorrow() { instance_.borrow_flag.fetch_sub(1); }
  const T& value() const { return instance_.value(); }

 private:
  Instance<T>& instance_;
};

// Exclusive access for the life of the guard; RuntimeError
// "Already borrowed" while anyone else holds the flag.
template <typename T>
class ExclusiveBorrow {
 public:
  explicit ExclusiveBorrow(Instance<T>& instance) : instance_(instance) {
    std::int64_t expected = 0;
    if (!instance_.borrow_flag.compare_exchange_strong(expected, -1)) raise(PyExc_RuntimeError, "Already borrowed");
  }
  ExclusiveBorrow(const ExclusiveBorrow&) = delete;
  ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;
  ~ExclusiveBorrow() { instance_.borrow_flag.store(0); }
  T& value() const { return instance_.value(); }

 private:
  Instance<T>& instance_;
};

// Runs `body` (which returns a PyRef) and maps every failure onto the
// interpreter: a set Python error passes, a broken invariant becomes the
// internal-error exception, running out of memory MemoryError.
template <typename Body>
PyObject* guarded(const char* where, Body&& body) noexcept {
  try {
    return body().release();
  } catch (const PythonErrorSet&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return nullptr;
  } catch (const std::length_error&) {
    // A size beyond what any container can hold: memory, not an invariant.
    PyErr_NoMemory();
    return nullptr;
  } catch (const InternalError& error) {
    set_internal_error(error.message(), where);
    return nullptr;
  } catch (const std::exception& error) {
    set_internal_error(error.what(), where);
    return nullptr;
  } catch (...) {
    set_internal_error("unknown failure", where);
    return nullptr;
  }
}

// Entry points in the shapes CPython's method tables expect.
using FastcallBody = PyRef (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
using NoargsBody = PyRef (*)(PyObject* self);

template <FastcallBody Body>
PyObject* fastcall_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded("a method call", [&] { return Body(self, args, nargs, kwnames); });
}

template <NoargsBody Body>
PyObject* noargs_entry(PyObject* self, PyObject*) {
  return guarded("a method call", [&] { return Body(self); });
}

// A read-only attribute: takes a shared borrow and converts one field.
template <typename T, PyRef (*Read)(const T&)>
PyObject* attribute_entry(PyObject* self, void*) {
  return guarded("an attribute read", [&] {
    SharedBorrow<T> borrow(instance_of<T>(self));
    return Read(borrow.value());
  });
}

template <FastcallBody Body>
PyMethodDef fastcall_method(const char* name, const char* doc) {
  return PyMethodDef{name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall_entry<Body>)),
                     METH_FASTCALL | METH_KEYWORDS, doc};
}

template <NoargsBody Body>
PyMethodDef noargs_method(const char* name, const char* doc) {
  return PyMethodDef{name, &noargs_entry<Body>, METH_NOARGS, doc};
}

}  // namespace kestrimund::python
