// os::crypto::Result: the outcome of an operation that can fail, either a
// value or a text saying why there is none. Nothing in os/crypto throws.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace os::crypto {

template <typename T>
class [[nodiscard]] Result {
 public:
  static Result success(T value) {
    Result r;
    r.value_.emplace(std::move(value));
    return r;
  }
  static Result failure(std::string error) {
    Result r;
    r.error_ = std::move(error);
    return r;
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  // The value; only valid when ok().
  const T& value() const& { return value_.value(); }
  T& value() & { return value_.value(); }
  T&& value() && { return std::move(value_).value(); }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }

  // Why there is no value; empty when ok().
  const std::string& error() const { return error_; }

  T valueOr(T fallback) const& { return value_ ? *value_ : std::move(fallback); }
  const std::optional<T>& optional() const& { return value_; }
  std::optional<T> optional() && { return std::move(value_); }

 private:
  Result() = default;
  std::optional<T> value_;
  std::string error_;
};

}  // namespace os::crypto
