/*
 * Checks how the store follows a monitor setting from request to outcome, at three levels. The
 * first tests drive the record kept per code directly on the main thread and compare the view
 * derived from it. The next run the follow-up task with counters in place of a monitor, to pin
 * down when it reports, reads back or stops. The last go through a started store and a fake
 * monitor: the work happens in the background and its results are posted to the main loop, so a
 * test has to drain or poll before it looks at the outcome.
 */
#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

#include "store_fixture.h"

namespace app {
namespace {

// ---- the record's state machine, on the main thread --------------------------

struct Step {
  // Each kind stands for one call on the record. kLAN is the odd one: its presence in a case moves
  // the whole case to the record in s.lan instead of the monitor's.
  enum Kind { kBegin, kRead, kFail, kObserve, kLAN, kDiscard } kind;
  int value = 0;
  int maximum = 0;
  // Read by two kinds only: kRead hands it on as it is, kLAN inverts it, because
  // finishLANAdjustment takes a flag that means failure.
  bool ok = true;
};

struct MachineCase {
  const char* name;
  uint8_t code;
  std::vector<Step> steps;
  Outcome outcome;
  // Left empty, the percent is not checked at all; it does not mean that the view has none.
  std::optional<double> percent;  // the percent it names, where it names one
  bool pending;
  bool retry;
};

TEST(StoreFeedback, StateMachine) {
  using K = Step::Kind;
  // Value and maximum are judged together: 50 of 100 read back as 50 of 255 is about 19.6 percent,
  // so it differs. A read with maximum 0 gives no percent, so the view keeps the requested one, 30
  // of 60 or 50 percent. A report changes the outcome only once a request has ended: while one is
  // pending, or before any was made, it leaves the outcome alone.
  const MachineCase cases[] = {
      {"request started", 0x10, {{K::kBegin, 50, 100}}, Outcome::kAdjusting, 50, true, false},
      {"applied", 0x10, {{K::kBegin, 50, 100}, {K::kRead, 50, 100}}, Outcome::kApplied, {}, false, false},
      {"read-back differs", 0x10, {{K::kBegin, 50, 100}, {K::kRead, 51, 100}}, Outcome::kDiffers, 51, false, true},
      {"same value, other maximum",
       0x10,
       {{K::kBegin, 50, 100}, {K::kRead, 50, 255}},
       Outcome::kDiffers,
       50 * 100.0 / 255,
       false,
       true},
      {"no read-back", 0x10, {{K::kBegin, 50, 100}, {K::kRead, 0, 0, false}}, Outcome::kUnconfirmed, 50, false, true},
      {"read with maximum 0", 0x12, {{K::kBegin, 30, 60}, {K::kRead, 30, 0}}, Outcome::kUnconfirmed, 50, false, true},
      {"write failed", 0x10, {{K::kBegin, 50, 100}, {K::kFail}}, Outcome::kFailed, {}, false, true},
      {"later report differs from applied",
       0x10,
       {{K::kBegin, 50, 100}, {K::kRead, 50, 100}, {K::kObserve, 60, 100}},
       Outcome::kDiffers,
       60,
       false,
       true},
      {"later report equal to applied",
       0x10,
       {{K::kBegin, 50, 100}, {K::kRead, 50, 100}, {K::kObserve, 50, 100}},
       Outcome::kApplied,
       {},
       false,
       false},
      {"report while pending",
       0x10,
       {{K::kBegin, 50, 100}, {K::kObserve, 60, 100}},
       Outcome::kAdjusting,
       50,
       true,
       false},
      {"report before any request", 0x10, {{K::kObserve, 30, 100}}, Outcome::kNone, {}, false, false},
      {"report of maximum 0 ignored",
       0x10,
       {{K::kBegin, 50, 100}, {K::kRead, 50, 100}, {K::kObserve, 60, 0}},
       Outcome::kApplied,
       {},
       false,
       false},
      {"new request after differs",
       0x10,
       {{K::kBegin, 50, 100}, {K::kRead, 51, 100}, {K::kBegin, 60, 100}, {K::kRead, 60, 100}},
       Outcome::kApplied,
       {},
       false,
       false},
      {"failed, then a report",
       0x10,
       {{K::kBegin, 50, 100}, {K::kFail}, {K::kObserve, 40, 100}},
       Outcome::kDiffers,
       40,
       false,
       true},
      {"LAN volume confirmed", 0x62, {{K::kBegin, 45, 100}, {K::kLAN, 45}}, Outcome::kApplied, {}, false, false},
      {"LAN volume overshot", 0x62, {{K::kBegin, 41, 100}, {K::kLAN, 42}}, Outcome::kDiffers, 42, false, true},
      {"LAN volume failed", 0x62, {{K::kBegin, 45, 100}, {K::kLAN, 40, 0, false}}, Outcome::kFailed, {}, false, true},
      {"LAN without a record", 0x62, {{K::kLAN, 40}}, Outcome::kNone, {}, false, false},
      {"discarded", 0x10, {{K::kBegin, 50, 100}, {K::kDiscard}}, Outcome::kNone, {}, false, false},
  };
  support::TestMainLoop loop;
  for (const MachineCase& c : cases) {
    // A new store for each case, so that no record or revision carries over from the row before.
    Store s(loop, {});
    MonitorControl& m = s.shown();
    // The LAN volume's record is the remote's own.
    const bool lan = std::any_of(c.steps.begin(), c.steps.end(), [](const Step& st) { return st.kind == K::kLAN; });
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case K::kBegin:
          if (lan) {
            // The begin goes straight to the record, and the view is taken from it as well, so
            // c.code plays no part in the LAN rows.
            beginRequest(s.lan.volumeAdjustment, step.value, step.maximum);
          } else {
            m.beginAdjustment(c.code, step.value, step.maximum);
          }
          break;
        case K::kRead: m.finishAdjustmentRead(c.code, step.value, step.maximum, step.ok); break;
        case K::kFail: m.failAdjustment(c.code); break;
        case K::kObserve: m.observeActual(c.code, step.value, step.maximum); break;
        case K::kLAN: s.finishLANAdjustment(step.value, !step.ok); break;
        case K::kDiscard: m.discardAdjustment(c.code); break;
      }
    }
    FeedbackView v = lan ? viewOf(s.lan.volumeAdjustment) : m.feedbackOf(c.code);
    EXPECT_EQ(v.outcome, c.outcome) << c.name;
    if (c.percent) {
      EXPECT_DOUBLE_EQ(v.percent, *c.percent) << c.name;
    }
    EXPECT_EQ(v.pending, c.pending) << c.name;
    EXPECT_EQ(v.retry, c.retry) << c.name;
  }
}

