/*
 * Tests the DDC channel against FakeTransport, whose shared State plays the monitor: a test sets
 * its answers, failures and holds, and reads back what reached it. Opening reads the channel's
 * codes and, if one answers, asks for the capabilities; in-bounds answers become the ranges that
 * writes are checked against. setAsync replies through a slot while a writer sends pending values
 * one at a time. To fix the order of events, a test sets a hold, waits until the exchange is
 * inside the transport, queues its other calls and then calls release.
 */
#include "display/ddc.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/capabilities_fixtures.h"
#include "support/fake_transport.h"

namespace display {
namespace {

using support::FakeTransport;
using State = FakeTransport::State;

std::shared_ptr<DDC> open(const std::shared_ptr<State>& s) {
  auto d = DDC::openDDC(std::make_unique<FakeTransport>(s));
  // The streamed part is evaluated only when the check fails, so error() is not called on a
  // channel that opened.
  EXPECT_TRUE(d.has_value()) << d.error().message();
  return d ? *d : nullptr;
}

using Written = std::vector<std::pair<uint8_t, int64_t>>;

// Holds the writer inside a write of `code` so later writes stay pending;
// the held write's slot.
base::ResultSlot<WriteResult> occupyWriter(const std::shared_ptr<State>& s, DDC& d, uint8_t code, int64_t value) {
  {
    // The hold must be set before the write is queued, or the writer could finish the write before
    // the hold takes effect.
    std::lock_guard<std::mutex> lock(s->mu);
    s->holdWrites = true;
  }
  base::ResultSlot<WriteResult> held = d.setAsync(code, value);
  s->awaitHeldWrite();
  // The caller has to call s->release() before receiving from this slot, since the write does not
  // end while it is held.
  return held;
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
  // All eight codes are tried before giving up. openDDC then releases the transport itself, as no
  // channel is returned that could.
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
    // 0 fits any valid range, so the result depends only on whether opening recorded one.
    WriteResult r = d->setAsync(0x10, 0).receive();
    if (c.ranged) {
      EXPECT_TRUE(r.err.ok()) << c.name << ": " << r.err.message();
    } else {
      EXPECT_TRUE(r.err.is(kErrNoRange)) << c.name << ": " << r.err.message();
    }
    // 0x12 never answered, so it stays without a range even when 0x10 has one: ranges are kept for
    // each code separately.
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
    // A maximum of 255 lets input values pass the range check and reach the check against the
    // advertised list. 0x13 is within 0..255 and is refused as not advertised, while 0x1AB is 427
    // and already fails on the range.
    s->answers[0x60] = {.current = 0x0F, .maximum = 255, .ok = true};
    s->capabilities = std::string(c.capabilities);
    auto d = open(s);
    WriteResult r = d->setAsync(c.code, c.value).receive();
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.value, c.value) << c.name;
    EXPECT_EQ(r.err.failed() ? r.err.message() : "", c.want) << c.name;
    // Closing first ends the channel's work, so no late write can change the count read below.
    d->close();
    // Refused values never reach the monitor.
    EXPECT_EQ(s->written().size(), *c.want ? 0u : 1u) << c.name;
  }
}

TEST(DDC, NewerValuesSupersedePendingOnes) {
  auto s = FakeTransport::allCodes();
  auto d = open(s);
  auto held = occupyWriter(s, *d, 0x12, 70);
  // With the writer held on 0x12, the three values for 0x10 compete for one pending place: 30
  // displaces 20, then 40 displaces 30.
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
  EXPECT_TRUE(held.receive().err.ok());
  EXPECT_EQ(s->written(), (Written{{0x12, 70}, {0x10, 40}}));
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
  EXPECT_EQ(s->written(), (Written{{0x10, 20}, {0x10, 30}}));
}

TEST(DDC, RefusedWriteLeavesThePendingValueQueued) {
  auto s = FakeTransport::allCodes();
  auto d = open(s);
  auto held = occupyWriter(s, *d, 0x12, 70);
  auto valid = d->setAsync(0x10, 50);
  // Validation has to come before displacement. Otherwise 101 would throw out the pending 50 and
  // then be refused itself, leaving nothing to write.
  WriteResult refused = d->setAsync(0x10, 101).receive();  // answered before the monitor is free
  EXPECT_EQ(refused.err.message(), "display: VCP 10 value 101 outside 0..100");
  EXPECT_FALSE(valid.sent()) << "a refused value displaced the pending one";
  s->release();
  WriteResult w = valid.receive();
  EXPECT_TRUE(w.err.ok());
  EXPECT_EQ(w.value, 50);
  EXPECT_TRUE(held.receive().err.ok());
  EXPECT_EQ(s->written(), (Written{{0x12, 70}, {0x10, 50}}));
}

