/*
 * Builds errors as constant nodes, each sharing ownership of the cause it wraps, so copies of an
 * Error share one node and matching compares node addresses along the chain.
 */
#include "base/error.h"

namespace base {

Error Error::make(std::string message) {
  return Error(std::make_shared<const Node>(Node{std::move(message), nullptr}));
}

Error Error::wrap(const Error& cause, std::string message) {
  return Error(std::make_shared<const Node>(Node{std::move(message), cause.node_}));
}

Error Error::prefix(std::string_view prefix, const Error& cause) {
  std::string text(prefix);
  text += cause.message();
  return wrap(cause, std::move(text));
}

const std::string& Error::message() const {
  // Static, because the function returns a reference that must outlive the call.
  static const std::string kNone;
  return node_ ? node_->message : kNone;
}

bool Error::is(const Error& target) const {
  // An empty target stands for success, which only an empty error matches.
  if (!target.node_) return !node_;
  for (const Node* n = node_.get(); n; n = n->cause.get()) {
    if (n == target.node_.get()) return true;
  }
  return false;
}

Error Error::unwrap() const { return node_ ? Error(node_->cause) : Error(); }

}  // namespace base
