#pragma once

#include <string>
#include <utility>
#include <variant>

#include "fol/internal_error.h"

namespace kestrimund {

// The outcome of an operation that can fail on its input: a value or an
// error text meant for the user.
template <typename T>
class Result {
 public:
  static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
  static Result failure(std::string error) { return Result(std::in_place_index<1>, std::move(error)); }

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    require_ok();
    return std::get<0>(state_);
  }
  const T& value() const& {
    require_ok();
    return std::get<0>(state_);
  }
  T&& value() && {
    require_ok();
    return std::get<0>(std::move(state_));
  }
  const std::string& error() const {
    if (ok()) throw InternalError("Result::error called on a success");
    return std::get<1>(state_);
  }

 private:
  template <std::size_t I, typename V>
  Result(std::in_place_index_t<I> tag, V&& v) : state_(tag, std::forward<V>(v)) {}
  void require_ok() const {
    if (!ok()) throw InternalError("Result::value called on a failure: " + std::get<1>(state_));
  }
  std::variant<T, std::string> state_;
};

}  // namespace kestrimund
