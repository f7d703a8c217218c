#include "display/ddc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "base/strings.h"
#include "support/capabilities_fixtures.h"
#include "support/fake_transport.h"

namespace display {
namespace {

using support::FakeTransport;
using State = FakeTransport::State;

std::shared_ptr<DDC> open(const std::shared_ptr<State>& s) {
  auto d = DDC::openDDC(std::make_unique<FakeTransport>(s));
  EXPECT_TRUE(d.has_value()) << d.error().message();
  return d ? *d : nullptr;
}

// What a channel's error sink was sent, in order.
class SentErrors {
 public:
  DDC::ErrorSink sink() const {
    return [q = q_](const base::Error& err) { q.pushDropOldest(err.message()); };
  }
  // The next one, waited for; "none" when nothing comes.
  std::string next() const { return q_.popFor(std::chrono::seconds(10)).value_or("none"); }
  size_t waiting() const { return q_.size(); }

 private:
  base::BoundedQueue<std::string> q_{64};
};

// Holds the writer inside a write of `code` so later writes stay pending.
void occupyWriter(const std::shared_ptr<State>& s, DDC& d, uint8_t code, int64_t value) {
  {
    std::lock_guard<std::mutex> lock(s->mu);
    s->holdWrites = true;
  }
  d.set(code, value);
  s->awaitHeldWrite();
}

TEST(OpenDDC, ReadsEveryCodeInOrderThenCapabilitiesOnce) {
  auto s = FakeTransport::allCodes();
  s->capabilities = std::string(support::kCapsOffice27);
  auto d = open(s);
  EXPECT_EQ(s->reads, (std::vector<uint8_t>{0x10, 0x12, 0x62, 0x16, 0x18, 0x1A, 0x87, 0x60}));
  EXPECT_EQ(s->capabilityRequests, 1);
  EXPECT_EQ(d->inputs(), (std::vector<int64_t>{0x0F, 0x11, 0x12}));
}

TEST(OpenDDC, NoCodeAnswersReleasesTheTransport) {
  auto s = std::make_shared<State>();
  auto d = DDC::openDDC(std::make_unique<FakeTransport>(s));
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().message(), "display: no DDC/CI answer");
  EXPECT_EQ(s->reads.size(), 8u);
  EXPECT_EQ(s->closes, 1);
  EXPECT_EQ(s->capabilityRequests, 0);
  EXPECT_EQ(s->afterClose, 0);
}

// Which codes get a validated range at open, and the error a write to a code
// without one gets.
TEST(OpenDDC, RangesOnlyFromInBoundsAnswers) {
  struct Case {
    const char* name;
    VCPValue answer;
    bool ranged;
  };
  constexpr Case kCases[] = {
      {"in bounds", {40, 100, true}, true},
      {"current at maximum", {100, 100, true}, true},
      {"maximum 65535", {0, 65535, true}, true},
      {"maximum 0", {0, 0, true}, false},
      {"maximum above 65535", {10, 65536, true}, false},
      {"current above maximum", {101, 100, true}, false},
      {"negative current", {-1, 100, true}, false},
  };
  for (const Case& c : kCases) {
    auto s = std::make_shared<State>();
    s->answers[0x10] = c.answer;  // the only code that answers
    auto d = open(s);
    ASSERT_TRUE(d) << c.name;  // any answer opens the channel
    WriteResult r = d->setAsync(0x10, 0).receive();
    if (c.ranged) {
      EXPECT_TRUE(r.err.ok()) << c.name << ": " << r.err.message();
    } else {
      EXPECT_TRUE(r.err.is(kErrNoRange)) << c.name << ": " << r.err.message();
    }
    WriteResult contrast = d->setAsync(0x12, 50).receive();
    EXPECT_TRUE(contrast.err.is(kErrNoRange)) << c.name;
    EXPECT_EQ(contrast.err.message(), "display: DDC control has no validated range: VCP 12") << c.name;
  }
}

TEST(DDC, ValidationMessages) {
  struct Case {
    const char* name;
    std::string_view capabilities;
    uint8_t code;
    int64_t value;
    const char* want;  // empty: accepted
  };
  const Case cases[] = {
      {"in range", support::kCapsOffice27, 0x10, 100, ""},
      {"zero", support::kCapsOffice27, 0x10, 0, ""},
      {"above maximum", support::kCapsOffice27, 0x10, 101, "display: VCP 10 value 101 outside 0..100"},
      {"negative", support::kCapsOffice27, 0x1A, -1, "display: VCP 1A value -1 outside 0..100"},
      {"unknown code", support::kCapsOffice27, 0x14, 5, "display: DDC control has no validated range: VCP 14"},
      {"advertised input", support::kCapsOffice27, 0x60, 0x11, ""},
      {"input not advertised", support::kCapsOffice27, 0x60, 0x12 + 1, "display: input 13 is not an advertised choice"},
      {"input outside range first", support::kCapsOffice27, 0x60, 0x1AB, "display: VCP 60 value 427 outside 0..255"},
      {"no input list refuses all", support::kCapsNoInputs, 0x60, 0x11,
       "display: input 11 is not an advertised choice"},
      {"no vcp section refuses all", support::kCapsWithoutVCP, 0x60, 0x0F,
       "display: input 0F is not an advertised choice"},
  };
  for (const Case& c : cases) {
    auto s = FakeTransport::allCodes();
    s->answers[0x60] = {.current = 0x0F, .maximum = 255, .ok = true};
    s->capabilities = std::string(c.capabilities);
    auto d = open(s);
    WriteResult r = d->setAsync(c.code, c.value).receive();
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.value, c.value) << c.name;
    EXPECT_EQ(r.err.failed() ? r.err.message() : "", c.want) << c.name;
    d->close();
    // Refused values never reach the monitor.
    EXPECT_EQ(s->written().size(), *c.want ? 0u : 1u) << c.name;
  }
}

