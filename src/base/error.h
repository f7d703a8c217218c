// Errors are values. An empty Error means success. Sentinels are fixed errors
// compared by identity; an error wrapped with more context still matches the
// sentinel it wraps.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace base {

class [[nodiscard]] Error {
 public:
  Error() = default;

  // A fresh error; two errors with the same text are still distinct.
  static Error make(std::string message);
  // The same as make; named for fixed errors that callers compare with is().
  static Error sentinel(std::string message) { return make(std::move(message)); }
  // `message` is the whole text of the new error; `cause` stays matchable.
  static Error wrap(const Error& cause, std::string message);
  // "prefix" + cause's text, the usual way to add context.
  static Error prefix(std::string_view prefix, const Error& cause);

  // No operator bool: `if (err)` read as the opposite of `if (result)`.
  bool ok() const { return node_ == nullptr; }
  bool failed() const { return node_ != nullptr; }

  // The text; empty for success.
  const std::string& message() const;

  // True when this error is `target` or wraps it. Identity, not text.
  bool is(const Error& target) const;

  // The error this one wraps, or success.
  Error unwrap() const;

 private:
  struct Node {
    std::string message;
    std::shared_ptr<const Node> cause;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

}  // namespace base
