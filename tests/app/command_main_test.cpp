// The value options end to end over the fake platform and the simulated
// Windows: with no instance running the process carries them out itself;
// with one running they go over the hand-over, the running instance's store
// does them and its answer is what the second process prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/shell/command.h"
#include "app/shell/main.h"
#include "display/api.h"
#include "display/gamma.h"
#include "support/fake_platform.h"
#include "support/fake_transport.h"
#include "support/manual_timers.h"
#include "support/simulated_windows.h"

namespace app {
namespace {

class CommandMainTest : public ::testing::Test {
 protected:
  CommandMainTest() {
    char pattern[] = "/tmp/vexo-command-XXXXXX";
    dataDir_ = mkdtemp(pattern);
    windows_.addSource({.gdiName = R"(\\.\DISPLAY1)",
                        .primary = true,
                        .monitors = {{.interfacePath = R"(\\?\DISPLAY#DEL1)"}},
                        .target = support::SimTarget{.friendlyName = "DELL U2720Q", .outputTechnology = 10}});
    windows_.addDisplayMonitor({.device = R"(\\.\DISPLAY1)",
                                .physical = {{.vcp = {{0x10, {.current = 65, .maximum = 100}},
                                                      {0x12, {.current = 70, .maximum = 100}},
                                                      {0x60, {.current = 0x0F, .maximum = 0x12}},
                                                      {0x62, {.current = 30, .maximum = 100}}},
                                              .capabilities = "(vcp(10 12 60(0F 11) 62))"}}});
    windows_.gamma[R"(\\.\DISPLAY1)"] = {};
  }
  ~CommandMainTest() override {
    waitForTasks();
    std::filesystem::remove_all(dataDir_);
  }
  // A store left to the process's end may still have tasks on the simulated
  // Windows; they finish before it goes.
  void waitForTasks() {
    auto idle = [this] { return std::all_of(tasks_.begin(), tasks_.end(), [](const Tasks& t) { return t.idle(); }); };
    for (int i = 0; i < 1000 && !idle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Each process has background tasks of its own, which end with it.
  ShellEnv shellEnv() {
    ShellEnv env;
    env.store.dataDir = dataDir_;
    env.store.background = tasks_.emplace_back();
    env.timers = timers_;
    return env;
  }
  // Each run is a new process: a platform of its own.
  int run(std::vector<std::string> args) {
    out_ = base::StringWriter();
    err_ = base::StringWriter();
    platform_ = std::make_unique<support::FakeApplication>();
    platform_->runUntilQuit = true;
    platform_->running = running_;
    return main(args, *platform_, io_, shellEnv());
  }
  support::SimulatedWindows::SimVCP& vcp(uint8_t code) { return windows_.physical(0, 0).vcp[code]; }
  // A second display, listed after the first, with DDC/CI and a ramp.
  void plugSecond() {
    windows_.addSource({.gdiName = R"(\\.\DISPLAY2)",
                        .monitors = {{.interfacePath = R"(\\?\DISPLAY#ACR2)"}},
                        .target = support::SimTarget{.friendlyName = "Acer XV272", .outputTechnology = 5}});
    windows_.addDisplayMonitor(
        {.device = R"(\\.\DISPLAY2)", .physical = {{.vcp = {{0x10, {.current = 20, .maximum = 50}}}}}});
    windows_.gamma[R"(\\.\DISPLAY2)"] = {};
  }
  bool dimmed(const char* gdi) { return windows_.gamma[gdi].ramp != support::SimulatedWindows::linearRamp(); }

  support::SimulatedWindows windows_;
  display::ScopedApi useWindows_{windows_};
  std::string dataDir_;
  std::vector<Tasks> tasks_;
  std::shared_ptr<support::ManualTimers> timers_ = std::make_shared<support::ManualTimers>();
  std::unique_ptr<support::FakeApplication> platform_;
  support::FakeApplication* running_ = nullptr;  // the instance that runs, if one does
  base::StringWriter out_, err_;
  Io io_{out_, err_};
};

TEST_F(CommandMainTest, WithNoInstanceTheProcessWritesReadsBackAndLeaves) {
  EXPECT_EQ(run({"--brightness", "60", "--volume", "-10", "--get"}), 0);
  EXPECT_EQ(out_.text(), "brightness=60\ncontrast=70\nvolume=20\ninput=0x0F\ndim=off\nwarmth=0\n");
  EXPECT_EQ(err_.text(), "");
  EXPECT_EQ(vcp(0x10).current, 60u);
  EXPECT_EQ(vcp(0x62).current, 20u);
  EXPECT_EQ(platform_->sentCommands.size(), 1u) << "it asked for a running instance first";
  EXPECT_EQ(platform_->lockRequests, 0) << "a command takes no lock";
  for (const std::string& event : platform_->log)
    EXPECT_TRUE(event != "tray created" && event != "flyout created") << event;
  EXPECT_EQ(platform_->tray, nullptr);
  EXPECT_TRUE(platform_->quitting);
}

TEST_F(CommandMainTest, WithNoInstanceRefusalsAndBadUsage) {
  // Bad usage: status 2 before anything is asked or sent.
  EXPECT_EQ(run({"--brightness", "150"}), 2);
  EXPECT_NE(err_.text().find("invalid value \"150\" for flag -brightness"), std::string::npos) << err_.text();
  EXPECT_TRUE(platform_->sentCommands.empty());
  EXPECT_EQ(run({"--monitor", "1"}), 2);
  EXPECT_TRUE(platform_->sentCommands.empty());
  EXPECT_EQ(windows_.vcpWrites, 0);

  // A monitor position that is not in the list.
  EXPECT_EQ(run({"--monitor", "2", "--brightness", "40"}), 2);
  EXPECT_EQ(err_.text(), "no monitor 2 (see --probe)\n");
  EXPECT_EQ(windows_.vcpWrites, 0);

  // A write the monitor refuses: status 1 and the channel's reason.
  windows_.physical(0, 0).writesFail = true;
  EXPECT_EQ(run({"--brightness", "40"}), 1) << out_.text() << err_.text();
  EXPECT_EQ(out_.text(), "");
  EXPECT_TRUE(err_.text().starts_with("brightness: display: ")) << err_.text();
  EXPECT_EQ(vcp(0x10).current, 65u);
}

TEST_F(CommandMainTest, MonitorByPositionOrIdentity) {
  plugSecond();
  // The second in --probe's list, values in percent of its own maximum.
  EXPECT_EQ(run({"--monitor", "2", "--brightness", "+10"}), 0) << err_.text();
  EXPECT_EQ(out_.text(), "brightness=50\n");
  EXPECT_EQ(windows_.physical(1, 0).vcp[0x10].current, 25u);
  EXPECT_EQ(vcp(0x10).current, 65u) << "the selected monitor was left alone";
  EXPECT_EQ(run({"--monitor", R"(device:\\?\DISPLAY#DEL1)", "--get"}), 0) << err_.text();
  EXPECT_TRUE(out_.text().starts_with("brightness=65\n")) << out_.text();
  EXPECT_EQ(run({"--monitor", "0", "--get"}), 2);
  EXPECT_EQ(run({"--monitor", "device:nothing", "--get"}), 2);
  EXPECT_EQ(err_.text(), "no monitor device:nothing (see --probe)\n");
}

// Dimming the second monitor from a process of its own: its ramp alone
// changes (and stays, the process ends without restoring), and the next
// process reads each monitor's own values from the settings.
TEST_F(CommandMainTest, WithNoInstanceDimmingTheSecondMonitorLeavesTheFirstAlone) {
  plugSecond();
  EXPECT_EQ(run({"--monitor", "2", "--dim", "40"}), 0) << err_.text();
  EXPECT_EQ(out_.text(), "dim=40\n");
  EXPECT_TRUE(dimmed(R"(\\.\DISPLAY2)"));
  EXPECT_EQ(windows_.gamma[R"(\\.\DISPLAY1)"].loads, 0);
  EXPECT_EQ(run({"--monitor", "2", "--get"}), 0) << err_.text();
  EXPECT_TRUE(out_.text().ends_with("dim=40\nwarmth=0\n")) << out_.text();
  EXPECT_EQ(run({"--get"}), 0) << err_.text();
  EXPECT_TRUE(out_.text().ends_with("dim=off\nwarmth=0\n")) << out_.text();
  display::restoreGamma();
}

TEST_F(CommandMainTest, AQuitBeforeTheCommandFinishedIsNoSuccess) {
  support::FakeApplication early;
  early.runUntilQuit = true;
  // Runs before main's own set-up, so the quit comes before any answer.
  early.whenReady([&early] { early.postQuit(); });
  EXPECT_EQ(main({"--brightness", "60"}, early, io_, shellEnv()), 1);
  EXPECT_EQ(out_.text(), "");
  EXPECT_NE(err_.text().find("the command did not finish"), std::string::npos) << err_.text();
  waitForTasks();  // the probe still running hands its result to `early`
}

TEST_F(CommandMainTest, AMonitorWithoutDDCRefusesWithTheReason) {
  windows_.physical(0, 0).vcp.clear();
  EXPECT_EQ(run({"--contrast", "50"}), 1);
  EXPECT_EQ(out_.text(), "");
  EXPECT_EQ(err_.text(), "contrast: display: no DDC/CI answer\n");
}

// The same monitor behind the store's fake DDC/CI transport, which records
// every write it is sent and can fail them or take its time.
class CommandOnFakeMonitorTest : public CommandMainTest {
 protected:
  CommandOnFakeMonitorTest() {
    monitor_->capabilities = "(vcp(10 12 60(0F 11) 62))";
    monitor_->answers[0x60] = {.current = 0x0F, .maximum = 0x12, .ok = true};
    monitor_->keepWrites = true;
  }
  int runOnFake(std::vector<std::string> args) {
    out_ = base::StringWriter();
    err_ = base::StringWriter();
    support::FakeApplication process;
    process.runUntilQuit = true;
    ShellEnv env = shellEnv();
    env.store.openDDC = [this](const display::Monitor& m) -> base::Result<std::shared_ptr<display::DDC>> {
      return display::DDC::openDDC(std::make_unique<support::FakeTransport>(monitor_), m.id());
    };
    return main(args, process, io_, std::move(env));
  }
  std::shared_ptr<support::FakeTransport::State> monitor_ = support::FakeTransport::allCodes(50, 100);
};

// Done only once the monitor has what was asked: a command that has the
// process to itself must not end with a write still queued behind another.
TEST_F(CommandOnFakeMonitorTest, ARunByItselfEndsOnceEveryWriteReachedTheMonitor) {
  {
    std::lock_guard<std::mutex> lock(monitor_->mu);
    monitor_->delay = std::chrono::milliseconds(20);  // a slow bus: the second switch waits behind the first
  }
  EXPECT_EQ(runOnFake({"--input", "0x11", "--input", "0x0F"}), 0) << err_.text();
  EXPECT_EQ(out_.text(), "input=0x0F\n");
  std::vector<std::pair<uint8_t, int64_t>> written = monitor_->written();  // as the run returned
  std::vector<int64_t> inputs;
  for (const auto& [code, value] : written)
    if (code == 0x60) inputs.push_back(value);
  ASSERT_FALSE(inputs.empty()) << "no input switch reached the monitor";
  EXPECT_EQ(inputs.back(), 0x0F) << "the last switch asked for";
  EXPECT_EQ(monitor_->answers[0x60].current, 0x0F);
}

// Every value option answers with the write's own result: a write the
// monitor refuses is status 1 and the channel's reason, never a success.
TEST_F(CommandOnFakeMonitorTest, AFailedWriteIsStatusOneAndTheChannelsReason) {
  const struct {
    std::vector<std::string> args;
    uint8_t code;
    const char* err;
    const char* out = "";
  } cases[] = {
      {{"--brightness", "40"}, 0x10, "brightness: display: DDC write failed for VCP 10\n"},
      {{"--contrast", "40"}, 0x12, "contrast: display: DDC write failed for VCP 12\n"},
      {{"--volume", "40"}, 0x62, "volume: display: DDC write failed for VCP 62\n"},
      {{"--input", "0x11"}, 0x60, "input: display: DDC write failed for VCP 60\n"},
      {{"--input", "HDMI 1", "--get"},
       0x60,
       "input: display: DDC write failed for VCP 60\n",
       "brightness=50\ncontrast=50\nvolume=50\ndim=off\nwarmth=0\n"},
      // The scene's backlight is a brightness write like any other.
      {{"--scene", "night"}, 0x10, "brightness: display: DDC write failed for VCP 10\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    {
      std::lock_guard<std::mutex> lock(monitor_->mu);
      monitor_->failingWrites = {c.code};
      monitor_->writes.clear();
    }
    EXPECT_EQ(runOnFake(c.args), 1) << out_.text();
    EXPECT_EQ(err_.text(), c.err);
    EXPECT_EQ(out_.text(), c.out);
    EXPECT_FALSE(monitor_->written().empty()) << "it was sent";
  }
}

// A write the monitor takes and then does not read back is no success: what
// the probe read before says nothing of that write.
TEST_F(CommandOnFakeMonitorTest, AWriteNotReadBackIsStatusOne) {
  {
    std::lock_guard<std::mutex> lock(monitor_->mu);
    monitor_->holdWrites = true;
  }
  std::thread mute([this] {
    std::unique_lock<std::mutex> lock(monitor_->mu);
    monitor_->cv.wait_for(lock, std::chrono::seconds(30), [this] { return monitor_->heldWrites > 0; });
    monitor_->answers.erase(0x10);  // no longer answers for brightness
    monitor_->holdWrites = false;
    monitor_->cv.notify_all();
  });
  EXPECT_EQ(runOnFake({"--brightness", "40"}), 1) << out_.text();
  mute.join();
  EXPECT_EQ(out_.text(), "");
  EXPECT_EQ(err_.text(), "brightness: the monitor did not read the value back\n");
  EXPECT_EQ(monitor_->written(), (std::vector<std::pair<uint8_t, int64_t>>{{0x10, 40}}));
}

// The running instance: a shell set up as main sets it up, its flyout open.
class RunningInstanceTest : public CommandMainTest {
 protected:
  RunningInstanceTest() {
    instance_.primary = {.bounds = {0, 0, 1920, 1080}, .workArea = {0, 0, 1920, 1040}};
    EXPECT_FALSE(shell_.ready(false).failed());
    instance_.onCommand([this](platform::Application::CommandId id, std::vector<std::string> args,
                               platform::Application::Reply reply) { shell_.command(args, std::move(reply), id); });
    EXPECT_TRUE(instance_.runUntil([this] { return !shell_.store()->detectingAny(); }));
    shell_.open();
    running_ = &instance_;
  }
  // What the running instance answers a command handed to it directly.
  Answer ask(std::vector<std::string> args) {
    std::optional<std::string> answer;
    shell_.command(args, [&answer](std::string a) { answer = std::move(a); });
    EXPECT_TRUE(instance_.runUntil([&answer] { return answer.has_value(); }));
    base::Result<Answer> decoded = decodeAnswer(answer.value_or(""));
    EXPECT_TRUE(decoded);
    return decoded.value_or(Answer{});
  }

  ~RunningInstanceTest() override {
    // Tasks waiting to hand work to the instance are let go first.
    instance_.quit();
    waitForTasks();
  }

  support::FakeApplication instance_;
  base::StringWriter instanceErr_;
  Shell shell_{instance_, instanceErr_, shellEnv()};
};

TEST_F(RunningInstanceTest, TheRunningInstanceCarriesTheCommandOutAndAnswers) {
  ASSERT_NE(instance_.flyout(), nullptr);
  const int drawn = instance_.flyout()->invalidations;
  EXPECT_EQ(run({"--brightness", "60"}), 0);
  EXPECT_EQ(out_.text(), "brightness=60\n");
  EXPECT_EQ(err_.text(), "");
  EXPECT_EQ(platform_->runs, 0) << "the second process did not act itself";
  EXPECT_EQ(vcp(0x10).current, 60u);
  // The panel shows it as after a slider move.
  EXPECT_EQ(shell_.store()->shown().brightness, 60);
  EXPECT_EQ(shell_.store()->feedbackOf(shell_.store()->shown(), 0x10).outcome, Outcome::kApplied);
  EXPECT_GT(instance_.flyout()->invalidations, drawn);

  EXPECT_EQ(run({"--brightness", "+10"}), 0);
  EXPECT_EQ(out_.text(), "brightness=70\n");
  EXPECT_EQ(vcp(0x10).current, 70u);

  // Several, in order: the scene's backlight, then relative to it.
  EXPECT_EQ(run({"--scene", "night", "--brightness", "+5", "--input", "0x11"}), 0);
  EXPECT_EQ(out_.text(), "brightness=35\ninput=0x11\n");
  EXPECT_EQ(vcp(0x10).current, 35u);
  EXPECT_EQ(vcp(0x60).current, 0x11u);

  // Software dimming through the store: on, and remembered for the monitor.
  EXPECT_EQ(run({"--dim", "50", "--warmth", "30"}), 0) << err_.text();
  EXPECT_EQ(out_.text(), "dim=50\nwarmth=30\n");
  EXPECT_TRUE(shell_.store()->shown().software.enabled);
  EXPECT_NE(windows_.gamma[R"(\\.\DISPLAY1)"].ramp, support::SimulatedWindows::linearRamp());
}

// Handed to the running instance, a dimming command on the monitor the
// panel does not show dims that one: the panel keeps its selection and
// what it shows, the shown monitor's ramp is not touched.
TEST_F(RunningInstanceTest, DimmingAnotherMonitorLeavesThePanelsSelectionAlone) {
  plugSecond();
  instance_.fireDisplaysChanged();
  Store& store = *shell_.store();
  ASSERT_TRUE(instance_.runUntil([&] { return !store.detectingAny() && store.monitors.size() == 2; }));
  const std::string selected = store.monitor.id();
  ASSERT_EQ(selected, store.monitors[0].id());

  EXPECT_EQ(run({"--monitor", "2", "--dim", "40", "--warmth", "20"}), 0) << err_.text();
  EXPECT_EQ(out_.text(), "dim=40\nwarmth=20\n");
  EXPECT_EQ(store.monitor.id(), selected);
  EXPECT_EQ(store.prefs.selectedMonitor, selected);
  EXPECT_FALSE(store.shown().software.enabled) << "the panel shows the other monitor's dimming";
  EXPECT_EQ(store.controlOf(store.monitors[1].id())->software,
            (SoftwareSettings{.brightness = 40, .warmth = 20, .enabled = true}));
  EXPECT_TRUE(dimmed(R"(\\.\DISPLAY2)"));
  EXPECT_EQ(windows_.gamma[R"(\\.\DISPLAY1)"].loads, 0);

  EXPECT_EQ(run({"--monitor", "2", "--get"}), 0) << err_.text();
  EXPECT_TRUE(out_.text().ends_with("dim=40\nwarmth=20\n")) << out_.text();
  EXPECT_EQ(run({"--get"}), 0) << err_.text();
  EXPECT_TRUE(out_.text().ends_with("dim=off\nwarmth=0\n")) << out_.text();
}

TEST_F(RunningInstanceTest, TheRunningInstanceValidatesWhatArrivesItself) {
  const int writes = windows_.vcpWrites;
  // What another process sends is parsed again, not trusted.
  Answer refused = ask({"--brightness", "150"});
  EXPECT_EQ(refused.status, kStatusUsage);
  EXPECT_NE(refused.err.find("a whole number from 0 to 100"), std::string::npos) << refused.err;
  EXPECT_EQ(ask({"--show"}).status, kStatusUsage);
  EXPECT_EQ(ask({"--input", "0x12"}).status, kStatusRefused) << "an input the monitor does not list";
  EXPECT_EQ(windows_.vcpWrites, writes);

  windows_.physical(0, 0).writesFail = true;
  Answer failed = ask({"--brightness", "20"});
  EXPECT_EQ(failed.status, kStatusRefused);
  EXPECT_TRUE(failed.err.starts_with("brightness: display: ")) << failed.err;
  // An input switch waits for its write's result too, which the panel shows.
  Answer input = ask({"--input", "0x11"});
  EXPECT_EQ(input.status, kStatusRefused);
  EXPECT_EQ(input.err, "input: display: DDC write failed for VCP 60\n");
  EXPECT_EQ(input.out, "");
  EXPECT_EQ(shell_.store()->notice.text, "显示器设置失败：display: DDC write failed for VCP 60");
}

// Software dimming answers with the system's answer to each change: a
// limited or refused ramp is status 1 every time, also when the panel's
// notice says so already.
TEST_F(RunningInstanceTest, ALimitedOrRefusedDimmingIsStatusOneEachTime) {
  support::SimulatedWindows::Gamma& gamma = windows_.gamma[R"(\\.\DISPLAY1)"];
  gamma.accepts = support::SimulatedWindows::refuseDimmerThan(0.5);
  for (int run = 1; run <= 2; ++run) {
    Answer limited = ask({"--dim", "20"});
    EXPECT_EQ(limited.status, kStatusRefused) << "run " << run;
    EXPECT_EQ(limited.err, "dim: display: the system limited the dimming\n") << "run " << run;
    EXPECT_EQ(limited.out, "") << "run " << run;
  }
  EXPECT_EQ(shell_.store()->notice.text, "Windows 限制了软件调光的幅度，已调到它允许的最暗。");

  gamma.loadFails = true;
  Answer refused = ask({"--warmth", "40"});
  EXPECT_EQ(refused.status, kStatusRefused);
  EXPECT_EQ(refused.err, "warmth: display: Windows refused the gamma ramp\n");
  EXPECT_EQ(shell_.store()->notice.text, "调光失败：系统拒绝了这个设置。");

  gamma.loadFails = false;
  gamma.accepts = nullptr;
  EXPECT_EQ(ask({"--dim", "60"}), (Answer{.status = kStatusDone, .out = "dim=60\n"}));
  EXPECT_EQ(shell_.store()->notice.text, "");
}

// A display change while the write is on its way (an input switch can make
// the monitor drop out for a moment) resets the monitor's state: what was
// asked is then unconfirmed, never a success with whatever the reset left.
TEST_F(RunningInstanceTest, AResetBeforeTheResultIsNoSuccess) {
  std::optional<std::string> answer;
  shell_.command({"--brightness", "40"}, [&answer](std::string a) { answer = std::move(a); });
  ASSERT_FALSE(answer) << "answered before the write's result";
  instance_.fireDisplaysChanged();
  ASSERT_TRUE(instance_.runUntil([&answer] { return answer.has_value(); }));
  base::Result<Answer> decoded = decodeAnswer(*answer);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->status, kStatusRefused);
  EXPECT_EQ(decoded->out, "");
  EXPECT_EQ(decoded->err, "brightness: the monitor was reset before the value was confirmed\n");
}

TEST_F(RunningInstanceTest, ARefusedHandOverIsAFatalError) {
  support::FakeApplication second;
  second.commandError = base::Error::make("platform: hand-over to the running instance: it did not answer in time");
  EXPECT_EQ(main({"--get"}, second, io_, shellEnv()), 1);
  EXPECT_NE(err_.text().find("platform: hand-over to the running instance: it did not answer in time"),
            std::string::npos);
  EXPECT_EQ(second.runs, 0);
}

}  // namespace
}  // namespace app