TEST(DDC, FailedGetRemovesTheRangeUntilAGoodRead) {
  auto s = FakeTransport::allCodes();
  auto d = open(s);
  // Without a stored answer the next read fails, and get drops the range of 0..100 gained at
  // opening, so a write of 10 is refused.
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
  // 110 is above the maximum of 100 from opening, so accepting it shows that the read replaced the
  // range and did not just restore it.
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
  // get blocks in the held read, so it runs on another thread while this one queues a write in the
  // meantime.
  auto reading = std::async(std::launch::async, [&] { return d->get(0x10); });
  s->awaitHeldRead();                   // Get holds the bus
  auto queued = d->setAsync(0x10, 50);  // still valid when queued
  // 50 was queued against the old range. After the release the read fails and removes that range,
  // so the writer, which had to wait for the bus, checks again and refuses 50 before it reaches
  // the transport.
  s->release();
  EXPECT_FALSE(reading.get().ok);
  WriteResult r = queued.receive();
  EXPECT_TRUE(r.err.is(kErrNoRange)) << r.err.message();
  EXPECT_TRUE(s->written().empty());
}

TEST(DDC, GetRefusesCodesOutsideTheChannel) {
  auto s = FakeTransport::allCodes();
  // The monitor would answer 0x14 properly, so the refusal below can only come from the channel.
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
  EXPECT_EQ(s->written(), (Written{{0x62, 30}}));  // sent, and the monitor said no
}

TEST(DDC, CapabilitiesAskedOnEveryCall) {
  auto s = FakeTransport::allCodes();
  s->capabilities = "(vcp(10))";
  auto d = open(s);
  EXPECT_EQ(d->capabilities(), "(vcp(10))");
  EXPECT_EQ(d->capabilities(), "(vcp(10))");
  // One request at opening and one for each of the two calls: the string is not cached.
  EXPECT_EQ(s->capabilityRequests, 3);
  d->close();
  EXPECT_EQ(d->capabilities(), "");
  EXPECT_EQ(s->capabilityRequests, 3);
}

TEST(DDC, CloseAnswersPendingLetsTheExchangeFinishAndReleasesOnce) {
  auto s = FakeTransport::allCodes();
  auto d = open(s);
  auto inProgress = occupyWriter(s, *d, 0x12, 70);
  // The two pending writes use different codes, so neither supersedes the other and close has two
  // slots to answer.
  auto pendingA = d->setAsync(0x10, 20);
  auto pendingB = d->setAsync(0x62, 5);

  // close waits for the write in progress, so calling it on this thread would block before the
  // release below is reached.
  auto closing = std::async(std::launch::async, [&] { d->close(); });
  // Both slots must be answered while the write is still held. If close waited for the bus first,
  // these receives would hang, because the release comes later.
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
  EXPECT_EQ(s->written(), (Written{{0x12, 70}}));

  // Closed for good.
  EXPECT_FALSE(d->get(0x10).ok);
  EXPECT_TRUE(d->setAsync(0x10, 20).receive().err.is(kErrChannelClosed));
  d->close();
  EXPECT_EQ(s->closes, 1);
  EXPECT_EQ(s->afterClose, 0);
}

TEST(DDC, ConcurrentClosesBothReturnAfterTheRelease) {
  auto s = FakeTransport::allCodes();
  auto d = open(s);
  auto held = occupyWriter(s, *d, 0x10, 30);
  auto a = std::async(std::launch::async, [&] {
    d->close();
    return s->closes;  // read once Close has returned
  });
  // Whichever close comes second must also wait until the transport is released. If it returned
  // early on seeing the channel already closing, it could read closes as 0.
  auto b = std::async(std::launch::async, [&] {
    d->close();
    return s->closes;
  });
  s->release();
  EXPECT_EQ(a.get(), 1);
  EXPECT_EQ(b.get(), 1);
  EXPECT_TRUE(held.receive().err.ok());  // the write under way finished
}

TEST(DDC, DroppingTheLastReferenceReleasesTheTransport) {
  auto s = FakeTransport::allCodes();
  auto d = open(s);
  // Nothing holds the writer here, so it may or may not have taken the value when the channel goes
  // away; both outcomes are accepted below.
  auto pending = d->setAsync(0x10, 10);
  // This is the only reference, so the channel is destroyed here, and the transport must be
  // released by the time reset returns.
  d.reset();
  EXPECT_EQ(s->closes, 1);
  EXPECT_EQ(s->afterClose, 0);
  // Answered by the time the channel is gone: written, or closed unsent.
  std::optional<WriteResult> r = pending.tryReceive();
  ASSERT_TRUE(r.has_value()) << "the slot outlived the channel unanswered";
  if (r->err.ok()) {
    EXPECT_EQ(s->written(), (Written{{0x10, 10}}));
  } else {
    EXPECT_TRUE(r->err.is(kErrChannelClosed)) << r->err.message();
    EXPECT_TRUE(s->written().empty());
  }
}

}  // namespace
}  // namespace display