// The number returned by beginAdjustment goes up by one with each request on the same code, and a
// new request cancels the follow-up of the one before it.
TEST(StoreFeedback, ABeginCancelsThePreviousRequest) {
  support::TestMainLoop loop;
  Store s(loop, {});
  EXPECT_EQ(s.shown().beginAdjustment(0x10, 40, 100), 1u);
  // Copied out because the next begin puts a new signal into the record. The copy must still see
  // the cancel, so copies of a signal share one state.
  base::CancelSignal first = *s.shown().feedback[0x10].cancel;
  EXPECT_EQ(s.shown().beginAdjustment(0x10, 60, 100), 2u);
  EXPECT_TRUE(first.cancelled());
  EXPECT_FALSE(s.shown().feedback[0x10].cancel->cancelled());
  base::CancelSignal second = *s.shown().feedback[0x10].cancel;
  // Discarding has to cancel before the records go; otherwise a follow-up would go on for a
  // request nobody tracks.
  s.shown().discardAdjustments();
  EXPECT_TRUE(second.cancelled());
  EXPECT_TRUE(s.shown().feedback.empty());
}

TEST(StoreFeedback, AReadBackShowsTheValue) {
  support::TestMainLoop loop;
  Store s(loop, {});
  // Two controls, so that the test can tell an update of the matching code from one that touches
  // the whole list.
  s.shown().controls = {{0x12, "对比度", 10, 100}, {0x87, "锐度", 5, 10}};
  s.shown().beginAdjustment(0x10, 50, 100);
  // Brightness and volume are kept as percents, so 60 of 200 shows as 30 and, below, 25 of 50 as
  // 50. The entries in controls keep the raw value and maximum instead.
  s.shown().finishAdjustmentRead(0x10, 60, 200, true);
  EXPECT_EQ(s.shown().brightness, 30);
  EXPECT_EQ(s.shown().maxima[0x10], 200);
  s.shown().beginAdjustment(0x62, 50, 100);
  s.shown().finishAdjustmentRead(0x62, 25, 50, true);
  EXPECT_EQ(s.shown().volume, 50);
  s.shown().beginAdjustment(0x12, 40, 100);
  s.shown().finishAdjustmentRead(0x12, 41, 120, true);
  EXPECT_EQ(s.shown().controls[0].value, 41);
  EXPECT_EQ(s.shown().controls[0].max, 120);
  EXPECT_EQ(s.shown().controls[1].value, 5);  // other codes untouched
}

