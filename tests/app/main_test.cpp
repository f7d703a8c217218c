/*
 * Runs the program's entry function in-process against a fake platform, simulated Windows displays
 * and in-memory output, then checks exit codes, text and what the platform was asked to do. The
 * fixture builds these parts, and its run helper passes them to main together with a private data
 * directory and a hand-moved clock. Tests set the fake's state before the call, since main returns
 * only after the fake's event loop has ended; anything that must happen while the shell is alive
 * is queued on the platform beforehand. Cases needing a second launch use a separate
 * FakeApplication, because its counters and flags accumulate.
 */
#include "app/shell/main.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "app/shell/command.h"
#include "display/api.h"
#include "support/fake_platform.h"
#include "support/manual_timers.h"
#include "support/simulated_windows.h"

namespace app {
namespace {

constexpr const char* kTitle = "Vexo diagnostics \u2014 Windows monitor capabilities (read-only)\n";
// Starts with a newline, so a blank line separates it from whatever the report printed before.
constexpr const char* kLanOff = "\nLAN: disabled (no requests, no subnet scan)\n";

class MainTest : public ::testing::Test {
 protected:
  MainTest() {
    // mkdtemp rewrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/vexo-main-XXXXXX";
    dataDir_ = mkdtemp(pattern);
  }
  ~MainTest() override { std::filesystem::remove_all(dataDir_); }
  // The tray shell keeps its data in the test's directory, on a clock the
  // test moves.
  ShellEnv shellEnv() {
    ShellEnv env;
    env.store.dataDir = dataDir_;
    // The shell shares this clock with the fixture, which is how userActs can move time while main
    // is still running.
    env.timers = timers_;
    return env;
  }
  int run(std::vector<std::string> args) { return main(args, platform_, io_, shellEnv()); }
  void userActs();
  std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The fatal form: local date and time, a space, the message, one line.
  void expectFatal(const std::string& message) {
    // The message is escaped before it becomes part of the pattern: "(NIM_ADD)" turns into
    // "\(NIM_ADD\)", so brackets, dots and backslashes match literally.
    std::regex line(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )" +
                    std::regex_replace(message, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "\n$");
    // regex_match must consume the whole text, so output left by an earlier run in the same test
    // also fails here. Clear err_ first if that run wrote to it.
    EXPECT_TRUE(std::regex_match(err_.text(), line)) << err_.text();
  }

