// A monitor whose DDC/CI does not answer is probed again by itself, on a
// growing schedule, and whenever it is looked at; a channel that goes away
// heals the same way.
#include <algorithm>
#include <vector>

#include "store_fixture.h"

namespace app {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The store on a steady clock the test moves, with display 1 (selected) and
// display 2.
class StoreHeal : public StoreTest {
 protected:
  // Does not start the store, so a test can silence a monitor first and have the very first probe
  // fail.
  void SetUp() override {
    attach(0, true);
    attach(1);
  }
  // The base's shut-down still drops retries: nothing here may hear of it.
  void TearDown() override {
    // The callback counts in a member of this class, which is already destroyed when the base
    // destructor shuts the store down.
    if (s_) s_->retriesChanged = nullptr;
  }
  // Takes the place of start(). The store reads steady_ as its clock, so a retry falls due only
  // when a test moves it. The callback is set before drain(), where the results of the first
  // probes are handled.
  void startOnClock() {
    StoreEnv env = makeEnv();
    env.steady = [this] { return steady_; };
    s_ = makeStore(loop_, std::move(env));
    s_->retriesChanged = [this] { ++retriesChanged_; };
    drain();
  }
  // Moves the clock and lets the shell's retry wake look at it.
  void pass(milliseconds by) {
    // The clock moves first, then the probes due by now are started and waited for. No time passes
    // on this clock while they run.
    steady_ += by;
    s_->retryProbes();
    drain();
  }
  // Moves the clock to each retry due until `done` holds; false when it
  // did not within `limit`.
  template <class Pred>
  bool retryUntil(Pred done, seconds limit) {
    // Jumps from one due time to the next instead of ticking. It gives up when no retry is planned
    // or the next one lies beyond the limit, so it cannot loop forever on a silent monitor.
    const auto end = steady_ + limit;
    while (!done()) {
      std::optional<std::chrono::steady_clock::duration> in = s_->retryTickIn();
      if (!in || steady_ + *in > end) return false;
      pass(std::chrono::duration_cast<milliseconds>(*in));
    }
    return true;
  }
  void unreachable(const std::string& id, bool on) {
    std::lock_guard<std::mutex> lock(devicesMu_);
    if (on) {
      unreachable_.insert(id);
    } else {
      unreachable_.erase(id);
    }
  }
  // The monitor stops answering over its open channel (switched off,
  // unplugged) and cannot be opened, or answers again.
  void silent(const std::string& id, bool on) {
    // Two sides are needed: this one makes opening a new channel fail, while the emptied answers
    // and failing writes below silence a channel that is already open.
    unreachable(id, on);
    with(id, [&](auto& st) {
      if (on) {
        // Kept so that the monitor comes back with the answers it had. Calls have to alternate:
        // switching on twice would save the emptied answers, and switching off first would restore
        // nothing.
        saved_[id] = st.answers;
        st.answers.clear();
        for (int code = 0; code < 256; ++code) st.failingWrites.insert(static_cast<uint8_t>(code));
      } else {
        st.answers = saved_[id];
        st.failingWrites.clear();
      }
    });
  }
  std::vector<std::pair<uint8_t, int64_t>> writes(const std::string& id) {
    std::vector<std::pair<uint8_t, int64_t>> out;
    with(id, [&](auto& st) { out = st.writes; });
    return out;
  }
  // Looked up on each use, because a display change makes the controls afresh and a reference held
  // across it would no longer be valid. The id must be one the store knows.
  MonitorControl& control(const std::string& id) { return *s_->controlOf(id); }