TEST(StoreFeedback, AFailedWriteReturnsToTheLastReportedValue) {
  support::TestMainLoop loop;
  Store s(loop, {});
  s.shown().brightness = 30;
  // Arguments are the code, the maximum and a percent. This is the value a failed write goes back
  // to; the 80 set next plays the slider that has already moved ahead.
  s.shown().rememberActual(0x10, 100, 30);
  s.shown().brightness = 80;
  s.shown().beginAdjustment(0x10, 80, 100);
  s.shown().failAdjustment(0x10);
  EXPECT_EQ(s.shown().brightness, 30);
  EXPECT_EQ(s.shown().feedbackOf(0x10).outcome, Outcome::kFailed);

  // Nothing reported yet: the value on show stays.
  s.shown().volume = 70;
  s.shown().beginAdjustment(0x62, 70, 100);
  s.shown().failAdjustment(0x62);
  EXPECT_EQ(s.shown().volume, 70);
}

TEST(StoreFeedback, RememberActualOnlyBeforeTheFirstRequest) {
  support::TestMainLoop loop;
  Store s(loop, {});
  s.shown().rememberActual(0x10, 0, 40);  // no maximum: nothing
  EXPECT_TRUE(s.shown().feedback.empty());
  s.shown().rememberActual(0x10, 255, 50);  // 127.5 → 128
  EXPECT_EQ(s.shown().feedback[0x10].actual, 128);
  EXPECT_EQ(s.shown().feedback[0x10].maximum, 255);
  // A value is already remembered, so this one is ignored. Had it been taken, the actual value
  // would be 10 percent of 255, 25.5 rounded to 26.
  s.shown().rememberActual(0x10, 255, 10);
  EXPECT_EQ(s.shown().feedback[0x10].actual, 128);
}

// The target is scaled by new over old maximum and rounded: 50 of 100 becomes 127.5 and so 128 of
// 255, and 128 of 255 becomes 50.2 and so 50 of 100. Input out of range is refused with 0 and
// false, never clamped.
TEST(StoreFeedback, RescaleRetryTarget) {
  struct Case {
    const char* name;
    int target, oldMaximum, newMaximum;
    int want;
    bool ok;
  };
  const Case cases[] = {
      {"same maximum", 50, 100, 100, 50, true},    {"half rounds away from zero", 50, 100, 255, 128, true},
      {"down", 128, 255, 100, 50, true},           {"largest new maximum", 100, 100, 65535, 65535, true},
      {"new maximum 0", 50, 100, 0, 0, false},     {"new maximum above 65535", 50, 100, 65536, 0, false},
      {"old maximum 0", 50, 0, 100, 0, false},     {"target above the old maximum", 101, 100, 100, 0, false},
      {"negative target", -1, 100, 100, 0, false},
  };
  for (const Case& c : cases) {
    auto [value, ok] = rescaleRetryTarget(c.target, c.oldMaximum, c.newMaximum);
    EXPECT_EQ(value, c.want) << c.name;
    EXPECT_EQ(ok, c.ok) << c.name;
  }
}

// ---- the follow-up task --------------------------------------------------------

struct IOLog {
  // Atomic because the callbacks count on the thread that runs the task, which in two of the tests
  // is not the test's own.
  std::atomic<int> written{0}, reads{0}, finished{0};
};

// Runs the task on the calling thread with a read that answers 5 of 10. onRead is called inside
// the read, before it returns, so a test can act while the read is under way.
void runIO(const base::ResultSlot<display::WriteResult>& slot, const base::CancelSignal& cancel, IOLog& log,
           std::function<void()> onRead = nullptr) {
  runAdjustmentIO(
      slot, cancel,
      [&] {
        ++log.reads;
        if (onRead) onRead();
        return display::VCPValue{.current = 5, .maximum = 10, .ok = true};
      },
      [&](const display::WriteResult&) { ++log.written; }, [&](const display::VCPValue&) { ++log.finished; });
}

TEST(AdjustmentIO, CancelWakesTheWaitForTheWrite) {
  base::ResultSlot<display::WriteResult> slot;  // never filled
  base::CancelSignal cancel;
  IOLog log;
  std::thread t([&] { runIO(slot, cancel, log); });
  // This may run before the thread has reached its wait, or after. Both orders must end the same
  // way, so the signal has to stay set once fired.
  cancel.cancel();
  t.join();
  EXPECT_EQ(log.written + log.reads + log.finished, 0);
}

