#include "python_bindings/worker_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

namespace kestrimund::python::detail {

namespace {

void* thread_main(void* argument) {
  // The exception machinery keeps per-thread data that the C library
  // allocates on first use; were that first use the throw of bad_alloc,
  // with no memory left, the C library would end the process. Asking for it
  // now, while memory is still there, makes running out of memory later an
  // ordinary exception. (The function is pure: without the volatile store
  // the call would be dropped.)
  [[maybe_unused]] volatile int touched = std::uncaught_exceptions();
  auto* body = static_cast<std::function<void()>*>(argument);
  (*body)();
  return nullptr;
}

}  // namespace

std::optional<std::string> run_joined(std::function<void()> body) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) return std::string(std::strerror(error));
  std::optional<std::string> failure;
  if (int error = pthread_attr_setstacksize(&attributes, kWorkerStackBytes); error != 0) {
    failure = std::strerror(error);
  } else {
    pthread_t thread;
    if (int error = pthread_create(&thread, &attributes, &thread_main, &body); error != 0) {
      failure = std::strerror(error);
    } else if (int join_error = pthread_join(thread, nullptr); join_error != 0) {
      failure = std::strerror(join_error);
    }
  }
  pthread_attr_destroy(&attributes);
  return failure;
}

void report_worker_failure(const char* what) {
  std::fprintf(stderr, "kestrimund: worker thread failed: %s\n", what);
}

}  // namespace kestrimund::python::detail
