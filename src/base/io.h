// Output sinks. Writes return nothing so that a report is written straight
// through; a sink that can fail keeps the error for its owner (base::File's
// close), and the standard streams drop theirs: there is nowhere to say so.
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