TEST(AdjustmentIO, CancelWakesTheReadBackDelay) {
  base::ResultSlot<display::WriteResult> slot;
  base::CancelSignal cancel;
  IOLog log;
  // Filled before the thread starts, so the task gets past the wait for the write and the cancel
  // can only meet it later.
  slot.send({.code = 0x10, .value = 5});
  std::thread t([&] {
    runAdjustmentIO(
        slot, cancel,
        [&] {
          ++log.reads;
          return display::VCPValue{};
        },
        [&](const display::WriteResult&) {
          ++log.written;
          cancel.cancel();  // fired while the task is about to wait
        },
        [&](const display::VCPValue&) { ++log.finished; });
  });
  t.join();
  EXPECT_EQ(log.written, 1);
  EXPECT_EQ(log.reads, 0);
  EXPECT_EQ(log.finished, 0);
}

TEST(AdjustmentIO, AFailedWriteIsNotReadBack) {
  base::ResultSlot<display::WriteResult> slot;
  base::CancelSignal cancel;
  IOLog log;
  // The written callback runs for a failed write too, as that is how the failure gets reported;
  // only the read-back is left out.
  slot.send({.code = 0x10, .value = 5, .err = base::Error::make("refused")});
  runIO(slot, cancel, log);
  EXPECT_EQ(log.written, 1);
  EXPECT_EQ(log.reads, 0);
}

TEST(AdjustmentIO, CancelledDuringTheReadReportsNothing) {
  base::ResultSlot<display::WriteResult> slot;
  base::CancelSignal cancel;
  IOLog log;
  slot.send({.code = 0x10, .value = 5});
  // The read still returns a good value after the cancel. It must be dropped, so reads is 1 while
  // finished stays 0.
  runIO(slot, cancel, log, [&] { cancel.cancel(); });
  EXPECT_EQ(log.written, 1);
  EXPECT_EQ(log.reads, 1);
  EXPECT_EQ(log.finished, 0);
  // And the whole way through without a cancel.
  base::ResultSlot<display::WriteResult> again;
  again.send({.code = 0x10, .value = 5});
  IOLog full;
  runIO(again, base::CancelSignal(), full);
  EXPECT_EQ(full.finished, 1);
}

// ---- through the store and a monitor -------------------------------------------

class StoreAdjustment : public StoreTest {
 protected:
  // Monitor A answers 30 and B keeps the fixture's 50, so the brightness on show tells which of
  // the two was read. The answer is set before start() because the store reads the monitor while
  // starting.
  void SetUp() override {
    attach(0, true);
    attach(1);
    answer(kIdA, 0x10, 30, 100);
    start();
    drain();
    ASSERT_TRUE(s_->shown().hasBrightness);
  }
  // Counts from the start of the store, the reads made while starting included, so callers compare
  // a difference.
  int readsOf(uint8_t code) {
    int n = 0;
    with(kIdA, [&](auto& st) { n = static_cast<int>(std::count(st.reads.begin(), st.reads.end(), code)); });
    return n;
  }
  std::vector<std::pair<uint8_t, int64_t>> writes() { return monitorFor(kIdA)->written(); }
  // Asks for the monitor on show at the time of the call, so after a switch it speaks of the newly
  // selected one.
  Outcome outcome() { return s_->feedbackOf(s_->shown(), 0x10).outcome; }
  double percent() { return s_->feedbackOf(s_->shown(), 0x10).percent; }
};

TEST_F(StoreAdjustment, SentThenApplied) {
  // Holding the read-back keeps the request in kSent long enough to be seen; without it the state
  // could pass between two polls.
  with(kIdA, [](auto& st) { st.holdReads = true; });
  s_->shown().setBrightness(80);
  EXPECT_EQ(outcome(), Outcome::kAdjusting);
  EXPECT_EQ(percent(), 80);
  EXPECT_TRUE(s_->feedbackOf(s_->shown(), 0x10).pending);
  // Polled rather than drained: the held read keeps its task alive, and drain() would run into its
  // deadline.
  ASSERT_TRUE(runUntil([&] { return outcome() == Outcome::kSent; })) << outcome();
  EXPECT_EQ(percent(), 80);
  EXPECT_TRUE(s_->feedbackOf(s_->shown(), 0x10).pending);
  monitorFor(kIdA)->awaitHeldRead();
  // Set while the read is held, which picks it up on release. With the old answer of 30 the
  // outcome would be kDiffers.
  answer(kIdA, 0x10, 80, 100);
  release();
  drain();
  EXPECT_EQ(outcome(), Outcome::kApplied);
  EXPECT_FALSE(s_->feedbackOf(s_->shown(), 0x10).pending);
  EXPECT_EQ(s_->shown().brightness, 80);
  EXPECT_EQ(writes(), (std::vector<std::pair<uint8_t, int64_t>>{{0x10, 80}}));
}

