#include <algorithm>
#include <functional>
#include <vector>

#include "store_fixture.h"

namespace app {
namespace {

class StoreDDC : public StoreTest {
 protected:
  void SetUp() override {
    attach(0, true);
    attach(1);
  }
  // Only the codes given answer.
  void only(const std::string& id, std::map<uint8_t, std::pair<int64_t, int64_t>> values, std::string caps = "") {
    with(id, [&](auto& st) {
      st.answers.clear();
      for (auto [code, v] : values) st.answers[code] = {.current = v.first, .maximum = v.second, .ok = true};
      st.capabilities = caps;
    });
  }
  std::vector<uint8_t> reads(const std::string& id) {
    std::vector<uint8_t> out;
    with(id, [&](auto& st) { out = st.reads; });
    return out;
  }
  int closes(const std::string& id) {
    int n = 0;
    with(id, [&](auto& st) { n = st.closes; });
    return n;
  }
};

TEST_F(StoreDDC, ProbeReadsEveryControlAndTheInputs) {
  only(kIdA,
       {{0x10, {40, 100}},
        {0x12, {70, 100}},
        {0x62, {20, 100}},
        {0x60, {0x0F0F, 0xFFFF}},
        {0x87, {5, 10}},
        {0x1A, {200, 255}}},
       "(prot(monitor)vcp(10 12 60(11 0F 12) 62 87 1A))");
  start();
  drain();
  ASSERT_TRUE(s_->shown().ddc);
  EXPECT_FALSE(s_->shown().probingDDC);
  EXPECT_TRUE(s_->shown().hasBrightness);
  EXPECT_EQ(s_->shown().brightness, 40);
  EXPECT_TRUE(s_->shown().ddcVolume);
  EXPECT_TRUE(s_->volumeOf(s_->shown()).available);
  EXPECT_EQ(s_->volumeOf(s_->shown()).percent, 20);
  EXPECT_EQ(s_->inputOf(s_->shown()), 0x0F);
  ASSERT_EQ(s_->shown().ddcInputs.size(), 3u);
  EXPECT_EQ(s_->shown().ddcInputs[0].id, 0x11);
  EXPECT_EQ(s_->shown().ddcInputs[0].name, display::inputName(0x11));
  EXPECT_EQ(s_->shown().ddcInputs[2].id, 0x12);
  ASSERT_EQ(s_->shown().controls.size(), 3u);
  EXPECT_EQ(s_->shown().controls[0].code, 0x12);
  EXPECT_EQ(s_->shown().controls[0].name, "对比度");
  EXPECT_EQ(s_->shown().controls[0].value, 70);
  EXPECT_EQ(s_->shown().controls[1].name, "锐度");
  EXPECT_EQ(s_->shown().controls[1].max, 10);
  EXPECT_EQ(s_->shown().controls[2].name, "蓝色增益");
  EXPECT_EQ(s_->shown().controls[2].value, 200);
  EXPECT_EQ(s_->shown().maxima.at(0x1A), 255);
  EXPECT_FALSE(s_->shown().maxima.contains(0x16));
  // The probe's pass, after what the channel read to open: eight codes in order.
  std::vector<uint8_t> all = reads(kIdA);
  ASSERT_GE(all.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(all.end() - 8, all.end()),
            (std::vector<uint8_t>{0x10, 0x12, 0x62, 0x60, 0x87, 0x16, 0x18, 0x1A}));
  // The observed values are known to the feedback, with no status text.
  EXPECT_EQ(s_->feedbackOf(s_->shown(), 0x10).outcome, Outcome::kNone);
  EXPECT_TRUE(s_->shown().feedback[0x10].known);
}

TEST_F(StoreDDC, AMonitorWithoutDDCShowsNoHardwareControls) {
  struct Case {
    const char* name;
    bool unreachable;
  };
  for (Case c : {Case{"no physical monitor", true}, Case{"answers nothing", false}}) {
    SCOPED_TRACE(c.name);
    // Neither monitor: the refresh below would read the other one.
    for (const char* id : {kIdA, kIdB}) {
      if (c.unreachable) unreachable_.insert(id);
      only(id, {}, "(vcp(10 60(11 12)))");
    }
    start();
    drain();
    EXPECT_FALSE(s_->shown().ddc);
    EXPECT_FALSE(s_->shown().probingDDC);
    EXPECT_FALSE(s_->shown().hasBrightness);
    EXPECT_FALSE(s_->volumeOf(s_->shown()).available);
    EXPECT_FALSE(s_->shown().ddcVolume);
    EXPECT_TRUE(s_->shown().controls.empty());
    EXPECT_TRUE(s_->shown().ddcInputs.empty());
    EXPECT_TRUE(s_->shown().maxima.empty());
    s_->panelOpened();  // no channel: probed again, and still none
    EXPECT_TRUE(s_->shown().probingDDC);
    drain();
    EXPECT_FALSE(s_->shown().ddc);
    EXPECT_FALSE(s_->shown().hasBrightness);
    EXPECT_EQ(s_->shown().failedProbes, 2);
    s_->adjustBrightness(5);
    EXPECT_EQ(s_->notice.text, "当前显示器未检测到硬件亮度控制，请检查 DDC/CI 开关与连接线。");
    s_->shutdown();
    drain();
    s_.reset();
    unreachable_.clear();
  }
}

TEST_F(StoreDDC, BrightnessAndContrastOnly) {
  only(kIdA, {{0x10, {60, 100}}, {0x12, {50, 100}}}, "(vcp(10 12 60(11 12)))");
  start();
  drain();
  EXPECT_TRUE(s_->shown().hasBrightness);
  EXPECT_FALSE(s_->shown().ddcVolume);
  EXPECT_FALSE(s_->volumeOf(s_->shown()).available);
  ASSERT_EQ(s_->shown().controls.size(), 1u);
  EXPECT_EQ(s_->shown().controls[0].code, 0x12);
  EXPECT_TRUE(s_->shown().ddcInputs.empty());  // listed, but VCP 60 does not answer
}

TEST_F(StoreDDC, AProbeThatEndsAfterTheSelectionMovedLandsOnItsOwnMonitor) {
  only(kIdA, {{0x10, {30, 100}}});
  only(kIdB, {{0x10, {70, 100}}});
  with(kIdA, [](auto& st) { st.holdReads = true; });
  start();
  monitorFor(kIdA)->awaitHeldRead();  // A's probe is on the bus
  s_->selectMonitor(kIdB);
  ASSERT_TRUE(runUntil([&] { return s_->shown().ddc != nullptr; }));
  std::shared_ptr<display::DDC> channelB = s_->shown().ddc;
  EXPECT_EQ(s_->shown().brightness, 70);
  release();
  ASSERT_TRUE(runUntil([&] { return s_->controlOf(kIdA)->ddc != nullptr; }));
  drain();
  EXPECT_EQ(s_->monitor.id(), kIdB);
  EXPECT_EQ(s_->shown().ddc, channelB);
  EXPECT_EQ(s_->shown().brightness, 70);
  EXPECT_FALSE(s_->shown().probingDDC);
  EXPECT_EQ(s_->controlOf(kIdA)->brightness, 30);
  EXPECT_FALSE(s_->controlOf(kIdA)->probingDDC);
  EXPECT_EQ(closes(kIdA), 0);
  EXPECT_EQ(closes(kIdB), 0);
}

// A write keeps to the monitor it was made on: its result and read-back
// land on that monitor's state after the selection moved, and the other
// monitor's channel carries nothing of it.
TEST_F(StoreDDC, AWriteFinishesOnItsOwnMonitorAfterTheSelectionMoved) {
  with(kIdA, [](auto& st) {
    st.holdWrites = true;
    st.keepWrites = true;
  });
  start();
  drain();
  s_->shown().setBrightness(80);
  monitorFor(kIdA)->awaitHeldWrite();
  s_->selectMonitor(kIdB);
  release();
  ASSERT_TRUE(runUntil([&] { return !s_->adjustmentsPending(); }));
  drain();
  const MonitorControl& a = *s_->controlOf(kIdA);
  ASSERT_TRUE(a.feedback.contains(kBrightness));
  EXPECT_TRUE(a.feedback.at(kBrightness).known);
  EXPECT_EQ(a.feedback.at(kBrightness).actual, 80) << "the read-back did not land on its monitor";
  EXPECT_EQ(a.brightness, 80);
  EXPECT_EQ(s_->shown().brightness, 50);
  EXPECT_FALSE(s_->shown().feedback.contains(kBrightness) && s_->shown().feedback.at(kBrightness).pending);
  with(kIdB, [](auto& st) { EXPECT_TRUE(st.writes.empty()); });
  with(kIdA, [](auto& st) {
    ASSERT_EQ(st.writes.size(), 1u);
    EXPECT_EQ(st.writes[0], (std::pair<uint8_t, int64_t>{kBrightness, 80}));
  });
}

// A write in flight when its monitor leaves is cancelled: nothing more goes
// to a display that may now carry another identity.
TEST_F(StoreDDC, AMonitorThatLeavesTakesItsPendingWritesAlong) {
  with(kIdA, [](auto& st) { st.holdWrites = true; });
  start();
  drain();
  s_->shown().setBrightness(80);
  monitorFor(kIdA)->awaitHeldWrite();
  std::vector<display::Monitor> all = s_->monitors;
  s_->updateDisplays({all[1]});
  EXPECT_EQ(s_->controlOf(kIdA), nullptr);
  EXPECT_FALSE(s_->adjustmentsPending());
  release();
  drain();
  EXPECT_EQ(s_->monitor.id(), kIdB);
  EXPECT_EQ(s_->shown().brightness, 50);
  EXPECT_FALSE(s_->shown().adjustmentsPending());
  with(kIdB, [](auto& st) { EXPECT_TRUE(st.writes.empty()); });
  // Its channel closed, and no read-back after the write.
  expectClosedInTheBackground(kIdA);
}

// A probe whose monitor left, or left and came back, finds a state that is
// not the one it started from: its result is dropped and its channel closed.
TEST_F(StoreDDC, AProbeOfAMonitorThatLeftIsDroppedAndItsChannelClosed) {
  for (bool back : {false, true}) {
    SCOPED_TRACE(back ? "left and came back" : "left");
    only(kIdA, {{0x10, {30, 100}}});
    only(kIdB, {{0x10, {70, 100}}});
    with(kIdA, [](auto& st) { st.holdReads = true; });
    start();
    monitorFor(kIdA)->awaitHeldRead();
    std::vector<display::Monitor> all = s_->monitors;
    s_->updateDisplays({all[1]});
    ASSERT_EQ(s_->controlOf(kIdA), nullptr);
    if (back) {
      only(kIdA, {{0x10, {45, 100}}});  // answers at once from now on
      s_->updateDisplays(all);
      ASSERT_NE(s_->controlOf(kIdA), nullptr);
    }
    with(kIdA, [](auto& st) { st.holdReads = false; });
    release();
    ASSERT_TRUE(runUntil([&] { return closes(kIdA) >= 1; }));
    drain();
    if (back) {
      ASSERT_TRUE(s_->controlOf(kIdA)->ddc);
      EXPECT_EQ(s_->controlOf(kIdA)->brightness, 45) << "the stale probe's reading was applied";
    }
    EXPECT_EQ(s_->controlOf(kIdB)->brightness, 70);
    expectClosedInTheBackground(kIdA);
    s_->shutdown();
    drain();
    s_.reset();
    with(kIdA, [](auto& st) { st.closes = 0; });
  }
}

// Detect while the probe is still reading opens a second channel to the same
// monitor; its exchanges must wait for the first channel's, not interleave.
TEST_F(StoreDDC, ADetectDuringAProbeNeverOverlapsExchangesOnTheMonitor) {
  with(kIdA, [](auto& st) { st.holdReads = true; });
  start();
  monitorFor(kIdA)->awaitHeldRead();  // the first probe is on the bus
  s_->detect();                       // a second probe of the same monitor
  EXPECT_TRUE(s_->shown().probingDDC);
  // Give the second probe the chance to reach the monitor; with the bus
  // shared it waits behind the held read instead.
  for (int i = 0; i < 200; ++i) {
    int held = 0;
    with(kIdA, [&](auto& st) { held = st.heldReads; });
    if (held > 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  release();
  ASSERT_TRUE(runUntil([&] { return s_->shown().ddc != nullptr && !s_->shown().probingDDC; }));
  drain();
  with(kIdA, [](auto& st) { EXPECT_EQ(st.overlaps, 0); });
  EXPECT_EQ(closes(kIdA), 1);  // the stale probe's channel
  EXPECT_EQ(s_->shown().brightness, 50);
}

TEST_F(StoreDDC, AProbeTheStoppedLoopRefusesClosesItsChannel) {
  with(kIdA, [](auto& st) { st.holdReads = true; });
  start();
  monitorFor(kIdA)->awaitHeldRead();
  loop_.close();  // the application is quitting
  release();
  ASSERT_TRUE(runUntil([&] { return closes(kIdA) == 1; }));
  EXPECT_FALSE(s_->shown().ddc);
}

TEST_F(StoreDDC, ARefreshStartedBeforeASliderMoveIsDropped) {
  start();
  drain();
  with(kIdA, [](auto& st) { st.holdReads = true; });
  s_->panelOpened();
  monitorFor(kIdA)->awaitHeldRead();
  s_->shown().setBrightness(80);
  answer(kIdA, 0x10, 80, 100);
  answer(kIdA, 0x62, 77, 100);  // what the refresh would have shown
  release();
  drain();
  EXPECT_EQ(s_->volumeOf(s_->shown()).percent, 50);
  EXPECT_EQ(s_->shown().brightness, 80);
  EXPECT_EQ(s_->feedbackOf(s_->shown(), 0x10).outcome, Outcome::kApplied);

  // The same refresh with no move in between is applied.
  s_->panelOpened();
  drain();
  EXPECT_EQ(s_->volumeOf(s_->shown()).percent, 77);
}

// Each monitor's refreshes are its own: a write drops the refresh on its
// way to the monitor written to, never another monitor's reading.
TEST_F(StoreDDC, AWriteOnOneMonitorLeavesAnothersRefreshAlone) {
  struct Case {
    const char* name;
    std::function<void(Store&, MonitorControl&)> write;
  };
  const Case cases[] = {
      {"brightness", [](Store&, MonitorControl& a) { a.setBrightness(80); }},
      {"picture control", [](Store&, MonitorControl& a) { a.setControl(0, 30); }},
      {"volume", [](Store& s, MonitorControl& a) { s.setVolume(a, 30); }},
  };
  start();
  drain();
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++round;
    MonitorControl& a = *s_->controlOf(kIdA);
    MonitorControl& b = *s_->controlOf(kIdB);
    const int64_t inputBefore = a.input;
    for (const char* id : {kIdA, kIdB}) with(id, [](auto& st) { st.holdReads = true; });
    s_->panelOpened();
    monitorFor(kIdA)->awaitHeldRead();
    monitorFor(kIdB)->awaitHeldRead();
    c.write(*s_, a);
    // What both refreshes read once their bus is free.
    for (const char* id : {kIdA, kIdB}) answer(id, kInput, 0x20 + round, 0xFF);
    answer(kIdB, kBrightness, 60 + round, 100);
    release();
    drain();
    EXPECT_EQ(a.input, inputBefore) << "a refresh started before the write was applied";
    EXPECT_EQ(b.input, 0x20 + round) << "the other monitor's refresh was dropped";
    EXPECT_EQ(b.brightness, 60 + round);
  }
}

TEST_F(StoreDDC, NoRefreshWhileAnAdjustmentIsPending) {
  start();
  drain();
  with(kIdA, [](auto& st) { st.holdWrites = true; });
  s_->shown().setBrightness(80);
  size_t running = background_.running();
  std::vector<uint8_t> before = reads(kIdA);
  std::vector<uint8_t> beforeB = reads(kIdB);
  s_->panelOpened();
  // The other monitor, with nothing pending, is refreshed.
  EXPECT_EQ(background_.running(), running + 1);
  release();
  drain();
  std::vector<uint8_t> after = reads(kIdA);
  // Only the adjustment's read-back of brightness happened since.
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + before.size(), after.end()), (std::vector<uint8_t>{0x10}));
  EXPECT_GT(reads(kIdB).size(), beforeB.size());
}

TEST_F(StoreDDC, ARefreshWithoutContrastDropsTheContrastControl) {
  start();
  drain();
  ASSERT_EQ(s_->shown().controls.size(), 5u);
  answer(kIdA, 0x12, 0, 0, false);
  answer(kIdA, 0x87, 9, 10);  // a refresh does not read the other picture controls
  answer(kIdA, 0x10, 20, 100);
  s_->panelOpened();
  drain();
  EXPECT_EQ(s_->shown().brightness, 20);
  ASSERT_EQ(s_->shown().controls.size(), 4u);
  EXPECT_EQ(s_->shown().controls[0].code, 0x87);
  EXPECT_EQ(s_->shown().controls[0].value, 50);
  EXPECT_FALSE(s_->shown().maxima.contains(0x12));
  EXPECT_EQ(s_->shown().maxima.at(0x87), 100);

  // It comes back with the next probe.
  answer(kIdA, 0x12, 40, 100);
  s_->detect();
  drain();
  EXPECT_EQ(s_->shown().controls.size(), 5u);
}

TEST_F(StoreDDC, AdjustBrightnessClampsAndRedraws) {
  start();
  drain();
  struct Case {
    double from, delta, want;
    int64_t written;
  };
  for (Case c : {Case{98, 5, 100, 100}, Case{3, -5, 0, 0}, Case{50, 5, 55, 55}}) {
    s_->shown().brightness = c.from;
    int redrawsBefore = redraws_;
    s_->adjustBrightness(c.delta);
    EXPECT_EQ(s_->shown().brightness, c.want) << c.from << " + " << c.delta;
    EXPECT_GT(redraws_, redrawsBefore);
    drain();
    EXPECT_EQ(monitorFor(kIdA)->written().back(), (std::pair<uint8_t, int64_t>{0x10, c.written}))
        << c.from << " + " << c.delta;
  }
}

TEST_F(StoreDDC, WritesNeedAKnownMaximum) {
  start();
  drain();
  uint64_t refresh = s_->shown().refreshGeneration();
  s_->shown().maxima.erase(0x62);
  s_->shown().setDDC(0x62, 40);
  EXPECT_EQ(s_->shown().refreshGeneration(), refresh + 1);
  EXPECT_FALSE(s_->shown().feedback.contains(0x62) && s_->shown().feedback[0x62].pending);

  s_->shown().setControl(99, 10);
  EXPECT_EQ(s_->shown().refreshGeneration(), refresh + 2);

  ASSERT_EQ(s_->shown().controls[0].code, 0x12);
  s_->shown().setControl(0, 75.5);
  EXPECT_EQ(s_->shown().refreshGeneration(), refresh + 3);
  drain();
  EXPECT_EQ(monitorFor(kIdA)->written(), (std::vector<std::pair<uint8_t, int64_t>>{{0x12, 76}}));
}

TEST_F(StoreDDC, EffectiveBrightness) {
  start();
  drain();
  s_->shown().software.brightness = 40;
  EXPECT_EQ(s_->shown().effectiveBrightness(), 50);
  s_->shown().hasBrightness = false;
  EXPECT_EQ(s_->shown().effectiveBrightness(), 40);
}

TEST(StoreDDCValues, TheLANRemoteKeepsVolumeAndInput) {
  support::TestMainLoop loop;
  Store s(loop, {});
  s.lan.link = std::make_shared<mitv::Link>(mitv::Link("192.168.1.20"));
  s.lan.lanVolume = true;
  s.lan.volume = 35;
  s.lan.input = 3;
  DDCReading reading{.values = {{0x62, {80, 100}}, {0x60, {0x11, 0xFF}}}, .refreshed = true};
  s.shown().applyDDC(reading);  // no channel: everything of DDC/CI goes
  EXPECT_TRUE(s.volumeOf(s.shown()).overLAN);
  EXPECT_TRUE(s.shown().maxima.empty());
  // With a channel the DDC/CI reading leaves the LAN's volume and input alone.
  s.shown().ddc =
      display::DDC::openDDC(std::make_unique<support::FakeTransport>(support::FakeTransport::allCodes())).value();
  s.shown().applyDDC(reading);
  EXPECT_TRUE(s.shown().ddcVolume);
  EXPECT_TRUE(s.volumeOf(s.shown()).overLAN);
  EXPECT_EQ(s.volumeOf(s.shown()).percent, 35);
  EXPECT_EQ(s.lan.volume, 35);
  EXPECT_EQ(s.inputOf(s.shown()), 3);
  EXPECT_EQ(s.shown().maxima.at(0x62), 100);
  // The LAN volume's feedback is the remote's: the monitor's reading leaves it alone.
  EXPECT_FALSE(s.lan.volumeAdjustment.known);
  EXPECT_EQ(s.feedbackOf(s.shown(), kVolume).outcome, Outcome::kNone);
  s.shown().ddc->close();
}

}  // namespace
}  // namespace app
