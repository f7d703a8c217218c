// A command run on a store with two or three monitors: whatever comes between the
// moment a command names its monitor and the moment its steps go out, each
// write lands on the named monitor, each answer carries only that monitor's
// read-back, and the panel's selection stays where the user left it.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/shell/command.h"
#include "display/gamma.h"
#include "store_fixture.h"

namespace app {
namespace {

class CommandRunTest : public StoreTest {
 protected:
  void SetUp() override {
    attach(0, true);
    attach(1);
    for (const char* id : {kIdA, kIdB}) with(id, [](auto& st) { st.keepWrites = true; });
  }

  // Starts the store with both probes held on the bus, so that a command
  // made now has named its monitor and waits for its probe.
  void startHeld() {
    for (const char* id : {kIdA, kIdB}) with(id, [](auto& st) { st.holdReads = true; });
    startAdvancing();
    monitorFor(kIdA)->awaitHeldRead();
    monitorFor(kIdB)->awaitHeldRead();
  }

  // Starts the store with every run advancing on each redraw.
  void startAdvancing() {
    start();
    s_->redraw = [this] {
      for (auto& r : runs_) r->advance();
    };
  }

  // A run of `c` in flight; its answer lands in the next slot of answers_.
  CommandRun& run(Command c) {
    answers_.emplace_back();
    std::optional<Answer>* slot = &answers_.back();
    runs_.push_back(std::make_unique<CommandRun>(*s_, std::move(c), [slot](Answer a) { *slot = std::move(a); }));
    runs_.back()->advance();
    return *runs_.back();
  }

  CommandRun& command(std::string monitor, int brightness) {
    Command c;
    c.monitor = std::move(monitor);
    c.steps = {Step{.setting = Setting::kBrightnessLevel, .value = brightness}};
    return run(std::move(c));
  }

  // The runs and the store go, for the next case to start afresh.
  void endStore() {
    runs_.clear();
    answers_.clear();
    s_->shutdown();
    drain();
    s_.reset();
  }

  bool allFinished() {
    for (auto& r : runs_)
      if (!r->finished()) return false;
    return true;
  }

  std::vector<std::pair<uint8_t, int64_t>> writes(const char* id) {
    std::vector<std::pair<uint8_t, int64_t>> out;
    with(id, [&](auto& st) { out = st.writes; });
    return out;
  }

