#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <variant>

namespace kestrimund::python {

inline constexpr std::size_t kWorkerStackBytes = 128u * 1024u * 1024u;

// How a worker ended: its result, a failure to start it (with the system's
// error text), or a failure inside it.
struct WorkerSpawnFailed {
  std::string error;
};
struct WorkerPanicked {};

template <typename R>
using WorkerOutcome = std::variant<R, WorkerSpawnFailed, WorkerPanicked>;

namespace detail {
// Runs `body` on a new thread with a 128 MiB stack and joins it. `body`
// must not throw (the caller wraps it); returns the spawn error text, if any.
std::optional<std::string> run_joined(std::function<void()> body);
void report_worker_failure(const char* what);
}  // namespace detail

// Runs `work` on a fresh, unnamed thread with a large stack and waits for
// it. Running out of memory inside `work` is thrown again on the caller's
// thread as std::bad_alloc; any other exception is caught on that thread and
// reported as WorkerPanicked, it never reaches the caller's thread as such.
template <typename R, typename Work>
WorkerOutcome<R> run_on_worker(Work work) {
  std::optional<R> result;
  bool panicked = false;
  bool out_of_memory = false;
  auto spawn_error = detail::run_joined([&]() noexcept {
    try {
      result.emplace(work());
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    } catch (const std::exception& error) {
      detail::report_worker_failure(error.what());
      panicked = true;
    } catch (...) {
      detail::report_worker_failure("unknown failure");
      panicked = true;
    }
  });
  if (spawn_error) return WorkerSpawnFailed{*spawn_error};
  if (out_of_memory) throw std::bad_alloc();
  if (panicked || !result) return WorkerPanicked{};
  return std::move(*result);
}

}  // namespace kestrimund::python
