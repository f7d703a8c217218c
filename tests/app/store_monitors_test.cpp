/*
 * Drives the store against simulated Windows displays to check which monitor it selects and
 * remembers, and how a switched display mode is kept or put back. A test lays out the displays,
 * their answers and sometimes a settings file, makes the store, lets background work finish with
 * drain(), then reads the store's fields. The selection is s_->monitor and the remembered choice
 * is prefs.selectedMonitor; the two differ while the remembered monitor is absent. The mode trials
 * run on clocks held in the fixture, so their fifteen seconds go by through pass() and
 * tickKeepPrompt() without real waiting.
 */
#include "base/files.h"
#include "store_fixture.h"

namespace app {
namespace {

using StoreMonitors = StoreTest;

// With no remembered choice, the store picks a monitor by itself and writes that pick into the
// settings. The dirty flag shows that the settings changed and have still to be saved.
TEST_F(StoreMonitors, FirstStartStoresTheIdentityOfTheFirstMonitor) {
  attach(0, true);
  attach(1);
  start();
  EXPECT_EQ(s_->monitor.id(), kIdA);
  EXPECT_EQ(s_->prefs.selectedMonitor, kIdA);
  EXPECT_TRUE(s_->dirty);
}

TEST_F(StoreMonitors, AnAbsentRememberedMonitorKeepsItsIdentityUntilItReturns) {
  attach(0, true);
  Settings remembered;
  remembered.path = base::joinPath(dir_, "settings.json");
  remembered.selectedMonitor = kIdB;
  // Saved before start(), because the store reads its settings from this file when it is made.
  ASSERT_TRUE(remembered.save().ok());
  start();
  EXPECT_EQ(s_->monitor.id(), kIdA);  // stands in
  EXPECT_EQ(s_->prefs.selectedMonitor, kIdB);
  drain();

  attach(1);
  // Nobody selects B here: finding it in the new list is enough for the store to move back to it,
  // since its identity is still the remembered one.
  s_->detect();
  EXPECT_EQ(s_->monitor.id(), kIdB);
  EXPECT_EQ(s_->prefs.selectedMonitor, kIdB);
  drain();
  EXPECT_TRUE(s_->shown().ddc);
  expectClosedInTheBackground(kIdA);
}

TEST_F(StoreMonitors, PickingAMonitorRemembersItAndShowsItsOwnState) {
  attach(0, true);
  attach(1);
  // These are the standard DDC/CI control codes, followed by the current value and the maximum:
  // 0x10 is brightness, 0x62 volume and 0x60 the input source. A volume of 25 out of 100 must come
  // out as 25 percent.
  answer(kIdB, 0x10, 70, 100);
  answer(kIdB, 0x62, 25, 100);
  answer(kIdB, 0x60, 0x11, 0xFF);
  start();
  drain();
  // Read just before the selection, so the check below holds for one reset, whatever the count was
  // after starting.
  uint64_t before = s_->generation;
  s_->selectMonitor(kIdB);
  EXPECT_EQ(s_->generation, before + 1);
  EXPECT_EQ(s_->monitor.id(), kIdB);
  EXPECT_EQ(s_->prefs.selectedMonitor, kIdB);
  // Its volume and input are on show at once, before the refresh is in.
  EXPECT_TRUE(s_->volumeOf(s_->shown()).available);
  // Checked before drain(), so these values can only come from what B's own state held from its
  // earlier probe, not from the refresh that the selection started.
  EXPECT_EQ(s_->volumeOf(s_->shown()).percent, 25);
  EXPECT_EQ(s_->inputOf(s_->shown()), 0x11);
  drain();
  EXPECT_EQ(s_->shown().brightness, 70);  // its own state, not the first monitor's
  // The first one keeps its channel and values.
  ASSERT_NE(s_->controlOf(kIdA), nullptr);
  EXPECT_TRUE(s_->controlOf(kIdA)->ddc);
  // A gets no answer() in this test and reads 50. B reads 70, so a mix-up of the two states would
  // show.
  EXPECT_EQ(s_->controlOf(kIdA)->brightness, 50);
}

// Another monitor than the selected one leaves and comes back: its state
// went with it (channel closed) and it starts over from a probe of its own,
// with the software dimming remembered for it.
TEST_F(StoreMonitors, AMonitorThatComesBackStartsOverFromItsOwnProbe) {
  attach(0, true);
  attach(1);
  answer(kIdB, 0x10, 70, 100);
  start();
  drain();
  // Written to the settings alone and not to B's live state. The same values on B after its return
  // therefore prove that the new state was filled from the settings.
  s_->prefs.software[kIdB] = {.brightness = 60, .warmth = 10, .enabled = true};
  // Holding this pointer keeps the old channel object alive, so a new channel cannot land on the
  // same address and the comparison after the return means something.
  std::shared_ptr<display::DDC> first = s_->controlOf(kIdB)->ddc;
  ASSERT_TRUE(first);
  // Copied before the removal, so that the same two monitors can be handed back later.
  std::vector<display::Monitor> all = s_->monitors;
  // Passes a list without B straight to the store. B's state must go at once, while its channel is
  // closed in the background and is looked for after drain().
  s_->updateDisplays({all[0]});
  EXPECT_EQ(s_->controlOf(kIdB), nullptr);
  drain();
  expectClosedInTheBackground(kIdB);
  // A different reading from the earlier 70, so that 20 after the return can only come from a
  // fresh probe.
  answer(kIdB, 0x10, 20, 100);
  s_->updateDisplays(all);
  drain();
  ASSERT_NE(s_->controlOf(kIdB), nullptr);
  EXPECT_NE(s_->controlOf(kIdB)->ddc, first);
  EXPECT_EQ(s_->controlOf(kIdB)->brightness, 20);
  EXPECT_EQ(s_->monitor.id(), kIdA) << "the selection moved";
  EXPECT_EQ(s_->controlOf(kIdB)->software, (SoftwareSettings{.brightness = 60, .warmth = 10, .enabled = true}));
  s_->selectMonitor(kIdB);
  EXPECT_EQ(s_->shown().software, (SoftwareSettings{.brightness = 60, .warmth = 10, .enabled = true}));
  EXPECT_EQ(s_->shown().brightness, 20);
}

// Picking the monitor that is already selected is not a no-op. It raises the generation from 1 to
// 2, clears the notice and replaces the channel, but leaves the software dimming as it was.
TEST_F(StoreMonitors, PickingTheSelectedMonitorResetsAndProbesAgain) {
  attach(0, true);
  start();
  drain();
  std::shared_ptr<display::DDC> first = s_->shown().ddc;
  s_->notice.text = "something";
  s_->shown().software = {.brightness = 60, .warmth = 30, .enabled = true};
  s_->selectMonitor(kIdA);
  EXPECT_EQ(s_->generation, 2u);
  EXPECT_EQ(s_->notice.text, "");
  EXPECT_EQ(s_->shown().software, (SoftwareSettings{.brightness = 60, .warmth = 30, .enabled = true}))
      << "its dimming is not the monitor's to read again";
  // Must be checked before drain(), while the new probe is still under way; afterwards the new
  // channel is there.
  EXPECT_TRUE(s_->shown().probingDDC);
  drain();
  ASSERT_TRUE(s_->shown().ddc);
  EXPECT_NE(s_->shown().ddc, first);
  expectClosedInTheBackground(kIdA);
}

// The counterpart of the reset above: refreshing while the same monitor stays selected reads its
// modes again, but keeps the generation, the channel and the readings.
TEST_F(StoreMonitors, TheSameMonitorAgainKeepsItsStateAndChannel) {
  attach(0, true);
  start();
  drain();
  std::shared_ptr<display::DDC> channel = s_->shown().ddc;
  // Changes the mode behind the store's back, so the new title below shows that refreshDisplay()
  // really read the display again.
  win_.modeLists[R"(\\.\DISPLAY1)"].current =
      support::SimulatedWindows::SimMode{.width = 2560, .height = 1440, .rate = 144};
  s_->refreshDisplay();
  EXPECT_EQ(s_->generation, 1u);
  EXPECT_EQ(s_->shown().ddc, channel);
  EXPECT_TRUE(s_->shown().hasBrightness);
  EXPECT_EQ(s_->modes.current.title(), "2560 × 1440");
}

// An identity that is not in the list is refused before anything happens: no reset, no new
// selection and no change to the remembered choice.
TEST_F(StoreMonitors, AnUnknownIdentityChangesNothing) {
  attach(0, true);
  start();
  drain();
  s_->selectMonitor("device:gone");
  EXPECT_EQ(s_->generation, 1u);
  EXPECT_EQ(s_->monitor.id(), kIdA);
  EXPECT_EQ(s_->prefs.selectedMonitor, kIdA);
}

// With no monitor listed, shown() still gives a state to read, only an empty one. The remembered
// choice is kept so that the monitor can be selected again when it returns.
TEST_F(StoreMonitors, AnEmptyEnumerationResetsEverything) {
  attach(0, true);
  start();
  drain();
  s_->updateDisplays({});
  EXPECT_EQ(s_->monitor.id(), "");
  EXPECT_TRUE(s_->modes.modes.empty());
  EXPECT_FALSE(s_->modes.hasCurrent);
  EXPECT_FALSE(s_->shown().ddc);
  EXPECT_FALSE(s_->shown().hasBrightness);
  EXPECT_TRUE(s_->shown().controls.empty());
  EXPECT_EQ(s_->prefs.selectedMonitor, kIdA);  // the choice survives
}

// Marks the line between two kinds of state. What belongs to the selection, which is the LAN link
// with its values and the notice, is cleared; what belongs to the monitor, which is its channel,
// readings, dimming and running adjustment, stays.
TEST_F(StoreMonitors, ResetDropsTheSelectionsStateAndRaisesTheCounters) {
  attach(0, true);
  start();
  drain();
  s_->shown().setBrightness(80);  // an adjustment in flight
  s_->lan.link = std::make_shared<mitv::Link>(mitv::Link("192.168.1.20"));
  s_->lan.inputs = {{1, "HDMI"}};
  // Each LAN field gets a value other than its default here and below, since a field that was
  // already empty could not show that the reset cleared it.
  s_->lan.lanVolume = s_->lan.chasing = s_->lan.detecting = true;
  s_->lan.volume = 40;
  s_->lan.deviceVolume = 40;
  s_->lan.input = 3;
  s_->shown().software = {.brightness = 60, .warmth = 30, .enabled = true};
  s_->notice.text = "old";
  // Taken after the set-up, because the adjustment above may have moved the counters already. The
  // checks compare against these values and not against fixed numbers.
  uint64_t network = s_->lan.networkGeneration, refresh = s_->shown().refreshGeneration(),
           revision = s_->lan.volumeRevision;
  s_->resetMonitorState();
  EXPECT_EQ(s_->generation, 2u);
  EXPECT_EQ(s_->lan.networkGeneration, network + 1);
  // A monitor's refreshes are its own: the selection does not drop them.
  EXPECT_EQ(s_->shown().refreshGeneration(), refresh);
  EXPECT_EQ(s_->lan.volumeRevision, revision + 1);
  EXPECT_TRUE(s_->shown().feedback.contains(0x10));  // the monitor's adjustment goes on
  EXPECT_FALSE(s_->lan.link);
  EXPECT_FALSE(s_->volumeOf(s_->shown()).overLAN || s_->lan.lanVolume || s_->lan.chasing || s_->lan.detecting);
  // The monitor's own state (channel, readings) is not the selection's.
  EXPECT_TRUE(s_->shown().ddc);
  EXPECT_TRUE(s_->shown().hasBrightness);
  EXPECT_EQ(s_->lan.volume, 0);
  EXPECT_EQ(s_->lan.deviceVolume, 0);
  EXPECT_EQ(s_->lan.input, 0);
  EXPECT_TRUE(s_->lan.inputs.empty());
  EXPECT_EQ(s_->notice.text, "");
  // Nor is its software dimming, ramp and all.
  EXPECT_EQ(s_->shown().software, (SoftwareSettings{.brightness = 60, .warmth = 30, .enabled = true}));
  EXPECT_EQ(s_->monitor.id(), kIdA);  // the selection is not touched
  // Lets the brightness adjustment still in flight finish before the test ends.
  drain();
}

TEST_F(StoreMonitors, ApplyModeReportsAndKeepsTheChannel) {
  attach(0, true);
  start();
  drain();
  std::shared_ptr<display::DDC> channel = s_->shown().ddc;
  ASSERT_EQ(s_->modes.modes.size(), 2u);
  // Picks the mode by its refresh rate, so the test does not depend on the order in which the
  // store lists the two modes.
  display::Mode fast = s_->modes.modes[0].refreshRate == 144 ? s_->modes.modes[0] : s_->modes.modes[1];
  s_->applyMode(fast);
  EXPECT_EQ(s_->notice.text, "已切换到 2560 × 1440 · 144 Hz");
  EXPECT_EQ(s_->shown().ddc, channel);
  EXPECT_EQ(s_->generation, 1u);
  EXPECT_EQ(win_.modeLists[R"(\\.\DISPLAY1)"].applied.size(), 1u);

  // The display change the platform reports next resets and clears it.
  s_->displaysChanged();
  EXPECT_EQ(s_->notice.text, "");
  EXPECT_GT(s_->generation, 1u);

  // A negative result is a refusal by Windows; -2 is DISP_CHANGE_BADMODE. The store has to turn it
  // into a notice for the user.
  win_.modeLists[R"(\\.\DISPLAY1)"].changeResult = -2;
  s_->applyMode(fast);
  EXPECT_EQ(s_->notice.text, "切换失败，显示器拒绝了该模式");
  drain();
}

// ---------------------------------------------------------------------------
// A switched mode on trial: kept, reverted, or gone with its display
// ---------------------------------------------------------------------------

// The store on clocks the test moves (the wall clock and the steady one), on
// display 1 at 1920 × 1080 · 60 Hz, which also offers 2560 × 1440 · 144 Hz
// and 1280 × 720 · 60 Hz.
class StoreKeep : public StoreTest {
 protected:
  static constexpr const char* kGdi = R"(\\.\DISPLAY1)";

