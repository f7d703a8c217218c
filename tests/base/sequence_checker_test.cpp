/*
 * Checks which thread a SequenceChecker accepts, by asking it through calledOnValidSequence and by
 * calling Counter's bump, which runs CHECK_ON_SEQUENCE ahead of a plain increment. Helper threads
 * are joined before their results are read, so the plain locals need no lock.
 */
#include "base/sequence_checker.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace base {
namespace {

struct Counter {
  SequenceChecker sequenceChecker{"counter"};
  int n = 0;
  void bump() {
    CHECK_ON_SEQUENCE(sequenceChecker);
    ++n;
  }
};

TEST(SequenceChecker, TestBuildsHaveTheChecksOn) { EXPECT_TRUE(VEXO_SEQUENCE_CHECKS); }

TEST(SequenceChecker, CallsOnTheCreatingThreadPass) {
  Counter c;
  c.bump();
  c.bump();
  EXPECT_EQ(c.n, 2);
  EXPECT_TRUE(c.sequenceChecker.calledOnValidSequence());
  bool elsewhere = true;
  std::thread([&] { elsewhere = c.sequenceChecker.calledOnValidSequence(); }).join();
  EXPECT_FALSE(elsewhere);
}

// The checker belongs to the thread that built it, not to the first caller.
TEST(SequenceChecker, BuiltOnAnotherThreadItBelongsThere) {
  std::unique_ptr<Counter> c;
  std::thread([&] { c = std::make_unique<Counter>(); }).join();
  EXPECT_FALSE(c->sequenceChecker.calledOnValidSequence());
}

TEST(SequenceCheckerDeathTest, ACallFromAnotherThreadAbortsNamingTheOperation) {
  // The threadsafe style runs the test binary again for the death test instead of only forking,
  // which matters as the statement starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Counter c;
  EXPECT_DEATH(std::thread([&] { c.bump(); }).join(),
               "counter: bump called on thread [0-9]+, but the counter belongs to thread [0-9]+");
}

}  // namespace
}  // namespace base