TEST(DDC, NewerValuesSupersedePendingOnes) {
  auto s = FakeTransport::allCodes();
  auto d = open(s);
  occupyWriter(s, *d, 0x12, 70);
  auto r20 = d->setAsync(0x10, 20);
  auto r30 = d->setAsync(0x10, 30);
  auto r40 = d->setAsync(0x10, 40);
  // Answered at once, while the writer is still busy.
  WriteResult w20 = r20.receive(), w30 = r30.receive();
  EXPECT_TRUE(w20.err.is(kErrSuperseded));
  EXPECT_EQ(w20.value, 20);
  EXPECT_TRUE(w30.err.is(kErrSuperseded));
  EXPECT_EQ(w30.value, 30);
  EXPECT_EQ(w30.err.message(), "display: DDC request superseded");
  s->release();
  WriteResult w40 = r40.receive();
  EXPECT_TRUE(w40.err.ok());
  EXPECT_EQ(w40.value, 40);
  using W = std::vector<std::pair<uint8_t, int64_t>>;
  EXPECT_EQ(s->written(), (W{{0x12, 70}, {0x10, 40}}));
}

TEST(DDC, WriteAlreadyTakenIsNotSuperseded) {
  auto s = FakeTransport::allCodes();
  auto d = open(s);
  {
    std::lock_guard<std::mutex> lock(s->mu);
    s->holdWrites = true;
  }
  auto first = d->setAsync(0x10, 20);
  s->awaitHeldWrite();  // the writer has taken 20
  auto second = d->setAsync(0x10, 30);
  s->release();
  EXPECT_TRUE(first.receive().err.ok());
  EXPECT_TRUE(second.receive().err.ok());
  using W = std::vector<std::pair<uint8_t, int64_t>>;
  EXPECT_EQ(s->written(), (W{{0x10, 20}, {0x10, 30}}));
}

TEST(DDC, RefusedWriteLeavesThePendingValueQueued) {
  auto s = FakeTransport::allCodes();
  auto d = open(s);
  occupyWriter(s, *d, 0x12, 70);
  auto valid = d->setAsync(0x10, 50);
  WriteResult refused = d->setAsync(0x10, 101).receive();  // answered before the monitor is free
  EXPECT_EQ(refused.err.message(), "display: VCP 10 value 101 outside 0..100");
  SentErrors sent;
  d->setErrorSink(sent.sink());
  d->set(0x10, 102);  // without a slot the error goes to the sink
  s->release();
  WriteResult w = valid.receive();
  EXPECT_TRUE(w.err.ok());
  EXPECT_EQ(w.value, 50);
  EXPECT_EQ(sent.next(), "display: VCP 10 value 102 outside 0..100");
}

