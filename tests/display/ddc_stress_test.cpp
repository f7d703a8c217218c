// Many threads on one channel at once, then Close from several of them.
// Meant for ThreadSanitizer (native-tsan) as much as for the checks below.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <vector>
#include <thread>

#include "display/ddc.h"
#include "support/fake_transport.h"

namespace display {
namespace {

using support::FakeTransport;

TEST(DDCStress, EverySlotAnsweredOnceNoOverlapReleasedOnce) {
  constexpr int kThreads = 8;
  constexpr int kOpsPerThread = 400;
  constexpr uint8_t kCodes[] = {0x10, 0x12, 0x62, 0x16, 0x14};  // 14 is not a channel code

  auto s = FakeTransport::allCodes(0, 65535);
  s->failingWrites = {0x16};
  auto opened = DDC::openDDC(std::make_unique<FakeTransport>(s));
  ASSERT_TRUE(opened.has_value());
  std::shared_ptr<DDC> d = *opened;

  // Every request writes a value of its own, so each transport write can be
  // traced back to the one request that asked for it.
  std::atomic<int64_t> nextValue{1};
  struct Request {
    uint8_t code;
    int64_t value;
    base::ResultSlot<WriteResult> slot;
  };
  std::vector<std::vector<Request>> requests(kThreads);
  std::atomic<int> started{0};

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(t + 1);
      started.fetch_add(1);
      while (started.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kOpsPerThread; ++i) {
        uint8_t code = kCodes[rng() % std::size(kCodes)];
        switch (rng() % 10) {
          case 0: (void)d->get(code); break;
          case 1: (void)d->capabilities(); break;
          case 2: (void)d->setAsync(code, nextValue.fetch_add(1)); break;  // nobody waits for it
          default: {
            int64_t value = nextValue.fetch_add(1);
            requests[t].push_back({code, value, d->setAsync(code, value)});
          }
        }
        // Two threads close the channel part-way through.
        if ((t == 0 || t == 1) && i == kOpsPerThread / 2) d->close();
      }
    });
  }
  for (auto& t : threads) t.join();
  d->close();

  std::map<int64_t, uint8_t> written;  // value → code, for every write the transport saw
  for (auto [code, value] : s->written()) EXPECT_TRUE(written.emplace(value, code).second) << "value sent twice";

  size_t answered = 0;
  for (auto& perThread : requests) {
    for (Request& r : perThread) {
      std::optional<WriteResult> result = r.slot.tryReceive();
      ASSERT_TRUE(result.has_value()) << "slot never answered";
      ++answered;
      EXPECT_EQ(result->code, r.code);
      EXPECT_EQ(result->value, r.value);
      bool sent = written.contains(r.value);
      const base::Error& err = result->err;
      if (err.ok()) {
        EXPECT_TRUE(sent) << "success without a write";
      } else if (err.message() == "display: DDC write failed for VCP 16") {
        EXPECT_TRUE(sent);
      } else {
        EXPECT_TRUE(err.is(kErrSuperseded) || err.is(kErrChannelClosed) || err.is(kErrNoRange)) << err.message();
        EXPECT_FALSE(sent) << "value both refused and sent: " << err.message();
      }
    }
  }
  EXPECT_GT(answered, 0u);
  EXPECT_EQ(s->overlaps, 0);
  EXPECT_EQ(s->closes, 1);
  EXPECT_EQ(s->afterClose, 0);
}

// Several channels open to one monitor at once (as a re-detect during a probe
// leaves them), each hammered from threads of its own: the monitor never sees
// two exchanges at a time, whichever channel sends them.
TEST(DDCStress, ChannelsToOneMonitorNeverOverlap) {
  constexpr int kChannels = 4;
  constexpr int kThreadsPerChannel = 2;
  constexpr int kOpsPerThread = 300;
  constexpr uint8_t kCodes[] = {0x10, 0x12, 0x62, 0x60};

  auto s = FakeTransport::allCodes(0, 65535);  // one monitor, one record of its bus
  s->capabilities = "(vcp(10 12 62 60(0F 11)))";
  size_t before = sharedBuses();
  std::vector<std::shared_ptr<DDC>> channels;
  for (int c = 0; c < kChannels; ++c) {
    auto opened = DDC::openDDC(std::make_unique<FakeTransport>(s), "device:monitor-A");
    ASSERT_TRUE(opened.has_value());
    channels.push_back(*opened);
  }
  EXPECT_EQ(sharedBuses(), before + 1);

  std::atomic<int> started{0};
  std::vector<base::ResultSlot<WriteResult>> slots[kChannels * kThreadsPerChannel];
  std::vector<std::thread> threads;
  for (int t = 0; t < kChannels * kThreadsPerChannel; ++t) {
    threads.emplace_back([&, t] {
      DDC& d = *channels[t % kChannels];
      std::mt19937 rng(t + 1);
      started.fetch_add(1);
      while (started.load() < kChannels * kThreadsPerChannel) std::this_thread::yield();
      for (int i = 0; i < kOpsPerThread; ++i) {
        uint8_t code = kCodes[rng() % std::size(kCodes)];
        int64_t value = code == kInputSource ? 0x11 : static_cast<int64_t>(rng() % 100);
        switch (rng() % 4) {
          case 0: (void)d.get(code); break;
          case 1: (void)d.capabilities(); break;
          case 2: (void)d.setAsync(code, value); break;  // nobody waits for it
          default: slots[t].push_back(d.setAsync(code, value));
        }
      }
      // The last thread of one channel closes it while the others still run.
      if (t == kChannels) d.close();
    });
  }
  for (auto& t : threads) t.join();
  for (auto& per : slots)
    for (auto& slot : per) (void)slot.receive();  // every write has ended
  for (auto& d : channels) d->close();

  EXPECT_EQ(s->overlaps, 0);
  EXPECT_EQ(s->closes, kChannels);
  EXPECT_GT(s->written().size(), 0u);
  channels.clear();
  EXPECT_EQ(sharedBuses(), before) << "the monitor's lock outlived its channels";
}

}  // namespace
}  // namespace display