  std::vector<std::unique_ptr<CommandRun>> runs_;
  std::vector<std::optional<Answer>> answers_ = [] {
    std::vector<std::optional<Answer>> v;
    v.reserve(8);  // the runs' slots must not move
    return v;
  }();
};

using Writes = std::vector<std::pair<uint8_t, int64_t>>;

TEST_F(CommandRunTest, WhatComesBetweenNamingAMonitorAndTheStepsDoesNotMoveThem) {
  struct Case {
    const char* name;
    // Runs while the commands wait for their monitor's probe.
    std::function<void(Store&)> between;
    bool second;  // a second command, on the first monitor, comes in between
    const char* wantSelected;
  };
  const Case cases[] = {
      {"a display change", [](Store& s) { s.displaysChanged(); }, false, kIdA},
      {"the user selects the named monitor", [](Store& s) { s.selectMonitor(kIdB); }, false, kIdB},
      {"the user selects the other monitor after a selection",
       [](Store& s) {
         s.selectMonitor(kIdB);
         s.selectMonitor(kIdA);
       },
       false, kIdA},
      {"a second command on the other monitor", [](Store&) {}, true, kIdA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startHeld();
    command("2", 40);
    if (c.second) command("1", 70);
    c.between(*s_);
    release();
    ASSERT_TRUE(runUntil([&] { return allFinished(); }));
    drain();
    ASSERT_TRUE(answers_[0]);
    EXPECT_EQ(answers_[0]->status, kStatusDone) << answers_[0]->err;
    EXPECT_EQ(answers_[0]->out, "brightness=40\n");
    EXPECT_EQ(writes(kIdB), (Writes{{kBrightness, 40}}));
    if (c.second) {
      ASSERT_TRUE(answers_[1]);
      EXPECT_EQ(answers_[1]->status, kStatusDone) << answers_[1]->err;
      EXPECT_EQ(answers_[1]->out, "brightness=70\n");
      EXPECT_EQ(writes(kIdA), (Writes{{kBrightness, 70}}));
    } else {
      EXPECT_TRUE(writes(kIdA).empty()) << "a write reached the other monitor";
    }
    EXPECT_EQ(s_->monitor.id(), c.wantSelected) << "the command moved the panel's selection";
    EXPECT_EQ(s_->controlOf(kIdB)->brightness, 40);

    endStore();
    for (const char* id : {kIdA, kIdB})
      with(id, [](auto& st) {
        st.writes.clear();
        st.answers[kBrightness] = {.current = 50, .maximum = 100, .ok = true};
      });
  }
}

// Eight command runs in flight at once, on three monitors (with a bus slow
// enough for them to overlap): each one's write lands on its own monitor and
// code, and each answer is its own read-back.
TEST_F(CommandRunTest, EightRunsAtOnceNeverInterfere) {
  attach(2);
  with(kIdC, [](auto& st) { st.keepWrites = true; });
  for (const char* id : {kIdA, kIdB, kIdC}) with(id, [](auto& st) { st.delay = std::chrono::milliseconds(2); });
  with(kIdC, [](auto& st) { st.holdReads = true; });
  startHeld();
  monitorFor(kIdC)->awaitHeldRead();
  const struct {
    const char* monitor;
    Setting setting;
    int value;
    const char* answer;
  } runs[] = {
      {"1", Setting::kBrightnessLevel, 11, "brightness=11\n"}, {"2", Setting::kBrightnessLevel, 22, "brightness=22\n"},
      {"3", Setting::kBrightnessLevel, 33, "brightness=33\n"}, {"1", Setting::kContrastLevel, 44, "contrast=44\n"},
      {"2", Setting::kContrastLevel, 55, "contrast=55\n"},     {"3", Setting::kContrastLevel, 66, "contrast=66\n"},
      {"1", Setting::kVolumeLevel, 77, "volume=77\n"},         {"2", Setting::kVolumeLevel, 88, "volume=88\n"},
  };
  for (const auto& r : runs) {
    run({.steps = {Step{.setting = r.setting, .value = r.value}}, .monitor = r.monitor});
  }
  release();
  ASSERT_TRUE(runUntil([&] { return allFinished(); }));
  drain();
  for (size_t i = 0; i < std::size(runs); i++) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(answers_[i]);
    EXPECT_EQ(answers_[i]->status, kStatusDone) << answers_[i]->err;
    EXPECT_EQ(answers_[i]->out, runs[i].answer);
  }
  EXPECT_EQ(writes(kIdA), (Writes{{kBrightness, 11}, {kContrast, 44}, {kVolume, 77}}));
  EXPECT_EQ(writes(kIdB), (Writes{{kBrightness, 22}, {kContrast, 55}, {kVolume, 88}}));
  EXPECT_EQ(writes(kIdC), (Writes{{kBrightness, 33}, {kContrast, 66}}));
  EXPECT_EQ(s_->monitor.id(), kIdA) << "the commands moved the panel's selection";
}

// Two commands moving one control at once (or a command and the panel):
// each answers for its own value, and the one a later change replaced says
// so with status 1 and the value now set, never the other's as its own.
TEST_F(CommandRunTest, AValueALaterChangeReplacedIsAnsweredAsSuperseded) {
  struct Case {
    const char* name;
    bool laterByPanel;
  };
  constexpr Case kCases[] = {{"another command", false}, {"the panel's slider", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    startHeld();
    command("1", 30);
    if (c.laterByPanel) {
      release();
      ASSERT_TRUE(runUntil([&] { return !s_->controlOf(kIdA)->probingDDC; }));
      s_->controlOf(kIdA)->setBrightness(70);
    } else {
      command("1", 70);
      release();
    }
    ASSERT_TRUE(runUntil([&] { return allFinished(); }));
    drain();
    ASSERT_TRUE(answers_[0]);
    EXPECT_EQ(answers_[0]->status, kStatusRefused);
    EXPECT_EQ(answers_[0]->err, "brightness: superseded by a later change\n");
    EXPECT_EQ(answers_[0]->out, "brightness=70\n") << "the value now set";
    if (!c.laterByPanel) {
      ASSERT_TRUE(answers_[1]);
      EXPECT_EQ(answers_[1]->status, kStatusDone) << answers_[1]->err;
      EXPECT_EQ(answers_[1]->out, "brightness=70\n");
    }
    endStore();
  }
}

// The named monitor goes before the steps: the command fails, and nothing
// reaches the monitor left behind.
TEST_F(CommandRunTest, AMonitorThatLeavesBeforeTheStepsFailsTheCommand) {
  startHeld();
  command("2", 40);
  win_.source(1).attached = false;
  s_->displaysChanged();
  release();
  ASSERT_TRUE(runUntil([&] { return allFinished(); }));
  drain();
  ASSERT_TRUE(answers_[0]);
  EXPECT_EQ(answers_[0]->status, kStatusRefused);
  EXPECT_EQ(answers_[0]->err, "display: the monitor left before the command reached it\n");
  EXPECT_TRUE(writes(kIdA).empty());
  EXPECT_TRUE(writes(kIdB).empty());
}

// Several monitors in one command: each answer line carries its monitor's
// position, and "all" is every monitor with DDC/CI.
TEST_F(CommandRunTest, SeveralMonitorsAnswerLinePerMonitor) {
  struct Case {
    const char* name;
    Command command;
    bool withoutDDC;  // the second monitor has no DDC/CI
    int status;
    const char* out;
    const char* err;
    Writes a, b;
  };
  const Step to40{.setting = Setting::kBrightnessLevel, .value = 40};
  const Step to60{.setting = Setting::kBrightnessLevel, .value = 60};
  const Case cases[] = {
      {"all",
       {.steps = {to40}, .monitor = "all"},
       false,
       kStatusDone,
       "1.brightness=40\n2.brightness=40\n",
       "",
       Writes{{kBrightness, 40}},
       Writes{{kBrightness, 40}}},
      {"all leaves out a monitor without DDC/CI",
       {.steps = {to40}, .monitor = "all"},
       true,
       kStatusDone,
       "1.brightness=40\n",
       "",
       Writes{{kBrightness, 40}},
       Writes{}},
      {"one after the other",
       {.steps = {to40}, .monitor = "2", .more = {{.monitor = kIdA, .steps = {to60}}}},
       false,
       kStatusDone,
       "2.brightness=40\n1.brightness=60\n",
       "",
       Writes{{kBrightness, 60}},
       Writes{{kBrightness, 40}}},
      {"one without DDC/CI fails alone",
       {.steps = {to40}, .monitor = "1", .more = {{.monitor = "2", .steps = {to60}}}},
       true,
       kStatusRefused,
       "1.brightness=40\n",
       "2.brightness: display: no physical monitor\n",
       Writes{{kBrightness, 40}},
       Writes{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.withoutDDC) unreachable_.insert(kIdB);
    startAdvancing();
    run(c.command);
    ASSERT_TRUE(runUntil([&] { return allFinished(); }));
    drain();
    ASSERT_TRUE(answers_[0]);
    EXPECT_EQ(answers_[0]->status, c.status);
    EXPECT_EQ(answers_[0]->out, c.out);
    EXPECT_EQ(answers_[0]->err, c.err);
    EXPECT_EQ(writes(kIdA), c.a);
    EXPECT_EQ(writes(kIdB), c.b);
    EXPECT_EQ(s_->monitor.id(), kIdA);

    endStore();
    unreachable_.clear();
    for (const char* id : {kIdA, kIdB})
      with(id, [](auto& st) {
        st.writes.clear();
        st.answers[kBrightness] = {.current = 50, .maximum = 100, .ok = true};
      });
  }
}

// Each monitor switches its own input: with both switches on their way at
// once, neither one's result stands in for, or cuts short, the other's.
TEST_F(CommandRunTest, EachMonitorsInputSwitchIsItsOwn) {
  const Step to11{.setting = Setting::kInputSource, .value = 0x11};
  struct Case {
    const char* name;
    Command command;
    const char* out;
  };
  const Case cases[] = {
      {"all", {.steps = {to11}, .monitor = "all"}, "1.input=0x11\n2.input=0x11\n"},
      {"one after the other",
       {.steps = {to11}, .monitor = "2", .more = {{.monitor = "1", .steps = {to11}}}},
       "2.input=0x11\n1.input=0x11\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* id : {kIdA, kIdB})
      with(id, [](auto& st) {
        st.capabilities = "(vcp(10 60(0F 11) 62))";
        st.answers[kInput] = {.current = 0x0F, .maximum = 0xFF, .ok = true};
      });
    startAdvancing();
    run(c.command);
    ASSERT_TRUE(runUntil([&] { return allFinished(); }));
    drain();
    ASSERT_TRUE(answers_[0]);
    EXPECT_EQ(answers_[0]->status, kStatusDone);
    EXPECT_EQ(answers_[0]->out, c.out);
    EXPECT_EQ(answers_[0]->err, "");
    EXPECT_EQ(writes(kIdA), (Writes{{kInput, 0x11}}));
    EXPECT_EQ(writes(kIdB), (Writes{{kInput, 0x11}}));
    EXPECT_EQ(s_->monitor.id(), kIdA);

    endStore();
    for (const char* id : {kIdA, kIdB}) with(id, [](auto& st) { st.writes.clear(); });
  }
}

// Software dimming by command on monitors the panel has not selected: each
// lands on the named monitor's ramp and state, answers with that monitor's
// values, and the selection and the other ramp stay as they were.
TEST_F(CommandRunTest, DimmingCommandsActOnTheNamedMonitorWithoutSelectingIt) {
  const char* gdiA = R"(\\.\DISPLAY1)";
  const char* gdiB = R"(\\.\DISPLAY2)";
  auto step = [](Setting setting, int value) { return Step{.setting = setting, .value = value}; };
  constexpr SoftwareSettings kOff{.brightness = 100, .warmth = 0, .enabled = false};
  struct Case {
    const char* name;
    Command command;
    const char* out;
    SoftwareSettings a, b;
  };
  const Case cases[] = {
      {"dim", {.steps = {step(Setting::kDim, 40)}, .monitor = "2"}, "dim=40\n", kOff, {40, 0, true}},
      {"warmth", {.steps = {step(Setting::kWarmth, 30)}, .monitor = kIdB}, "warmth=30\n", kOff, {100, 30, true}},
      // The scene's backlight is read back from the named monitor too.
      {"dim then scene",
       {.steps = {step(Setting::kDim, 70), step(Setting::kScene, 3)}, .monitor = "2"},
       "brightness=30\ndim=70\nwarmth=55\n",
       kOff,
       {70, 55, true}},
      {"each its own",
       {.steps = {step(Setting::kDim, 40)},
        .monitor = "1",
        .more = {{.monitor = "2", .steps = {step(Setting::kDim, 70)}}}},
       "1.dim=40\n2.dim=70\n",
       {40, 0, true},
       {70, 0, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win_.gamma[gdiA] = {};
    win_.gamma[gdiB] = {};
    startAdvancing();
    run(c.command);
    ASSERT_TRUE(runUntil([&] { return allFinished(); }));
    drain();
    ASSERT_TRUE(answers_[0]);
    EXPECT_EQ(answers_[0]->status, kStatusDone) << answers_[0]->err;
    EXPECT_EQ(answers_[0]->out, c.out);
    EXPECT_EQ(s_->monitor.id(), kIdA) << "the command moved the panel's selection";
    EXPECT_EQ(s_->controlOf(kIdA)->software, c.a);
    EXPECT_EQ(s_->controlOf(kIdB)->software, c.b);
    EXPECT_EQ(win_.gamma[gdiA].loads, c.a.enabled ? 1 : 0);
    EXPECT_EQ(win_.gamma[gdiA].ramp != support::SimulatedWindows::linearRamp(), c.a.enabled);
    EXPECT_NE(win_.gamma[gdiB].ramp, support::SimulatedWindows::linearRamp());
    EXPECT_TRUE(writes(kIdA).empty()) << "a write reached the selected monitor";

    endStore();
    display::restoreGamma();
    for (const char* id : {kIdA, kIdB})
      with(id, [](auto& st) {
        st.writes.clear();
        st.answers[kBrightness] = {.current = 50, .maximum = 100, .ok = true};
      });
  }
}

// A display in HDR is not dimmed by command either: the step fails with the
// reason, nothing reaches its ramp and its kept dimming stays as it was.
TEST_F(CommandRunTest, DimmingADisplayInHDRFailsWithTheReason) {
  const char* gdiB = R"(\\.\DISPLAY2)";
  struct Case {
    const char* name;
    Setting setting;
    SoftwareSettings kept;
    const char* err;
  };
  const Case cases[] = {
      {"dim, dimming off", Setting::kDim, {100, 0, false}, "dim: HDR 已开启，软件调光不可用\n"},
      {"dim, dimming kept on", Setting::kDim, {60, 20, true}, "dim: HDR 已开启，软件调光不可用\n"},
      {"warmth", Setting::kWarmth, {100, 0, false}, "warmth: HDR 已开启，软件调光不可用\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win_.gamma[gdiB] = {};
    win_.source(1).target->hdr = true;
    startAdvancing();
    drain();
    s_->controlOf(kIdB)->software = c.kept;
    run(Command{.steps = {Step{.setting = c.setting, .value = 40}}, .monitor = "2"});
    ASSERT_TRUE(runUntil([&] { return allFinished(); }));
    drain();
    ASSERT_TRUE(answers_[0]);
    EXPECT_EQ(answers_[0]->status, kStatusRefused);
    EXPECT_EQ(answers_[0]->err, c.err);
    EXPECT_EQ(s_->controlOf(kIdB)->software, c.kept);
    EXPECT_EQ(win_.gamma[gdiB].loads, 0);
    endStore();
  }
}

}  // namespace
}  // namespace app