TEST(DDC, FailedGetRemovesTheRangeUntilAGoodRead) {
  auto s = FakeTransport::allCodes();
  auto d = open(s);
  s->answers.erase(0x10);
  VCPValue failed = d->get(0x10);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.current, 7);  // whatever the monitor answered
  EXPECT_TRUE(d->setAsync(0x10, 10).receive().err.is(kErrNoRange));

  s->answers[0x10] = {.current = 60, .maximum = 120, .ok = true};
  VCPValue good = d->get(0x10);
  EXPECT_TRUE(good.ok);
  EXPECT_EQ(good.current, 60);
  EXPECT_EQ(good.maximum, 120);
  EXPECT_TRUE(d->setAsync(0x10, 110).receive().err.ok());  // the new maximum holds

  s->answers[0x10] = {.current = 130, .maximum = 120, .ok = true};
  EXPECT_FALSE(d->get(0x10).ok);  // answered, but out of bounds
  EXPECT_TRUE(d->setAsync(0x10, 10).receive().err.is(kErrNoRange));
}

TEST(DDC, WriterRevalidatesAgainstARangeLostMeanwhile) {
  auto s = FakeTransport::allCodes();
  auto d = open(s);
  {
    std::lock_guard<std::mutex> lock(s->mu);
    s->holdReads = true;
    s->answers.erase(0x10);  // the coming read fails
  }
  auto reading = std::async(std::launch::async, [&] { return d->get(0x10); });
  s->awaitHeldRead();                   // Get holds the bus
  auto queued = d->setAsync(0x10, 50);  // still valid when queued
  s->release();
  EXPECT_FALSE(reading.get().ok);
  WriteResult r = queued.receive();
  EXPECT_TRUE(r.err.is(kErrNoRange)) << r.err.message();
  EXPECT_TRUE(s->written().empty());
}

TEST(DDC, GetRefusesCodesOutsideTheChannel) {
  auto s = FakeTransport::allCodes();
  s->answers[0x14] = {.current = 5, .maximum = 10, .ok = true};
  auto d = open(s);
  size_t reads = s->reads.size();
  VCPValue v = d->get(0x14);
  EXPECT_FALSE(v.ok);
  EXPECT_EQ(v.current, 0);
  EXPECT_EQ(s->reads.size(), reads);  // no exchange
}

TEST(DDC, MonitorRefusingAWrite) {
  auto s = FakeTransport::allCodes();
  s->failingWrites = {0x62};
  auto d = open(s);
  WriteResult r = d->setAsync(0x62, 30).receive();
  EXPECT_EQ(r.err.message(), "display: DDC write failed for VCP 62");
  SentErrors sent;
  d->setErrorSink(sent.sink());
  d->set(0x62, 31);
  EXPECT_EQ(sent.next(), "display: DDC write failed for VCP 62");
  d->close();
  EXPECT_EQ(sent.waiting(), 0u) << "told more than once";
}

// Errors from before the sink wait for it, the sixteen newest, each sent
// once and in order; a second sink is not taken.
TEST(DDC, ErrorsBeforeTheSinkKeepTheSixteenNewest) {
  auto s = FakeTransport::allCodes();
  auto d = open(s);
  for (int64_t v = 101; v <= 117; ++v) d->set(0x10, v);
  SentErrors sent, second;
  d->setErrorSink(sent.sink());
  d->setErrorSink(second.sink());
  for (int64_t v = 102; v <= 117; ++v)
    EXPECT_EQ(sent.next(), base::sprintf("display: VCP 10 value %lld outside 0..100", static_cast<long long>(v)));
  d->set(0x10, 118);
  EXPECT_EQ(sent.next(), "display: VCP 10 value 118 outside 0..100");
  d->close();
  EXPECT_EQ(sent.waiting(), 0u);
  EXPECT_EQ(second.waiting(), 0u);
}

