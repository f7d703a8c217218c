/*
 * Reports a call from the wrong thread and aborts; the message is built first, written in one call
 * and flushed, because abort need not flush streams.
 */
#include "base/sequence_checker.h"

#if VEXO_SEQUENCE_CHECKS

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace base {

void SequenceChecker::fail(std::string_view operation) const {
  std::ostringstream text;
  text << owner_ << ": " << operation << " called on thread " << std::this_thread::get_id() << ", but the " << owner_
       << " belongs to thread " << thread_ << "\n";
  const std::string message = text.str();
  std::fputs(message.c_str(), stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace base

#endif