  support::SimulatedWindows windows_;
  // Declared after windows_, so it is constructed from a finished object and destroyed before it.
  display::ScopedApi useWindows_{windows_};
  std::string dataDir_;
  std::shared_ptr<support::ManualTimers> timers_ = std::make_shared<support::ManualTimers>();
  support::FakeApplication platform_;
  base::StringWriter out_, err_;
  // Refers to the two writers above, so they must be declared first; assigning {} to one empties
  // it without breaking this link.
  Io io_{out_, err_};
};

TEST_F(MainTest, ProbeWithoutMonitorsAndNothingElseHappens) {
  // --show and --open-at-login are ignored on the report path.
  EXPECT_EQ(run({"--probe", "--show", "--open-at-login", "on", "--smoke=1s"}), 0);
  EXPECT_EQ(out_.text(), std::string(kTitle) + "Detected logical displays: 0\n" + kLanOff);
  EXPECT_EQ(err_.text(), "");
  EXPECT_EQ(platform_.name, "");
  EXPECT_EQ(platform_.lockRequests, 0);
  EXPECT_EQ(platform_.runs, 0);
  // Still false although the arguments included "--open-at-login on".
  EXPECT_FALSE(platform_.loginState);
}

TEST_F(MainTest, ProbeListsMonitorsPrimaryFirst) {
  // Has neither an interface path nor a target, so the report falls back to the GDI name for the
  // ID, a generic monitor name and an unknown connection. It is added first yet expected second,
  // which proves the ordering by primary.
  windows_.addSource({.gdiName = R"(\\.\DISPLAY1)", .monitors = {{.interfacePath = ""}}});
  windows_.addSource({.gdiName = R"(\\.\DISPLAY2)",
                      .primary = true,
                      .monitors = {{.interfacePath = R"(\\?\DISPLAY#DEL1)"}},
                      .target = support::SimTarget{.friendlyName = "DELL U2720Q", .outputTechnology = 10}});
  EXPECT_EQ(run({"-probe"}), 0);
  EXPECT_EQ(out_.text(), std::string(kTitle) + "Detected logical displays: 2\n" +
                             "\nMonitor: DELL U2720Q\nID: device:\\\\?\\DISPLAY#DEL1\nConnection: DisplayPort\n" +
                             "DDC/CI unavailable: display: no physical monitor\n" +
                             "\nMonitor: Generic PnP Monitor\nID: gdi:\\\\.\\DISPLAY1\nConnection: unknown\n" +
                             "DDC/CI unavailable: display: no physical monitor\n" + kLanOff);
}

TEST_F(MainTest, ReportFileIsReplacedAndOpenFailureIsFatal) {
  // The process id keeps test processes running at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("vexo-main-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto report = dir / "report.txt";
  // Far longer than the report, so a file opened without truncation would keep a tail of x's and
  // fail the comparison.
  std::ofstream(report) << std::string(5000, 'x');
  EXPECT_EQ(run({"--probe", "--report", report.string()}), 0);
  EXPECT_EQ(out_.text(), "");
  EXPECT_EQ(readFile(report), std::string(kTitle) + "Detected logical displays: 0\n" + kLanOff);

  auto missing = dir / "no-such-dir" / "r.txt";
  // Uses the "=" spelling of the option, where the run above passed the path as a separate
  // argument.
  EXPECT_EQ(run({"--probe", "--report=" + missing.string()}), 1);
  expectFatal("open " + missing.string() + ": No such file or directory");
  std::filesystem::remove_all(dir);
}

TEST_F(MainTest, ReportWriteFailureIsFatal) {
  // Opens like any file; every write fails as on a full disk.
  EXPECT_EQ(run({"--probe", "--report", "/dev/full"}), 1);
  EXPECT_EQ(out_.text(), "");
  expectFatal("write /dev/full: No space left on device");
}

TEST_F(MainTest, HelpAndBadOptions) {
  EXPECT_EQ(run({"-h"}), 0);
  EXPECT_NE(
      err_.text().find("  -smoke duration\n    \tQuit automatically after this duration for launch verification\n"),
      std::string::npos);
  // The next check is anchored at the start of the text, so the help output has to go first.
  err_ = {};
  EXPECT_EQ(run({"--probe", "--nope"}), 2);
  // rfind with position 0 can match only at the beginning; the option list after the usage line is
  // left unchecked.
  EXPECT_EQ(err_.text().rfind("flag provided but not defined: -nope\nUsage of vexo:\n", 0), 0u) << err_.text();
  EXPECT_EQ(out_.text(), "");
  err_ = {};
  EXPECT_EQ(run({"--smoke", "soon"}), 2);
  EXPECT_EQ(platform_.runs, 0);
}

TEST_F(MainTest, OpenAtLoginSwitch) {
  // The value is case-sensitive, and a bad one is a fatal error with exit code 1, unlike the 2 of
  // a parsing error.
  EXPECT_EQ(run({"--open-at-login", "ON"}), 1);
  expectFatal("--open-at-login must be on or off");
  EXPECT_EQ(platform_.runs, 0);

  err_ = {};
  EXPECT_EQ(run({"--open-at-login=on"}), 0);
  EXPECT_EQ(out_.text(), "开机自启: 已开启\n");
  EXPECT_EQ(platform_.name, "Vexo");
  EXPECT_EQ(platform_.policy, platform::ActivationPolicy::kAccessory);
  EXPECT_EQ(platform_.lockRequests, 0);  // works while the tray application runs
  EXPECT_TRUE(platform_.quitting);

  // A refused change still prints the state as read back.
  support::FakeApplication refusing;
  refusing.loginState = true;
  // The change to off fails, so the state read back is still on: two lines are printed, and the
  // exit code stays 0.
  refusing.loginError = base::Error::make("access denied");
  base::StringWriter out2;
  Io io2{out2, err_};
  EXPECT_EQ(main({"--open-at-login", "off"}, refusing, io2), 0);
  EXPECT_EQ(out2.text(), "开机自启设置失败: access denied\n开机自启: 已开启\n");

  support::FakeApplication broken;
  broken.runError = base::Error::make("platform: event loop: broken");
  EXPECT_EQ(main({"--open-at-login", "off"}, broken, io2), 1);
}

// The path around the shell: the lock, the hand-over and the event loop.
TEST_F(MainTest, TrayPathTakesTheLockOrLeavesAtOnce) {
  // A lock held by another instance is a normal outcome: the arguments are handed over whole and
  // the exit code is 0.
  platform_.lockHeldElsewhere = true;
  EXPECT_EQ(run({"--show", "extra"}), 0);
  EXPECT_EQ(platform_.lockRequests, 1);
  EXPECT_EQ(platform_.handedOverArgs, (std::vector<std::string>{"--show", "extra"}));
  EXPECT_EQ(platform_.readyCallbacks, 0) << "a second instance sets nothing up";
  EXPECT_EQ(platform_.runs, 0);

  support::FakeApplication first;
  EXPECT_EQ(main({"--show"}, first, io_, shellEnv()), 0);
  EXPECT_TRUE(first.secondInstance) << "a second start's hand-over must have a receiver";
  EXPECT_EQ(first.lockRequests, 1);
  EXPECT_TRUE(first.handedOverArgs.empty());
  EXPECT_EQ(first.name, "Vexo");
  EXPECT_EQ(first.policy, platform::ActivationPolicy::kAccessory);
  EXPECT_TRUE(first.allWindowsClosedHandled);
  EXPECT_EQ(first.readyCallbacks, 1);
  EXPECT_EQ(first.runs, 1);
  EXPECT_TRUE(first.queue.empty()) << "the event loop ran the set-up handed to it";

  support::FakeApplication failing;
  failing.runError = base::Error::make("platform: event loop: gone");
  EXPECT_EQ(main({}, failing, io_, shellEnv()), 1);
  // Matches only if the two earlier runs wrote nothing to err_, which they share.
  expectFatal("platform: event loop: gone");
}

TEST_F(MainTest, ARefusedTrayIconIsAFatalStartUpError) {
  platform_.trayError = base::Error::make("platform: Shell_NotifyIconW(NIM_ADD) failed");
  EXPECT_EQ(run({}), 1);
  expectFatal("tray: platform: Shell_NotifyIconW(NIM_ADD) failed");
  EXPECT_TRUE(platform_.quitting);
  EXPECT_TRUE(platform_.shortcuts.empty());
}

// A user's first run: the flyout opens by itself, a second start brings it
// back after it closed, and the tray menu's quit leaves the first launch
// remembered.
TEST_F(MainTest, FirstRunOpensTheFlyoutAndQuitFromTheMenuRemembersIt) {
  platform_.primary = {.bounds = {0, 0, 1920, 1080}, .workArea = {0, 0, 1920, 1040}};
  // Queued behind the shell's set-up: the user's actions as the platform
  // would deliver them.
  platform_.whenReady([&] { platform_.post([&] { userActs(); }); });
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(err_.text(), "");
  EXPECT_TRUE(platform_.quitting);
  EXPECT_EQ(platform_.tray, nullptr) << "the tray icon outlived the quit";
  EXPECT_NE(readFile(std::filesystem::path(dataDir_) / "settings.json").find("\"launchedBefore\": true"),
            std::string::npos);
}

// Runs inside the event loop, after the shell's set-up. It returns void because the ASSERT macros
// leave the function by a plain return; if one fires, the quit at the end is not chosen.
void MainTest::userActs() {
  {
    timers_->advance(std::chrono::milliseconds(300));
    ASSERT_NE(platform_.flyout(), nullptr);
    EXPECT_TRUE(platform_.flyout()->visible());
    platform_.flyout()->closeBySystem();
    // The clock is not moved after this, so the flyout has to open during the call itself and not
    // through a timer.
    platform_.fireSecondInstance({"--show"}, "/tmp");
    EXPECT_NE(platform_.flyout(), nullptr) << "a second start did not open the flyout";
    ASSERT_NE(platform_.tray, nullptr);
    // Must be set before the right click, which opens the menu and takes this entry as the user's
    // choice.
    platform_.tray->choose = "退出 Vexo";
    platform_.tray->rightClick();
  }
}

// What later starts send once the lock is taken but before the shell is
// ready (here: work queued ahead of its set-up) waits for it instead of
// being refused: the second start's flyout opens and the command is
// answered, while one whose start gave up meanwhile is dropped unanswered.
TEST_F(MainTest, WhatComesBeforeReadyIsCarriedOutOnceReadyAndAGivenUpCommandIsDropped) {
  // Marks the first launch as past, so the flyout does not open by itself and the single one
  // counted below can only come from the second start. The temporary stream closes at the end of
  // the statement, so the file is complete before main reads it.
  std::ofstream(std::filesystem::path(dataDir_) / "settings.json") << R"({"launchedBefore": true})";
  // Optional, so that no answer at all can be told from an empty one.
  std::optional<std::string> kept, dropped;
  platform_.whenReady([&] {
    // Both handlers must already be installed when the first ready callback runs, or early
    // commands would have no receiver.
    ASSERT_TRUE(platform_.commandHandler);
    ASSERT_TRUE(platform_.abandonedHandler);
    platform_.commandHandler(1, {"--get"}, [&](std::string a) { kept = std::move(a); });
    platform_.commandHandler(2, {"--brightness", "30"}, [&](std::string a) { dropped = std::move(a); });
    // Gives up command 2 by its number; command 1 stays waiting and must still be answered.
    platform_.abandonedHandler(2);
    platform_.fireSecondInstance({}, "/");
    EXPECT_TRUE(platform_.flyouts.empty()) << "opened before ready";
    EXPECT_FALSE(kept) << "answered before ready";
  });
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(platform_.flyouts.size(), 1u) << "the second start's flyout";
  ASSERT_TRUE(kept);
  base::Result<Answer> answer = decodeAnswer(*kept);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->err.find("still starting"), std::string::npos) << answer->err;
  // The streamed value is evaluated only when the check fails, and then dropped holds one.
  EXPECT_FALSE(dropped) << *dropped;
}

TEST_F(MainTest, ALockThatCannotBeTakenIsAFatalStartUpError) {
  // Differs from a lock held elsewhere: here taking it fails outright, so the exit code is 1 and
  // the event loop is not entered.
  platform_.lockError = base::Error::make("platform: single-instance lock Local\\local.vexo.app.Vexo: Invalid handle.");
  EXPECT_EQ(run({"--show"}), 1);
  expectFatal("platform: single-instance lock Local\\local.vexo.app.Vexo: Invalid handle.");
  EXPECT_EQ(platform_.runs, 0);
}

}  // namespace
}  // namespace app