// The sink runs without the channel's locks, so it may use the channel; and
// close waits for a call under way, after which nothing more is sent.
TEST(DDC, TheSinkRunsUnlockedAndCloseWaitsForIt) {
  auto s = FakeTransport::allCodes();
  s->failingWrites = {0x62};
  auto d = open(s);
  base::ResultSlot<bool> entered, release;
  std::atomic<bool> returned{false};
  std::atomic<int> calls{0};
  DDC* raw = d.get();
  d->setErrorSink([&, raw](const base::Error&) {
    if (calls++ > 0) return;
    EXPECT_TRUE(raw->get(0x10).ok) << "the bus or the channel's lock was held";
    entered.send(true);
    release.receive();
    returned = true;
  });
  d->set(0x62, 31);
  ASSERT_TRUE(entered.receiveFor(std::chrono::seconds(10)));
  d->set(0x10, 500);  // refused: waits behind the call under way
  auto closing = std::async(std::launch::async, [&] {
    d->close();
    return returned.load();
  });
  // Closing has begun once the channel refuses writes.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!d->setAsync(0x10, 20).receive().err.is(kErrChannelClosed) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  release.send(true);
  EXPECT_TRUE(closing.get()) << "close returned while the sink was still running";
  EXPECT_EQ(calls.load(), 1) << "an error sent once the channel was closing";
}

TEST(DDC, CapabilitiesAskedOnEveryCall) {
  auto s = FakeTransport::allCodes();
  s->capabilities = "(vcp(10))";
  auto d = open(s);
  EXPECT_EQ(d->capabilities(), "(vcp(10))");
  EXPECT_EQ(d->capabilities(), "(vcp(10))");
  EXPECT_EQ(s->capabilityRequests, 3);
  d->close();
  EXPECT_EQ(d->capabilities(), "");
  EXPECT_EQ(s->capabilityRequests, 3);
}

TEST(DDC, CloseAnswersPendingLetsTheExchangeFinishAndReleasesOnce) {
  auto s = FakeTransport::allCodes();
  auto d = open(s);
  SentErrors sent;
  d->setErrorSink(sent.sink());
  {
    std::lock_guard<std::mutex> lock(s->mu);
    s->holdWrites = true;
  }
  auto inProgress = d->setAsync(0x12, 70);
  s->awaitHeldWrite();
  auto pendingA = d->setAsync(0x10, 20);
  auto pendingB = d->setAsync(0x62, 5);
  d->set(0x16, 9);  // pending without a slot: dropped silently

  auto closing = std::async(std::launch::async, [&] { d->close(); });
  WriteResult a = pendingA.receive(), b = pendingB.receive();
  EXPECT_TRUE(a.err.is(kErrChannelClosed));
  EXPECT_EQ(a.err.message(), "display: DDC channel is closed");
  EXPECT_EQ(a.value, 20);
  EXPECT_TRUE(b.err.is(kErrChannelClosed));
  EXPECT_EQ(b.value, 5);
  // The write in progress holds the bus: the transport is not released yet.
  EXPECT_EQ(s->closes, 0);
  EXPECT_FALSE(inProgress.sent());
  s->release();
  closing.get();

  WriteResult finished = inProgress.receive();
  EXPECT_TRUE(finished.err.ok());
  EXPECT_EQ(finished.value, 70);
  EXPECT_EQ(s->closes, 1);
  using W = std::vector<std::pair<uint8_t, int64_t>>;
  EXPECT_EQ(s->written(), (W{{0x12, 70}}));

  // Closed for good.
  EXPECT_FALSE(d->get(0x10).ok);
  EXPECT_TRUE(d->setAsync(0x10, 20).receive().err.is(kErrChannelClosed));
  d->set(0x10, 500);
  d->close();
  EXPECT_EQ(s->closes, 1);
  EXPECT_EQ(s->afterClose, 0);
  EXPECT_EQ(sent.waiting(), 0u) << "a closed channel told of " << sent.next();
}

TEST(DDC, ConcurrentClosesBothReturnAfterTheRelease) {
  auto s = FakeTransport::allCodes();
  auto d = open(s);
  occupyWriter(s, *d, 0x10, 30);
  auto a = std::async(std::launch::async, [&] {
    d->close();
    return s->closes;  // read once Close has returned
  });
  auto b = std::async(std::launch::async, [&] {
    d->close();
    return s->closes;
  });
  s->release();
  EXPECT_EQ(a.get(), 1);
  EXPECT_EQ(b.get(), 1);
}

TEST(DDC, DroppingTheLastReferenceReleasesTheTransport) {
  auto s = FakeTransport::allCodes();
  auto d = open(s);
  d->set(0x10, 10);
  d.reset();
  EXPECT_EQ(s->closes, 1);
}

}  // namespace
}  // namespace display
