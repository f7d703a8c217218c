// Calls carried to an owning thread with a time-out, in every order the
// two threads can meet in.
#include "platform/call_relay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace platform {
namespace {

using std::chrono::milliseconds;
using Outcome = CallRelay::Outcome;

TEST(CallRelay, TheOwnerRunsACallInTime) {
  CallRelay relay(4);
  int ran = 0;
  std::thread owner;
  const Outcome got = relay.call([&] { ++ran; }, milliseconds(60000),
                                 [&] {
                                   owner = std::thread([&] { relay.runQueued(); });
                                   return true;
                                 });
  owner.join();
  EXPECT_EQ(got, Outcome::kDone);
  EXPECT_EQ(ran, 1);
}

// A stalled owning thread: the caller gives up, and the call, once the
// owner gets to its queue, is not run on a stack that is gone.
TEST(CallRelay, ACallNotStartedInTimeIsAbandonedAndNeverRun) {
  CallRelay relay(4);
  bool ran = false;
  {
    auto body = [&] { ran = true; };
    EXPECT_EQ(relay.call(body, milliseconds(20), [] { return true; }), Outcome::kTimedOut);
  }
  relay.runQueued();
  EXPECT_FALSE(ran);
}

TEST(CallRelay, ACallStartedBeforeTheTimeOutIsWaitedFor) {
  CallRelay relay(4);
  constexpr milliseconds kTimeout(20);
  std::atomic<bool> finished{false};
  std::thread owner;
  const Outcome got = relay.call(
      [&] {
        // Still running well after the caller's time-out.
        const auto until = std::chrono::steady_clock::now() + 5 * kTimeout;
        while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(1));
        finished = true;
      },
      kTimeout,
      [&] {
        owner = std::thread([&] { relay.runQueued(); });
        return true;
      });
  EXPECT_EQ(got, Outcome::kDone);
  EXPECT_TRUE(finished) << "the caller returned while its call was running";
  owner.join();
}

TEST(CallRelay, AFullQueueAndAClosedRelayRefuseAtOnce) {
  CallRelay relay(2);
  std::atomic<int> queued{0};
  auto waitLong = [&] {
    return std::async(std::launch::async, [&] {
      return relay.call([] {}, milliseconds(60000),
                        [&] {
                          ++queued;
                          return true;
                        });
    });
  };
  auto first = waitLong();
  auto second = waitLong();
  while (queued < 2) std::this_thread::yield();
  EXPECT_EQ(relay.call([] { ADD_FAILURE() << "ran"; }, milliseconds(60000), [] { return true; }), Outcome::kRefused);
  relay.close();
  EXPECT_EQ(first.get(), Outcome::kRefused);
  EXPECT_EQ(second.get(), Outcome::kRefused);
  EXPECT_EQ(relay.call([] { ADD_FAILURE() << "ran"; }, milliseconds(60000), [] { return true; }), Outcome::kRefused);
}

TEST(CallRelay, AnOwnerThatCannotBeToldRefusesTheCall) {
  CallRelay relay(4);
  bool ran = false;
  EXPECT_EQ(relay.call([&] { ran = true; }, milliseconds(60000), [] { return false; }), Outcome::kRefused);
  relay.runQueued();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace platform
