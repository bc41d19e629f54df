#pragma once

// Runs a callable on a thread with a 128 MiB stack, as the loader runs in
// the product; deep inputs are tested there.

#include <pthread.h>

#include <exception>
#include <stdexcept>
#include <utility>

namespace kestrimund::testing {

template <typename F>
void run_with_large_stack(F&& f) {
  struct Job {
    F* f;
    std::exception_ptr error;
  } job{&f, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, std::size_t{128} << 20);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    auto* j = static_cast<Job*>(arg);
    try {
      (*j->f)();
    } catch (...) {
      j->error = std::current_exception();
    }
    return nullptr;
  };
  if (pthread_create(&thread, &attr, body, &job) != 0) throw std::runtime_error("cannot start a thread");
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace kestrimund::testing
