// Checks that an object meant for one thread is used only on it: the checker
// remembers the thread that built it, and CHECK_ON_SEQUENCE aborts when an
// operation runs anywhere else, so a stray call from a background task fails
// at once instead of racing. Debug and test builds only; release builds
// compile the checks out.
//
//   struct Model {
//     base::SequenceChecker sequenceChecker{"model"};
//     void update() { CHECK_ON_SEQUENCE(sequenceChecker); ... }
//   };
#pragma once

#include <string_view>
#include <thread>

#ifndef VEXO_SEQUENCE_CHECKS
#ifdef NDEBUG
#define VEXO_SEQUENCE_CHECKS 0
#else
#define VEXO_SEQUENCE_CHECKS 1
#endif
#endif

namespace base {

#if VEXO_SEQUENCE_CHECKS

class SequenceChecker {
 public:
  // `owner` (a literal) names the checked object in the failure message.
  explicit SequenceChecker(std::string_view owner) : owner_(owner), thread_(std::this_thread::get_id()) {}

  bool calledOnValidSequence() const { return std::this_thread::get_id() == thread_; }
  // Off the remembered thread: says which operation came from which thread
  // on stderr and aborts.
  void check(std::string_view operation) const {
    if (!calledOnValidSequence()) fail(operation);
  }

 private:
  [[noreturn]] void fail(std::string_view operation) const;

  std::string_view owner_;
  std::thread::id thread_;
};

#define CHECK_ON_SEQUENCE(checker) (checker).check(__func__)

#else

class SequenceChecker {
 public:
  explicit SequenceChecker(std::string_view) {}
  bool calledOnValidSequence() const { return true; }
};

#define CHECK_ON_SEQUENCE(checker) ((void)0)

#endif

}  // namespace base