  std::chrono::steady_clock::time_point steady_{std::chrono::hours(100)};
  std::map<std::string, std::map<uint8_t, display::VCPValue>> saved_;
  int retriesChanged_ = 0;
};

TEST_F(StoreHeal, AFailedProbeIsTriedAgainAfterOneTwoFiveTenThirtySecondsThenEveryMinute) {
  silent(kIdA, true);
  startOnClock();
  ASSERT_FALSE(control(kIdA).ddc);
  EXPECT_GT(retriesChanged_, 0) << "the shell is told to wake for it";
  // Added up, the retries fall 1, 3, 8, 18, 48, 108, 168 and 228 seconds after the first failure.
  // The limits in the next test are taken from these sums.
  const seconds kWaits[] = {seconds(1),  seconds(2),  seconds(5),  seconds(10),
                            seconds(30), seconds(60), seconds(60), seconds(60)};
  for (size_t i = 0; i < std::size(kWaits); ++i) {
    SCOPED_TRACE(i);
    // Display 2 answered: only display 1 waits for a retry.
    ASSERT_EQ(s_->retryTickIn(), std::optional<std::chrono::steady_clock::duration>(kWaits[i]));
    // The probe made at the start counts as the first failure, so the count is one ahead of the
    // retries.
    EXPECT_EQ(control(kIdA).failedProbes, static_cast<int>(i) + 1);
    // Stops one millisecond short and then goes the last one, which pins the retry to its exact
    // due time.
    pass(std::chrono::duration_cast<milliseconds>(kWaits[i]) - milliseconds(1));
    EXPECT_EQ(control(kIdA).failedProbes, static_cast<int>(i) + 1) << "not probed before it is due";
    pass(milliseconds(1));
    EXPECT_EQ(control(kIdA).failedProbes, static_cast<int>(i) + 2);
  }
  // Never answered since the start: the hint, not "reconnecting".
  EXPECT_FALSE(control(kIdA).reconnecting());
  EXPECT_TRUE(control(kIdB).ddc);
  EXPECT_FALSE(control(kIdB).retryAt);
}

TEST_F(StoreHeal, AMonitorThatAnswersLateGetsItsControlsBackByItself) {
  enum class Trigger { kStart, kResume, kDisplayChange };
  struct Case {
    const char* name;
    Trigger trigger;
    seconds answersAfter;
    seconds backWithin;  // the retries' schedule: the first due at or after it
    bool reconnecting;   // what the card says meanwhile
  };
  // backWithin is the first retry at or after the waking: retries fall at 18 and 48 seconds, so a
  // monitor that answers after 20 is back at 48, and one that answers after 4 is back at 8.
  const Case kCases[] = {
      {"start, answers after 3 s", Trigger::kStart, seconds(3), seconds(3), false},
      {"start, answers after 20 s", Trigger::kStart, seconds(20), seconds(48), false},
      {"resume, answers after 4 s", Trigger::kResume, seconds(4), seconds(8), true},
      {"resume, answers after 2 min", Trigger::kResume, seconds(120), seconds(168), true},
      {"display change, answers after 6 s", Trigger::kDisplayChange, seconds(6), seconds(8), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.trigger == Trigger::kStart) silent(kIdA, true);
    startOnClock();
    if (c.trigger != Trigger::kStart) {
      ASSERT_TRUE(control(kIdA).hasBrightness);
      silent(kIdA, true);
      if (c.trigger == Trigger::kResume) {
        s_->resumed();
      } else {
        s_->displaysChanged();
      }
      drain();
    }
    const auto from = steady_;
    ASSERT_FALSE(control(kIdA).ddc);
    EXPECT_FALSE(control(kIdA).hasBrightness);
    // A monitor silent since the start is not called reconnecting; one that answered before is,
    // even when a display change came between.
    EXPECT_EQ(control(kIdA).reconnecting(), c.reconnecting);
    // Up to its waking, it is asked on the schedule and never answers.
    for (auto in = s_->retryTickIn(); in && steady_ + *in < from + c.answersAfter; in = s_->retryTickIn())
      pass(std::chrono::duration_cast<milliseconds>(*in));
    EXPECT_FALSE(control(kIdA).ddc);
    // Moves the clock without probing, so it can stand between two retries: in the 20 second case
    // it goes from 18 to 20, and the next probe is still due at 48.
    steady_ = from + c.answersAfter;
    silent(kIdA, false);
    // The extra minute lets a late recovery still happen, so that the check below reports by how
    // much it missed its time.
    EXPECT_TRUE(retryUntil([&] { return control(kIdA).hasBrightness; }, c.backWithin + seconds(60)));
    EXPECT_LE(steady_ - from, c.backWithin);
    EXPECT_EQ(control(kIdA).brightness, 50);
    EXPECT_FALSE(control(kIdA).reconnecting());
    EXPECT_FALSE(s_->retryTickIn()) << "no retry once every monitor answers";
    // Each case has its own store. The tasks are drained before it is destroyed, as they may still
    // post results to it.
    s_->shutdown();
    drain();
    s_.reset();
  }
}

TEST_F(StoreHeal, ReconnectingIsSaidForTheQuickRetriesOnlyThenTheHint) {
  startOnClock();
  silent(kIdA, true);
  s_->resumed();
  drain();
  // Each turn looks before a retry and then lets it fail. After the last quick one the card stops
  // saying reconnecting, although the retries themselves go on.
  for (int failed = 1; failed <= kQuickProbeRetries; ++failed) {
    SCOPED_TRACE(failed);
    EXPECT_TRUE(control(kIdA).reconnecting());
    EXPECT_FALSE(s_->detectingAny()) << "a retry shows no spinner";
    pass(std::chrono::duration_cast<milliseconds>(*s_->retryTickIn()));
  }
  EXPECT_FALSE(control(kIdA).reconnecting());
  EXPECT_TRUE(s_->retryTickIn()) << "still asked once a minute";
}

TEST_F(StoreHeal, OpeningTheFlyoutOrSelectingTheMonitorProbesItAgainAtOnce) {
  struct Case {
    const char* name;
    std::function<void(Store&)> look;
  };
  const Case kCases[] = {
      {"the flyout opens", [](Store& s) { s.panelOpened(); }},
      {"the other monitor is selected", [](Store& s) { s.selectMonitor(kIdB); }},
      {"the monitor is selected again", [](Store& s) { s.selectMonitor(kIdA); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    silent(kIdA, true);
    silent(kIdB, true);
    startOnClock();
    // Both monitors answer again, but the clock stays where it is, so a recovery can only come
    // from the look and not from a retry falling due.
    silent(kIdA, false);
    silent(kIdB, false);
    c.look(*s_);
    drain();
    // The one looked at is back before its retry was due.
    const std::string looked = s_->monitor.id();
    EXPECT_TRUE(control(looked).hasBrightness) << looked;
    EXPECT_FALSE(control(looked).retryAt);
    s_->shutdown();
    drain();
    s_.reset();
  }
}

TEST_F(StoreHeal, SelectingAMonitorReadsThePictureControlsThatDidNotAnswerBefore) {
  // Only this code fails. The monitor as a whole still answers and keeps its channel, so no retry
  // would ever bring the control back.
  answer(kIdB, 0x87, 0, 0, false);
  startOnClock();
  auto hasSharpness = [&] {
    const std::vector<Control>& list = control(kIdB).controls;
    return std::any_of(list.begin(), list.end(), [](const Control& c) { return c.code == 0x87; });
  };
  ASSERT_TRUE(control(kIdB).ddc);
  EXPECT_FALSE(hasSharpness());
  answer(kIdB, 0x87, 7, 10);
  s_->selectMonitor(kIdB);
  drain();
  EXPECT_TRUE(hasSharpness());
  // The second reading must not list the inputs twice.
  EXPECT_EQ(control(kIdB).ddcInputs.size(), control(kIdB).ddc->inputs().size());
}

TEST_F(StoreHeal, NothingIsWrittenToAWakingMonitorBeforeItAnsweredARead) {
  startOnClock();
  ASSERT_TRUE(control(kIdA).hasBrightness);
  silent(kIdA, true);
  s_->resumed();
  drain();
  // Everything that could write: a slider, a shortcut, a scene, the input.
  s_->moveBrightness(s_->shown(), 30);
  s_->adjustBrightness(10);
  s_->shown().apply(SceneId::kNight);
  s_->shown().setDDC(kBrightness, 20);
  s_->shown().selectInput(0x11);
  // Makes the first retry due while the monitor is still silent, so a failed probe is covered too.
  pass(seconds(1));
  drain();
  EXPECT_TRUE(writes(kIdA).empty());
  silent(kIdA, false);
  ASSERT_TRUE(retryUntil([&] { return control(kIdA).hasBrightness; }, seconds(10)));
  EXPECT_TRUE(writes(kIdA).empty()) << "the answer itself writes nothing";
  s_->moveBrightness(s_->shown(), 30);
  drain();
  // Exactly one write: the requests made during the silence were dropped, not queued for the
  // monitor's return.
  EXPECT_EQ(writes(kIdA), (std::vector<std::pair<uint8_t, int64_t>>{{kBrightness, 30}}));
}

TEST_F(StoreHeal, AWriteThatFailsBecauseTheMonitorWentAwayHeals) {
  struct Case {
    const char* name;
    bool readsToo;  // the monitor stops answering reads as well
    bool heals;
  };
  const Case kCases[] = {
      {"gone: neither written nor read", true, true},
      {"refuses the write only, and stays", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    startOnClock();
    ASSERT_TRUE(control(kIdA).ddc);
    if (c.readsToo) {
      silent(kIdA, true);
    } else {
      // Reads go on answering, so the failed write counts as a refusal: the channel stays and the
      // outcome is kFailed, with no retry planned.
      with(kIdA, [](auto& st) { st.failingWrites.insert(kBrightness); });
    }
    s_->moveBrightness(s_->shown(), 30);
    drain();
    EXPECT_EQ(!control(kIdA).ddc, c.heals);
    EXPECT_EQ(control(kIdA).reconnecting(), c.heals);
    EXPECT_EQ(control(kIdA).retryAt.has_value(), c.heals);
    if (!c.heals) {
      EXPECT_EQ(s_->feedbackOf(s_->shown(), kBrightness).outcome, Outcome::kFailed);
    } else {
      silent(kIdA, false);
      EXPECT_TRUE(retryUntil([&] { return control(kIdA).hasBrightness; }, seconds(5)));
    }
    // The fake monitors belong to the fixture and outlive the store, so a refused code would carry
    // over to the next store.
    with(kIdA, [](auto& st) { st.failingWrites.clear(); });
    s_->shutdown();
    drain();
    s_.reset();
  }
}

TEST_F(StoreHeal, ARefreshFindingNothingWhereTheMonitorAnsweredHeals) {
  startOnClock();
  ASSERT_TRUE(control(kIdA).hasBrightness);
  silent(kIdA, true);
  // The channel is still open here. It is the refresh, finding no answer at all, that drops it and
  // plans the retry.
  s_->panelOpened();
  drain();
  EXPECT_FALSE(control(kIdA).ddc);
  EXPECT_TRUE(control(kIdA).reconnecting());
  silent(kIdA, false);
  EXPECT_TRUE(retryUntil([&] { return control(kIdA).hasBrightness; }, seconds(5)));
}

TEST_F(StoreHeal, AMonitorThatLeavesTakesItsRetryAlong) {
  silent(kIdB, true);
  startOnClock();
  ASSERT_TRUE(s_->retryTickIn());
  // A copy, because updateDisplays replaces the store's list. Its first entry is display 1, so
  // display 2, the only one waiting for a retry, is the one that leaves.
  std::vector<display::Monitor> all = s_->monitors;
  s_->updateDisplays({all[0]});
  drain();
  EXPECT_FALSE(s_->retryTickIn());
}

}  // namespace
}  // namespace app
