// Output sinks. Writes are fire-and-forget: the reports ignore write errors.
#pragma once

#include <string>
#include <string_view>

namespace base {

class Writer {
 public:
  virtual ~Writer() = default;
  virtual void write(std::string_view bytes) = 0;
};

class StringWriter final : public Writer {
 public:
  void write(std::string_view bytes) override { text_ += bytes; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace base