  // Makes a store on the test's clocks. Table tests call it again after stop(), so the display is
  // attached once only, while its mode list and source are written anew. That also clears the
  // switches recorded and the mode stored by the case before.
  void startOnClock() {
    if (!attached_) attach(0, true);
    attached_ = true;
    list() = {.modes = {{.width = 1920, .height = 1080, .rate = 60},
                        {.width = 2560, .height = 1440, .rate = 144},
                        {.width = 1280, .height = 720, .rate = 60}},
              .current = support::SimulatedWindows::SimMode{.width = 1920, .height = 1080, .rate = 60}};
    win_.source(0) = {.gdiName = kGdi,
                      .primary = true,
                      .monitors = {{.interfacePath = kPathA}},
                      .target = support::SimTarget{.friendlyName = "DELL U2720Q"}};
    StoreEnv env = makeEnv();
    // Both clocks read the fixture's fields at the moment of the call, so a test can move time
    // after the store is made. They must be set before env is moved into makeStore().
    env.now = [this] { return clock_; };
    env.steady = [this] { return steady_; };
    s_ = makeStore(loop_, std::move(env));
    drain();
  }
  // Finds a listed mode by its id, such as "2560x1440@false/144". An unknown id fails the test and
  // yields an empty mode, since a function that returns a value cannot use the ASSERT macros.
  display::Mode mode(const std::string& id) const {
    for (const display::Mode& m : s_->modes.modes)
      if (m.id() == id) return m;
    ADD_FAILURE() << "no mode " << id;
    return {};
  }
  // Moves both clocks and lets the shell's ticker look at them.
  void pass(std::chrono::milliseconds by) {
    clock_ += by;
    steady_ += by;
    // Runs after both clocks have moved, so the tick sees them in step. pass(0) is therefore a
    // plain tick at the current moment.
    s_->tickKeepPrompt();
  }
  support::SimulatedWindows::ModeList& list() { return win_.modeLists[kGdi]; }
  std::string shown() { return s_->modes.current.id(); }
  // What the display's setting for the next start is; "" when never stored.
  std::string stored() {
    return list().stored ? base::sprintf("%ux%u/%u", list().stored->width, list().stored->height, list().stored->rate)
                         : "";
  }

