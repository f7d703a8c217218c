#include "base/error.h"

namespace base {

Error Error::New(std::string message) {
  return Error(std::make_shared<const Node>(Node{std::move(message), nullptr}));
}

Error Error::Wrap(const Error& cause, std::string message) {
  return Error(std::make_shared<const Node>(Node{std::move(message), cause.node_}));
}

Error Error::Prefix(std::string_view prefix, const Error& cause) {
  std::string text(prefix);
  text += cause.message();
  return Wrap(cause, std::move(text));
}

const std::string& Error::message() const {
  static const std::string nil = "<nil>";
  return node_ ? node_->message : nil;
}

bool Error::Is(const Error& target) const {
  if (!target.node_) return !node_;
  for (const Node* n = node_.get(); n; n = n->cause.get()) {
    if (n == target.node_.get()) return true;
  }
  return false;
}

Error Error::Unwrap() const { return node_ ? Error(node_->cause) : Error(); }

}  // namespace base