TEST_F(StoreAdjustment, DiffersThenRetryWritesTheTargetAgain) {
  // The monitor goes on reporting 51 while 50 is written, which is what makes the outcome differ.
  answer(kIdA, 0x10, 51, 100);
  s_->shown().setDDC(0x10, 50);
  drain();
  EXPECT_EQ(outcome(), Outcome::kDiffers);
  EXPECT_EQ(percent(), 51);
  EXPECT_TRUE(s_->feedbackOf(s_->shown(), 0x10).retry);
  EXPECT_EQ(s_->shown().brightness, 51);
  answer(kIdA, 0x10, 50, 100);
  s_->retry(s_->shown(), 0x10);
  EXPECT_EQ(outcome(), Outcome::kAdjusting);
  // The retry names the target at once, not the 51 last read.
  EXPECT_EQ(percent(), 50);
  drain();
  EXPECT_EQ(outcome(), Outcome::kApplied);
  // The monitor already reports 50 when the retry starts, and the target is written again all the
  // same.
  EXPECT_EQ(writes(), (std::vector<std::pair<uint8_t, int64_t>>{{0x10, 50}, {0x10, 50}}));
}

TEST_F(StoreAdjustment, RetryRescalesToTheNewMaximum) {
  answer(kIdA, 0x10, 51, 100);
  s_->shown().setDDC(0x10, 50);
  drain();
  ASSERT_TRUE(s_->feedbackOf(s_->shown(), 0x10).retry);
  answer(kIdA, 0x10, 128, 255);  // the monitor now counts to 255
  // The retry reads the monitor first and scales the old target to the maximum it finds: 50 of 100
  // is 127.5 of 255, written as 128.
  s_->retry(s_->shown(), 0x10);
  drain();
  EXPECT_EQ(writes().back(), (std::pair<uint8_t, int64_t>{0x10, 128}));
  EXPECT_EQ(s_->shown().maxima[0x10], 255);
  EXPECT_EQ(outcome(), Outcome::kApplied);
  // The slider follows the read-back, about 50.2 percent, not the 50 that was asked for.
  EXPECT_EQ(s_->shown().brightness, 128.0 * 100 / 255);
}

TEST_F(StoreAdjustment, RetryWithAnUnusableMaximumFails) {
  answer(kIdA, 0x10, 51, 100);
  s_->shown().setDDC(0x10, 50);
  drain();
  // 70000 is above 65535, the largest maximum rescaleRetryTarget accepts, so the retry ends after
  // its read and before any write.
  answer(kIdA, 0x10, 5, 70000);
  size_t before = writes().size();
  s_->retry(s_->shown(), 0x10);
  drain();
  EXPECT_EQ(outcome(), Outcome::kFailed);
  EXPECT_EQ(writes().size(), before);

  // A retry read that fails fails too.
  answer(kIdA, 0x10, 0, 0, false);
  // A failed outcome still offers a retry, so this second one does run.
  s_->retry(s_->shown(), 0x10);
  drain();
  EXPECT_EQ(outcome(), Outcome::kFailed);
  EXPECT_EQ(writes().size(), before);
}

TEST_F(StoreAdjustment, RetryNeedsARetryState) {
  s_->retry(s_->shown(), 0x10);  // no record
  with(kIdA, [](auto& st) { st.holdWrites = true; });
  s_->shown().setBrightness(70);
  s_->retry(s_->shown(), 0x10);  // pending
  // Still the first revision: neither the retry without a record nor the one during a pending
  // request has begun a new request.
  EXPECT_EQ(s_->shown().feedback[0x10].revision, 1u);
  release();
  drain();
}