  // Ends this store, for the next case of a table to start afresh.
  void stop() {
    // The order matters: drain() lets the work left over from the shutdown run while the store
    // still exists, and only then is the store destroyed.
    s_->shutdown();
    drain();
    s_.reset();
  }

  schedule::Moment clock_ = std::chrono::sys_days{std::chrono::year{2026} / 12 / 24};
  std::chrono::steady_clock::time_point steady_{std::chrono::hours(100)};
  // Belongs to the fixture and not to the store, so it outlives stop() and keeps the next case
  // from attaching the display twice.
  bool attached_ = false;
};

using std::chrono::milliseconds;

// The seconds shown are the time left rounded up. After 1 ms, 14999 ms are left and still show as
// 15; after 7500 ms, the 7500 ms left show as 8. So 0 is not shown before the time is really up.
TEST_F(StoreKeep, ASwitchIsNotStoredAndCountsDownFromFifteen) {
  startOnClock();
  s_->applyMode(mode("2560x1440@false/144"));
  EXPECT_EQ(shown(), "2560x1440@false/144");
  EXPECT_EQ(list().appliedFlags, std::vector<uint32_t>{0u}) << "switched without CDS_UPDATEREGISTRY";
  EXPECT_EQ(stored(), "");
  EXPECT_EQ(s_->notice.text, "已切换到 2560 × 1440 · 144 Hz");
  ASSERT_TRUE(s_->modes.keepPrompt);

  const struct {
    int64_t atMs;
    int64_t left;
  } steps[] = {{0, 15}, {1, 15}, {999, 15}, {1000, 14}, {1001, 14}, {7500, 8}, {14000, 1}, {14999, 1}};
  int64_t at = 0;
  for (const auto& step : steps) {
    // The table gives times since the switch, while pass() takes a distance, hence the difference
    // to the step before.
    pass(milliseconds(step.atMs - at));
    at = step.atMs;
    EXPECT_EQ(s_->keepSecondsLeft(), step.left) << step.atMs << " ms";
    EXPECT_TRUE(s_->modes.keepPrompt) << "ended early at " << step.atMs << " ms";
  }
  EXPECT_EQ(list().applied.size(), 1u) << "nothing applied before the time is up";
}

// The ticker needs to come only when the seconds shown drop, and at the deadline.
TEST_F(StoreKeep, TheNextTickIsWhenTheSecondsShownDrop) {
  startOnClock();
  EXPECT_EQ(s_->keepTickIn(), std::nullopt) << "no trial";
  s_->applyMode(mode("2560x1440@false/144"));
  // The wait runs to the next whole second of the countdown. At 7300 ms, 7700 ms are left and show
  // as 8; 700 ms later exactly 7000 ms are left and show as 7.
  const struct {
    int64_t atMs;
    int64_t inMs;
  } steps[] = {{0, 1000}, {1, 999}, {999, 1}, {1000, 1000}, {7300, 700}, {14999, 1}};
  int64_t at = 0;
  for (const auto& step : steps) {
    // Moves the steady clock directly and not through pass(), so no tick runs and the probe into
    // the future below can be taken back.
    steady_ += milliseconds(step.atMs - at);
    at = step.atMs;
    EXPECT_EQ(s_->keepTickIn(), milliseconds(step.inMs)) << step.atMs << " ms";
    const int64_t shown = s_->keepSecondsLeft();
    steady_ += milliseconds(step.inMs);
    EXPECT_EQ(s_->keepSecondsLeft(), shown - 1) << "the tick after " << step.atMs << " ms shows no change";
    // Steps back to the table's time, since the next distance is counted from there.
    steady_ -= milliseconds(step.inMs);
  }
  steady_ += milliseconds(15000 - at);
  // At the deadline the wait is zero, but the mode goes back only when the tick itself runs, as
  // the next lines show.
  EXPECT_EQ(s_->keepTickIn(), milliseconds(0)) << "due at once: the time is up";
  s_->tickKeepPrompt();
  EXPECT_EQ(s_->keepTickIn(), std::nullopt) << "reverted";
}

// Keeping applies the same mode a second time, now with the flag that stores it for the next
// start. The first switch left it unstored, so a mode that shows no picture does not survive a
// restart.
TEST_F(StoreKeep, KeepStoresTheModeAndEndsTheCountdown) {
  startOnClock();
  s_->applyMode(mode("2560x1440@false/144"));
  pass(milliseconds(5000));
  s_->keepMode();
  EXPECT_FALSE(s_->modes.keepPrompt);
  EXPECT_EQ(list().appliedFlags, (std::vector<uint32_t>{0u, 1u})) << "applied again with CDS_UPDATEREGISTRY";
  EXPECT_EQ(display::modeFromRecord(list().applied.back()).id(), "2560x1440@false/144");
  EXPECT_EQ(stored(), "2560x1440/144");
  // Runs far past the fifteen seconds, to show that the countdown is gone and not merely hidden.
  pass(milliseconds(60000));
  EXPECT_EQ(shown(), "2560x1440@false/144") << "a kept mode never reverts";
  EXPECT_EQ(list().applied.size(), 2u);
}

// Both ways out, the user's and the countdown's, must end alike: the old mode back, nothing stored
// and the same notice.
TEST_F(StoreKeep, RevertAndTimeOutPutThePreviousModeBackUnstored) {
  const struct {
    const char* name;
    bool byUser;
  } cases[] = {{"还原", true}, {"the countdown reaching 0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startOnClock();
    s_->applyMode(mode("2560x1440@false/144"));
    if (c.byUser) {
      pass(milliseconds(3000));
      s_->revertMode();
    } else {
      // One millisecond before the deadline the new mode still stands; the next one puts the old
      // mode back.
      pass(milliseconds(14999));
      EXPECT_EQ(shown(), "2560x1440@false/144");
      pass(milliseconds(1));
    }
    EXPECT_FALSE(s_->modes.keepPrompt);
    EXPECT_EQ(shown(), "1920x1080@false/60");
    EXPECT_EQ(list().appliedFlags, (std::vector<uint32_t>{0u, 0u}));
    EXPECT_EQ(stored(), "");
    EXPECT_EQ(s_->notice.text, "已还原为 1920 × 1080 · 60 Hz");
    pass(milliseconds(60000));
    EXPECT_EQ(list().applied.size(), 2u) << "reverted once";
    stop();
  }
}

// The mode to go back to is the last one not on trial, so a second switch renews the deadline but
// not that mode. The last check before the revert comes 24999 ms after the first switch, long past
// the first deadline.
TEST_F(StoreKeep, ASecondSwitchRevertsToTheModeBeforeTheFirst) {
  startOnClock();
  s_->applyMode(mode("2560x1440@false/144"));
  pass(milliseconds(10000));
  s_->applyMode(mode("1280x720@false/60"));
  EXPECT_EQ(s_->keepSecondsLeft(), 15) << "the countdown starts again";
  pass(milliseconds(14999));
  EXPECT_EQ(shown(), "1280x720@false/60");
  pass(milliseconds(1));
  EXPECT_EQ(shown(), "1920x1080@false/60");
  EXPECT_EQ(s_->notice.text, "已还原为 1920 × 1080 · 60 Hz");
  EXPECT_EQ(stored(), "");
}

// Windows reports the display change, and the store reads the new mode,
// before the switch returns; the switch itself takes seconds.
TEST_F(StoreKeep, TheModeToGoBackToAndTheCountdownAreTakenBeforeTheSwitch) {
  startOnClock();
  // Runs inside the simulated mode change. By the time applyMode() returns, four seconds are gone
  // and the store already reads the new mode as current, so the previous mode and the start time
  // must have been taken earlier: 15 - 4 = 11 seconds left.
  list().duringChange = [this] {
    clock_ += std::chrono::seconds(4);
    steady_ += std::chrono::seconds(4);
    s_->displaysChanged();
  };
  s_->applyMode(mode("2560x1440@false/144"));
  // Removed before the countdown ends, because the revert is a mode change too and would run it
  // again.
  list().duringChange = nullptr;
  ASSERT_TRUE(s_->modes.keepPrompt);
  EXPECT_EQ(s_->modes.keepPrompt->previous.id(), "1920x1080@false/60");
  EXPECT_EQ(s_->keepSecondsLeft(), 11) << "counted from the click";
  pass(milliseconds(11000));
  EXPECT_EQ(shown(), "1920x1080@false/60");
}

// The countdown runs on the steady clock alone, and a trial whose monitor
// drops out of the display list waits for it with its deadline: back in
// time, the prompt shows the time left; back after it, the earlier mode goes
// back at once.
TEST_F(StoreKeep, TheCountdownKeepsToTheSteadyClockAndWaitsForAMissingMonitor) {
  enum class Do { kPass, kStepWall, kUnplug, kPlugIn, kOtherMonitor, kSameMonitor, kQuit };
  struct Event {
    Do what;
    int64_t ms = 0;  // kPass: time passing; kStepWall: the wall clock set by this much
  };
  // Each row is a script of events and the state it must end in. For "back before the deadline",
  // 4000 + 5000 ms have passed, so 6 of the 15 seconds are left; with 6000 ms more the deadline is
  // reached and the mode goes back.
  const struct {
    const char* name;
    std::vector<Event> events;
    bool reverted;     // the earlier mode is back, with its notice
    bool prompt;       // otherwise: the prompt is on show (else the trial waits unseen)
    int64_t left = 0;  // and shows this many seconds
  } cases[] = {
      {"the wall clock set back an hour",
       {{Do::kPass, 5000}, {Do::kStepWall, -3600000}, {Do::kPass, 9999}},
       false,
       true,
       1},
      {"the wall clock set back, then the deadline",
       {{Do::kPass, 5000}, {Do::kStepWall, -3600000}, {Do::kPass, 10000}},
       true,
       false},
      {"the wall clock set forward a day",
       {{Do::kPass, 1000}, {Do::kStepWall, 86400000}, {Do::kPass, 0}},
       false,
       true,
       14},
      {"unplugged: no prompt, nothing switched", {{Do::kPass, 4000}, {Do::kUnplug}, {Do::kPass, 5000}}, false, false},
      {"unplugged past the deadline: it waits", {{Do::kPass, 4000}, {Do::kUnplug}, {Do::kPass, 60000}}, false, false},
      {"back before the deadline: the time left",
       {{Do::kPass, 4000}, {Do::kUnplug}, {Do::kPass, 5000}, {Do::kPlugIn}},
       false,
       true,
       6},
      {"back before the deadline, then it runs out",
       {{Do::kPass, 4000}, {Do::kUnplug}, {Do::kPass, 5000}, {Do::kPlugIn}, {Do::kPass, 6000}},
       true,
       false},
      {"back after the deadline: reverted at once",
       {{Do::kPass, 4000}, {Do::kUnplug}, {Do::kPass, 60000}, {Do::kPlugIn}},
       true,
       false},
      {"another monitor on its GDI name, then it again after the deadline",
       {{Do::kPass, 4000}, {Do::kOtherMonitor}, {Do::kPass, 20000}, {Do::kSameMonitor}},
       true,
       false},
      {"quitting while it is missing", {{Do::kPass, 4000}, {Do::kUnplug}, {Do::kQuit}}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startOnClock();
    s_->applyMode(mode("2560x1440@false/144"));
    for (const Event& e : c.events) {
      switch (e.what) {
        case Do::kPass: pass(milliseconds(e.ms)); break;
        // Moves the wall clock alone, which must not change the countdown in either direction.
        case Do::kStepWall: clock_ += milliseconds(e.ms); break;
        case Do::kUnplug: win_.source(0).attached = false; break;
        case Do::kPlugIn: win_.source(0).attached = true; break;
        // Another monitor now answers under the same GDI name. The trial has to be tied to the
        // monitor's identity, or the old mode would be applied to the wrong monitor.
        case Do::kOtherMonitor: win_.source(0).monitors[0].interfacePath = kPathB; break;
        case Do::kSameMonitor: win_.source(0).monitors[0].interfacePath = kPathA; break;
        case Do::kQuit: s_->revertMode(); break;  // as the shell's shut-down does
      }
      // Changing the simulated display tells the store nothing; it looks again when the display
      // change is reported. Time, wall clock and quitting events need no such report.
      if (e.what != Do::kPass && e.what != Do::kStepWall && e.what != Do::kQuit) s_->displaysChanged();
    }
    if (c.reverted) {
      EXPECT_FALSE(s_->modes.keepPrompt);
      EXPECT_EQ(shown(), "1920x1080@false/60");
      EXPECT_EQ(list().appliedFlags, (std::vector<uint32_t>{0u, 0u})) << "put back once, unstored";
      EXPECT_EQ(s_->notice.text, "已还原为 1920 × 1080 · 60 Hz");
    } else {
      EXPECT_EQ(list().applied.size(), 1u) << "nothing switched back";
      ASSERT_TRUE(s_->modes.keepPrompt) << "the trial is still pending";
      EXPECT_EQ(s_->modes.keepPrompt->listed, c.prompt);
      // No time has passed since the last event, so this extra tick changes nothing and just tells
      // whether there is a prompt to redraw.
      EXPECT_EQ(s_->tickKeepPrompt(), c.prompt) << "the ticker redraws only a prompt on show";
      if (c.prompt) {
        EXPECT_EQ(s_->keepSecondsLeft(), c.left);
      }
    }
    EXPECT_EQ(stored(), "");
    win_.source(0).attached = true;
    win_.source(0).monitors[0].interfacePath = kPathA;
    stop();
  }
}

// A refusal by Windows must not end the trial. After a failed keep the countdown runs on; after a
// failed revert the prompt stays at 0 seconds, and the user can still choose.
TEST_F(StoreKeep, AFailedKeepOrRevertIsANotice) {
  startOnClock();
  s_->applyMode(mode("2560x1440@false/144"));
  list().changeResult = -1;  // DISP_CHANGE_FAILED from now on
  s_->keepMode();
  EXPECT_EQ(s_->notice.text, "保留显示模式失败：display: the display refused the mode");
  EXPECT_EQ(stored(), "");
  ASSERT_TRUE(s_->modes.keepPrompt) << "the countdown goes on";
  EXPECT_EQ(s_->modes.keepPrompt->previous.id(), "1920x1080@false/60");
  EXPECT_EQ(s_->modes.modes.size(), 3u);

  pass(milliseconds(15000));
  EXPECT_EQ(s_->notice.text, "还原显示模式失败：display: the display refused the mode");
  EXPECT_TRUE(s_->modes.keepPrompt) << "still there to keep or revert";
  EXPECT_EQ(s_->keepSecondsLeft(), 0);
  // Counted after the failed automatic revert. Later ticks must not add to it, or the display
  // would be switched again and again.
  const size_t tries = list().applied.size();
  pass(milliseconds(5000));
  EXPECT_EQ(list().applied.size(), tries) << "not tried again every tick";

  list().changeResult = 0;
  // Asked for by hand, the revert is tried again, and this time it ends the trial.
  s_->revertMode();
  EXPECT_EQ(shown(), "1920x1080@false/60");
  EXPECT_FALSE(s_->modes.keepPrompt);
}

// Without a known current mode there is nothing to go back to, so a trial makes no sense and the
// switch is stored straight away, with flag 1 from the first call.
TEST_F(StoreKeep, WithoutACurrentModeASwitchIsStoredAtOnceWithoutAPrompt) {
  attach(0, true);
  // Cleared before the store is made. The store is set up by hand here because startOnClock()
  // would fill in a current mode.
  list().current.reset();
  StoreEnv env = makeEnv();
  env.now = [this] { return clock_; };
  s_ = makeStore(loop_, std::move(env));
  drain();
  ASSERT_FALSE(s_->modes.hasCurrent);
  s_->applyMode(mode("2560x1440@false/144"));
  EXPECT_EQ(list().appliedFlags, std::vector<uint32_t>{1u});
  EXPECT_FALSE(s_->modes.keepPrompt);
}

}  // namespace
}  // namespace app
