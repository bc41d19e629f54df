#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kestrimund::tokenizer {

// Either a value or an error text for the user. Kept inside the tokenizer
// namespace so the library has no dependency on the rest of the project.
template <typename T>
class TokenizerResult {
 public:
  static TokenizerResult success(T value) { return TokenizerResult(std::in_place_index<0>, std::move(value)); }
  static TokenizerResult failure(std::string error) {
    return TokenizerResult(std::in_place_index<1>, std::move(error));
  }

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Calling value() on a failure or error() on a success throws
  // std::bad_variant_access: that is a bug in the caller, not an input error.
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const std::string& error() const { return std::get<1>(state_); }

 private:
  template <std::size_t I, typename V>
  TokenizerResult(std::in_place_index_t<I> tag, V&& v) : state_(tag, std::forward<V>(v)) {}
  std::variant<T, std::string> state_;
};

}  // namespace kestrimund::tokenizer