TEST_F(StoreAdjustment, NoWriteWithoutAChannelOrAMaximum) {
  s_->shown().writeAdjustment(0x10, 5, 0);
  EXPECT_FALSE(s_->feedbackOf(s_->shown(), 0x10).pending);
  // Moving the pointer out leaves the control without a channel. It is kept here and put back
  // below, so that the store has it again when it shuts down.
  std::shared_ptr<display::DDC> channel = std::move(s_->shown().ddc);
  s_->shown().writeAdjustment(0x10, 5, 100);
  EXPECT_FALSE(s_->feedbackOf(s_->shown(), 0x10).pending);
  s_->shown().ddc = channel;
  drain();
  EXPECT_TRUE(writes().empty());
}

TEST_F(StoreAdjustment, AFailedWriteReturnsTheSliderToTheReportedValue) {
  with(kIdA, [](auto& st) { st.failingWrites.insert(0x10); });
  s_->shown().setBrightness(80);
  EXPECT_EQ(s_->shown().brightness, 80);
  drain();
  EXPECT_EQ(outcome(), Outcome::kFailed);
  // Back to the 30 read while the store started, the last value the monitor itself reported.
  EXPECT_EQ(s_->shown().brightness, 30);
  EXPECT_TRUE(s_->feedbackOf(s_->shown(), 0x10).retry);
}

TEST_F(StoreAdjustment, TwoQuickRequestsReadBackOnce) {
  int before = readsOf(0x10);
  // The first write must not finish before the second request is made, or each request would get
  // its own read-back.
  with(kIdA, [](auto& st) { st.holdWrites = true; });
  s_->shown().setBrightness(60);
  s_->shown().setBrightness(70);
  EXPECT_EQ(outcome(), Outcome::kAdjusting);
  EXPECT_EQ(percent(), 70);
  answer(kIdA, 0x10, 70, 100);
  release();
  drain();
  EXPECT_EQ(outcome(), Outcome::kApplied);
  // The second request cancels the follow-up of the first, so only the latest value is read back.
  EXPECT_EQ(readsOf(0x10) - before, 1);
  EXPECT_EQ(s_->shown().feedback[0x10].revision, 2u);
}

TEST_F(StoreAdjustment, ADragOnASlowMonitorEndsOnTheLastValue) {
  with(kIdA, [](auto& st) { st.delay = std::chrono::milliseconds(2); });
  answer(kIdA, 0x10, 70, 100);
  // From 31 to 70 there are 40 requests, hence revision 40 below. How many of the values in
  // between reach the monitor is left open; only the last write is checked.
  for (int percent = 31; percent <= 70; ++percent) {
    s_->shown().setBrightness(percent);
    loop_.runPending();  // results of earlier requests arrive meanwhile
  }
  drain();
  EXPECT_EQ(outcome(), Outcome::kApplied);
  EXPECT_EQ(s_->shown().brightness, 70);
  EXPECT_EQ(writes().back(), (std::pair<uint8_t, int64_t>{0x10, 70}));
  EXPECT_EQ(s_->shown().feedback[0x10].revision, 40u);
}

TEST_F(StoreAdjustment, SelectingAnotherMonitorDropsTheRequest) {
  with(kIdA, [](auto& st) { st.holdWrites = true; });
  s_->shown().setBrightness(80);
  // Waits until the write has reached the monitor, so that its result comes in after the switch.
  // It must not leave a record on the newly shown monitor.
  monitorFor(kIdA)->awaitHeldWrite();
  s_->selectMonitor(kIdB);
  release();
  drain();
  EXPECT_EQ(s_->monitor.id(), kIdB);
  EXPECT_EQ(outcome(), Outcome::kNone);
  EXPECT_FALSE(s_->feedbackOf(s_->shown(), 0x10).pending);
  EXPECT_EQ(s_->shown().brightness, 50);  // the new monitor's own reading
}

TEST_F(StoreAdjustment, ARefreshRevealsAChangeOnTheMonitor) {
  answer(kIdA, 0x10, 80, 100);
  s_->shown().setBrightness(80);
  drain();
  ASSERT_EQ(outcome(), Outcome::kApplied);
  answer(kIdA, 0x10, 65, 100);  // changed on the monitor's own menu
  // Opening the panel reads the monitor again. The 65 it finds is set against the 80 applied
  // before and reported as a difference.
  s_->panelOpened();
  drain();
  EXPECT_EQ(outcome(), Outcome::kDiffers);
  EXPECT_EQ(percent(), 65);
  EXPECT_TRUE(s_->feedbackOf(s_->shown(), 0x10).retry);
  EXPECT_EQ(s_->shown().brightness, 65);
}

}  // namespace
}  // namespace app
