// Result<T>: a value or an Error, the return type of fallible operations.
// (A small stand-in for std::expected, which clang 14 cannot compile with
// libstdc++ 12; the fuzzers are built with clang.)
#pragma once

#include <cassert>
#include <utility>
#include <variant>

#include "base/error.h"

namespace base {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}     // NOLINT: implicit by design
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {  // NOLINT
    assert(std::get<1>(v_).failed() && "a Result error must not be success");
  }

  bool has_value() const { return v_.index() == 0; }
  // True means a value, as for std::expected and base::Error's ok().
  explicit operator bool() const { return has_value(); }
  bool ok() const { return has_value(); }
  bool failed() const { return !has_value(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

  // Success when a value is held.
  Error error() const { return has_value() ? Error() : std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace base

// Early return of the error of a Result (yielding its value) or of an Error.
#define TRY(expr)                                 \
  ({                                              \
    auto&& try_result_ = (expr);                  \
    if (!try_result_) return try_result_.error(); \
    std::move(*try_result_);                      \
  })
#define TRY_ERR(expr)                                                              \
  do {                                                                             \
    if (::base::Error try_error_ = (expr); try_error_.failed()) return try_error_; \
  } while (0)
