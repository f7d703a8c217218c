#include "app/shell/shell.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "app/store/settings.h"
#include "base/text.h"
#include "display/api.h"
#include "support/fake_menu.h"
#include "support/fake_platform.h"
#include "support/fake_transport.h"
#include "support/manual_timers.h"
#include "support/simulated_windows.h"
#include "ui/palette.h"
#include "ui/toolkit/canvas_recording.h"

namespace app {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kGdiA = R"(\\.\DISPLAY1)";
constexpr const char* kGdiB = R"(\\.\DISPLAY2)";
constexpr const char* kPathA = R"(\\?\DISPLAY#DELA0F3#5&1&0&UID1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";
constexpr const char* kPathB = R"(\\?\DISPLAY#GSM5B7F#5&2&0&UID2#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";

// The shell on the fake platform, a simulated Windows with one monitor whose
// DDC/CI answers every control with 50 of 100, and a clock the test moves.
class ShellTest : public ::testing::Test {
 protected:
  ShellTest() {
    char pattern[] = "/tmp/vexo-shell-XXXXXX";
    dir_ = mkdtemp(pattern);
    app_.primary = {.bounds = {0, 0, 1920, 1080}, .workArea = {0, 0, 1920, 1040}};
    app_.trayBounds = {1800, 1050, 24, 24};
    attach(kGdiA, kPathA, true);
  }
  ~ShellTest() override {
    // Shut-down releases the monitor; then every background task may end.
    if (shell_ && !app_.quitting) app_.quit();
    transport_->release();
    EXPECT_TRUE(waitIdle()) << "background tasks did not end";
    shell_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Once the loop has quit, what tasks hand over is refused at once.
  bool waitIdle() {
    auto deadline = std::chrono::steady_clock::now() + seconds(10);
    while (!background_.idle() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(milliseconds(1));
    return background_.idle();
  }

  void attach(const char* gdi, const char* path, bool primary) {
    win_.addSource({.gdiName = gdi,
                    .primary = primary,
                    .monitors = {{.interfacePath = path}},
                    .target = support::SimTarget{.friendlyName = primary ? "DELL U2720Q" : "LG ULTRAGEAR"}});
    win_.gamma[gdi] = {};
  }

  void writeSettings(const std::string& json) { std::ofstream(settingsPath()) << json; }
  std::filesystem::path settingsPath() const { return std::filesystem::path(dir_) / "settings.json"; }
  std::string settingsText() const {
    std::ifstream in(settingsPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ShellEnv env() {
    ShellEnv e;
    e.store.dataDir = dir_;
    e.store.background = background_;
    e.store.openDDC = [this](const display::Monitor& m) -> base::Result<std::shared_ptr<display::DDC>> {
      return display::DDC::openDDC(std::make_unique<support::FakeTransport>(transport_), m.id());
    };
    e.timers = timers_;
    // The store's clocks are the timers' one, so the tickers see time pass.
    e.store.now = [this] {
      return schedule::Moment(std::chrono::sys_days{std::chrono::year{2026} / 12 / 24}) +
             std::chrono::duration_cast<schedule::Moment::duration>(timers_->now());
    };
    e.store.steady = [this] { return std::chrono::steady_clock::time_point(timers_->now()); };
    return e;
  }

  void start(bool show = false) {
    shell_ = std::make_unique<Shell>(app_, err_, env());
    base::Error err = shell_->ready(show);
    ASSERT_TRUE(err.ok()) << err.message();
  }
  Store& s() { return *shell_->store(); }

  // Runs what background tasks hand over until `done` holds.
  template <class Pred>
  bool until(Pred done) {
    return app_.tasks.runUntil(done);
  }
  // Open past the first-launch delay, with the probe's result in.
  void openedWithControls() {
    start();
    timers_->advance(kFirstOpenDelay);
    ASSERT_NE(app_.flyout(), nullptr);
    ASSERT_TRUE(until([&] { return s().shown().hasBrightness && !s().shown().probingDDC; }));
  }

  // The flyout opened with the debug layout on, once the probe has answered:
  // content that changes by itself would race a test's frames.
  void openWithDebugLayout() {
    writeSettings(R"({"launchedBefore": true})");
    start();
    ASSERT_TRUE(until([&] { return s().shown().hasBrightness && !s().shown().probingDDC; }));
    ::setenv("VEXO_DEBUG_LAYOUT", "1", 1);
    app_.tray->click();
    ::unsetenv("VEXO_DEBUG_LAYOUT");
  }
  // One frame of the flyout at its size; the panel's height report then
  // resizes the window.
  void drawFrame(support::FakeFlyout& f, toolkit::Context& ctx) {
    ctx.beginFrame({float(f.width), float(f.height), 0});
    f.options.content(ctx);
    EXPECT_TRUE(ctx.endFrame().ok());
    (void)app_.run();
  }

  std::string dir_;
  support::SimulatedWindows win_;
  display::ScopedApi use_{win_};
  support::FakeApplication app_;
  std::shared_ptr<support::FakeTransport::State> transport_ = support::FakeTransport::allCodes(50, 100);
  std::shared_ptr<support::ManualTimers> timers_ = std::make_shared<support::ManualTimers>();
  Tasks background_;
  base::StringWriter err_;
  std::unique_ptr<Shell> shell_;
};

// Left to itself the shell keeps its timers on the platform's main-thread
// wake, armed for the first opening and let go with the shell.
TEST_F(ShellTest, WithoutTimersGivenItUsesThePlatformsWake) {
  ShellEnv e = env();
  e.timers = nullptr;
  shell_ = std::make_unique<Shell>(app_, err_, std::move(e));
  ASSERT_TRUE(shell_->ready(false).ok());
  EXPECT_TRUE(app_.wakeHandled());
  ASSERT_TRUE(app_.wakeArmed);
  EXPECT_LE(*app_.wakeArmed, kFirstOpenDelay) << "armed for the usage ticker rather than the opening";
  app_.quit();
  transport_->release();
  ASSERT_TRUE(waitIdle());
  shell_.reset();
  EXPECT_FALSE(app_.wakeArmed) << "still armed once the shell has gone";
  EXPECT_FALSE(app_.wakeHandled());
}

// A monitor whose DDC/CI answers only after the start is probed again on
// the shell's wake, and once it has answered nothing more wakes for it.
TEST_F(ShellTest, AMonitorAnsweringLateIsProbedAgainOnTheShellsWake) {
  writeSettings(R"({"launchedBefore": true})");
  std::map<uint8_t, display::VCPValue> answers;
  {
    std::lock_guard<std::mutex> lock(transport_->mu);
    answers = std::exchange(transport_->answers, {});
  }
  start();
  ASSERT_TRUE(until([&] { return s().shown().probed && !s().shown().probingDDC; }));
  EXPECT_FALSE(s().shown().hasBrightness);
  EXPECT_EQ(timers_->nextIn(), std::optional<base::Clock::duration>(seconds(1)));
  {
    std::lock_guard<std::mutex> lock(transport_->mu);
    transport_->answers = answers;
  }
  timers_->advance(seconds(1));
  ASSERT_TRUE(until([&] { return s().shown().hasBrightness; }));
  EXPECT_EQ(s().shown().brightness, 50);
  EXPECT_EQ(timers_->waiting(), 1u) << "only the ticker is left";
}

TEST_F(ShellTest, FirstStartOpensAfterTheDelayAndRemembersIt) {
  ASSERT_FALSE(std::filesystem::exists(settingsPath()));
  start();
  EXPECT_EQ(app_.flyout(), nullptr) << "opened at once";
  EXPECT_TRUE(s().prefs.launchedBefore);
  EXPECT_TRUE(s().dirty);
  timers_->advance(kFirstOpenDelay - milliseconds(1));
  EXPECT_EQ(app_.flyout(), nullptr) << "opened before 300 ms";
  timers_->advance(milliseconds(1));
  support::FakeFlyout* f = app_.flyout();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->visible());
  EXPECT_EQ(f->title, "Vexo");
  EXPECT_EQ(f->width, 360);
  EXPECT_TRUE(f->options.focusable);
  EXPECT_TRUE(f->options.shadow);
  EXPECT_TRUE(f->options.content);
  EXPECT_FALSE(shell_->panel()->glass);
  EXPECT_EQ(err_.text(), "") << "the glass line without VEXO_DEBUG_GLASS";

  // Written at the next save: here the flyout closing.
  EXPECT_FALSE(std::filesystem::exists(settingsPath()));
  f->closeBySystem();
  EXPECT_NE(settingsText().find("\"launchedBefore\": true"), std::string::npos) << settingsText();
  EXPECT_FALSE(s().dirty);
}

TEST_F(ShellTest, ALaterStartOpensOnlyWhenAskedTo) {
  struct {
    bool show;
    bool opens;
  } cases[] = {{false, false}, {true, true}};
  for (auto c : cases) {
    SCOPED_TRACE(c.show ? "--show" : "no --show");
    writeSettings(R"({"launchedBefore": true})");
    support::FakeApplication app;
    app.primary = app_.primary;
    Shell shell(app, err_, env());
    ASSERT_TRUE(shell.ready(c.show).ok());
    timers_->advance(seconds(1));
    EXPECT_EQ(app.flyout() != nullptr, c.opens);
    app.quit();
    ASSERT_TRUE(waitIdle()) << "the probe did not end";  // it posts to the store
  }
}

TEST_F(ShellTest, TwoClicksOpenThenCloseAndEachOpeningBuildsANewFlyout) {
  writeSettings(R"({"launchedBefore": true})");
  start();
  ASSERT_NE(app_.tray, nullptr);
  EXPECT_EQ(app_.tray->tooltip, "Vexo");
  EXPECT_EQ(app_.tray->png, trayIcon());
  EXPECT_TRUE(app_.tray->menu.empty()) << "a menu attached from the start shows on a left click";

  app_.tray->click();
  ASSERT_NE(app_.flyout(), nullptr);
  app_.tray->click();
  EXPECT_EQ(app_.flyout(), nullptr);
  ASSERT_EQ(app_.flyouts.size(), 1u);
  EXPECT_TRUE(app_.flyouts[0]->closed);
  app_.tray->click();
  EXPECT_NE(app_.flyout(), nullptr);
  EXPECT_EQ(app_.flyouts.size(), 2u);
}

// However it opens, the flyout is laid out before it shows and shows at the
// height its content settles at: no frame of it has another height.
TEST_F(ShellTest, EveryWayOfOpeningShowsTheFlyoutAtItsSettledHeight) {
  struct {
    const char* way;
    std::function<void()> open;
  } cases[] = {
      {"tray click", [this] { app_.tray->click(); }},
      {"second start", [this] { shell_->secondInstance({}, "/"); }},
      {"toggle shortcut", [this] { EXPECT_TRUE(app_.press("Ctrl+Alt+M")); }},
      {"tray menu",
       [this] {
         app_.tray->choose = "打开 Vexo";
         app_.tray->rightClick();
       }},
  };
  writeSettings(R"({"launchedBefore": true})");
  app_.flyoutMeasure = toolkit::fixedMetrics;
  start();
  ASSERT_TRUE(until([&] { return s().shown().hasBrightness && !s().shown().probingDDC; }));
  for (auto& c : cases) {
    SCOPED_TRACE(c.way);
    c.open();
    support::FakeFlyout* f = app_.flyout();
    ASSERT_NE(f, nullptr);
    EXPECT_GT(f->layOutsBeforeShow, 0);
    EXPECT_EQ(f->shows, 1);
    EXPECT_EQ(f->shownWidth, kFlyoutWidth);
    EXPECT_NE(f->shownHeight, platform::FlyoutOptions().height) << "shown at the guess";
    // Drawn until it settles, the panel's own reports included.
    toolkit::Context ctx(toolkit::fixedMetrics);
    for (int i = 0; i < 12; i++) drawFrame(*f, ctx);
    EXPECT_EQ(f->height, f->shownHeight) << "the window changed height after it showed";
    EXPECT_EQ(shell_->panel()->height, f->shownHeight);
    f->closeBySystem();
  }
}

// What a flyout costs to make is made ahead: after the start and after each
// close, for the options the next flyout will be made with; not once the
// application is going.
TEST_F(ShellTest, TheNextFlyoutIsPreparedAfterTheStartAndAfterEachClose) {
  auto same = [](const platform::FlyoutOptions& a, const platform::FlyoutOptions& b) {
    return a.width == b.width && a.focusable == b.focusable && a.shadow == b.shadow && a.translucent == b.translucent &&
           a.cornerRadius == b.cornerRadius;
  };
  writeSettings(R"({"launchedBefore": true})");
  start();
  ASSERT_EQ(app_.prepared.size(), 1u);
  EXPECT_TRUE(app_.flyouts.empty()) << "preparing made a flyout";
  for (int i = 0; i < 2; i++) {
    app_.tray->click();
    ASSERT_NE(app_.flyout(), nullptr);
    EXPECT_TRUE(same(app_.prepared.back(), app_.flyout()->options));
    EXPECT_EQ(app_.prepared.size(), size_t(1 + i)) << "prepared while open";
    app_.flyout()->closeBySystem();
    EXPECT_EQ(app_.prepared.size(), size_t(2 + i));
  }
  app_.tray->click();
  const size_t before = app_.prepared.size();
  app_.quit();
  if (app_.flyout()) app_.flyout()->closeBySystem();
  EXPECT_EQ(app_.prepared.size(), before);
}

// Where the platform shows a flyout made and drawn while hidden faster, the
// next one is made in idle time after the start and after each close, laid
// out at its height and drawn; opening only shows it. One made for displays
// that changed is made again; none once the application is going.
TEST_F(ShellTest, TheNextFlyoutIsMadeAndDrawnAheadWhereThatShowsFaster) {
  app_.drawsAhead = true;
  app_.flyoutMeasure = toolkit::fixedMetrics;
  writeSettings(R"({"launchedBefore": true})");
  start();
  EXPECT_TRUE(app_.flyouts.empty()) << "made before the start's own work";
  ASSERT_TRUE(app_.run().ok());
  ASSERT_EQ(app_.flyouts.size(), 1u);
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    support::FakeFlyout* ahead = app_.flyouts.back().get();
    EXPECT_FALSE(ahead->isVisible);
    EXPECT_EQ(ahead->prerenders, 1);
    EXPECT_EQ(ahead->prerendersShown, 0);
    EXPECT_GT(ahead->layOuts, 0);
    EXPECT_EQ(ahead->height, shell_->panel()->height) << "drawn ahead at another height than it lays out at";
    app_.tray->click();
    ASSERT_EQ(app_.flyout(), ahead) << "opening made another flyout";
    EXPECT_EQ(ahead->shows, 1);
    EXPECT_EQ(ahead->shownHeight, shell_->panel()->height);
    ASSERT_TRUE(app_.run().ok());
    EXPECT_EQ(app_.flyouts.size(), size_t(1 + round)) << "made ahead while one is open";
    ahead->closeBySystem();
    ASSERT_TRUE(app_.run().ok());
    ASSERT_EQ(app_.flyouts.size(), size_t(2 + round));
  }
  // The displays change under the one made ahead: it goes, another comes.
  support::FakeFlyout* stale = app_.flyouts.back().get();
  app_.fireDisplaysChanged();
  EXPECT_TRUE(stale->closed);
  ASSERT_TRUE(app_.run().ok());
  ASSERT_EQ(app_.flyouts.size(), 4u);
  EXPECT_FALSE(app_.flyouts.back()->closed);
  EXPECT_EQ(app_.flyouts.back()->prerenders, 1);
  app_.tray->click();
  EXPECT_EQ(app_.flyout(), app_.flyouts.back().get());
  // Quitting closes the open one and makes none ahead.
  app_.quit();
  if (app_.flyout()) app_.flyout()->closeBySystem();
  EXPECT_EQ(app_.flyouts.size(), 4u);
  for (const auto& f : app_.flyouts) EXPECT_TRUE(f->closed);
}

TEST_F(ShellTest, RightClickClosesAndShowsTheMenuWhichALeftClickNeverShows) {
  const std::vector<std::string> menu = {"打开 Vexo", "-", "退出 Vexo"};
  struct {
    const char* name;
    base::Error popUp;
  } cases[] = {{"shown", {}}, {"pop-up failed", base::Error::make("platform: TrackPopupMenuEx: denied")}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::FakeApplication app;
    app.primary = app_.primary;
    Shell shell(app, err_, env());
    ASSERT_TRUE(shell.ready(true).ok());
    timers_->advance(kFirstOpenDelay);
    ASSERT_NE(app.flyout(), nullptr);
    app.tray->popUpError = c.popUp;
    app.tray->rightClick();
    EXPECT_EQ(app.flyout(), nullptr) << "right-click leaves the flyout open";
    EXPECT_EQ(app.tray->shownMenus.size(), c.popUp.failed() ? 0u : 1u);
    if (!app.tray->shownMenus.empty()) {
      EXPECT_EQ(app.tray->shownMenus[0], menu);
    }
    EXPECT_TRUE(app.tray->menu.empty()) << "the menu stays attached";
    app.tray->popUpError = {};
    app.tray->click();
    EXPECT_NE(app.flyout(), nullptr);
    EXPECT_EQ(app.tray->shownMenus.size(), c.popUp.failed() ? 0u : 1u);
    app.quit();
    ASSERT_TRUE(waitIdle()) << "the probe did not end";  // it posts to the store
  }
}

TEST_F(ShellTest, MenuOpenEntryOpensTheFlyout) {
  writeSettings(R"({"launchedBefore": true})");
  start();
  app_.tray->choose = "打开 Vexo";
  app_.tray->rightClick();
  EXPECT_NE(app_.flyout(), nullptr);
  EXPECT_TRUE(app_.tray->menu.empty());
}

// The work area of the display nearest the icon bounds the flyout.
TEST_F(ShellTest, TheWorkAreaBoundsTheContentAndTheHeight) {
  struct {
    int workHeight;
    int panelHeight;
    float maxContent;
    int height;
  } cases[] = {
      {300, 600, 200, 300}, {429, 600, 200, 429}, {431, 600, 201, 431}, {1040, 600, 810, 600}, {700, 900, 470, 700},
  };
  writeSettings(R"({"launchedBefore": true})");
  start();
  // The icon sits on a second display; its centre, in integer halves, picks it.
  app_.trayBounds = {2001, 51, 25, 25};
  for (auto c : cases) {
    SCOPED_TRACE(c.workHeight);
    app_.others = {{.bounds = {1920, 0, 1280, 1024}, .workArea = {1920, 0, 1280, c.workHeight}}};
    shell_->panel()->height = c.panelHeight;
    shell_->open();
    ASSERT_NE(app_.flyout(), nullptr);
    EXPECT_EQ(app_.lastNearestQuery, (std::pair<int, int>{2013, 63}));
    EXPECT_EQ(shell_->panel()->maxContent, c.maxContent);
    EXPECT_EQ(app_.flyout()->height, c.height);
    EXPECT_LE(app_.flyout()->height, c.workHeight);
    shell_->close();
  }
}

TEST_F(ShellTest, WithoutTrayBoundsTheFlyoutSitsTwelvePixelsFromThePrimaryCorner) {
  writeSettings(R"({"launchedBefore": true})");
  app_.trayBounds = {};
  app_.primary = {.bounds = {-1920, 0, 1920, 1080}, .workArea = {-1920, 40, 1920, 1040}};
  start();
  app_.tray->click();
  support::FakeFlyout* f = app_.flyout();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->bounds(), (platform::Bounds{-1920 + 1920 - 360 - 12, 40 + 1040 - 600 - 12, 360, 600}));
  // A new height moves it to stay in the corner.
  shell_->resize(500);
  EXPECT_EQ(f->bounds(), (platform::Bounds{-372, 40 + 1040 - 500 - 12, 360, 500}));
}

TEST_F(ShellTest, WithTrayBoundsAResizeRedrawsAndLeavesPlacementToThePlatform) {
  writeSettings(R"({"launchedBefore": true})");
  start();
  shell_->resize(420);  // no flyout: nothing to do
  app_.tray->click();
  support::FakeFlyout* f = app_.flyout();
  ASSERT_NE(f, nullptr);
  const int before = f->invalidations;
  shell_->resize(420);
  EXPECT_EQ(f->width, 360);
  EXPECT_EQ(f->height, 420);
  EXPECT_EQ(f->positionsSet, 0);
  EXPECT_GT(f->invalidations, before);
}

TEST_F(ShellTest, TheStoreRedrawsTheFlyoutOnlyWhileItExists) {
  writeSettings(R"({"launchedBefore": true})");
  start();
  s().redraw();  // no flyout: nothing happens
  app_.tray->click();
  support::FakeFlyout* f = app_.flyout();
  ASSERT_NE(f, nullptr);
  const int before = f->invalidations;
  s().redraw();
  EXPECT_EQ(f->invalidations, before + 1);
}

TEST_F(ShellTest, ShortcutFailuresBecomeTheNoticeAndTheOthersStillWork) {
  struct {
    const char* name;
    std::string up, down, toggle;
    std::map<std::string, std::string> refused;
    std::string notice;
    size_t registered;
  } cases[] = {
      {"same combination twice",
       "Ctrl+Alt+Up",
       "ctrl + alt + up",
       "Ctrl+Alt+M",
       {},
       "热键 ctrl + alt + up 注册失败：platform: shortcut \"ctrl + alt + up\" is already registered by this "
       "program；可在高级设置修改后重启。",
       2},
      {"malformed",
       "Ctrl+",
       "Ctrl+Alt+Down",
       "Ctrl+Alt+M",
       {},
       "热键 Ctrl+ 注册失败：platform: no key after \"Ctrl+\"；可在高级设置修改后重启。",
       2},
      {"refused by the system",
       "Ctrl+Alt+Up",
       "Ctrl+Alt+Down",
       "Ctrl+Alt+M",
       {{"Ctrl+Alt+Down", "Hot key is already registered."}},
       "热键 Ctrl+Alt+Down 注册失败：Hot key is already registered.；可在高级设置修改后重启。",
       2},
      {"the last failure wins",
       "Hyper+K",
       "Ctrl+Alt+Down",
       "Ctrl+Alt+F25",
       {},
       "热键 Ctrl+Alt+F25 注册失败：platform: unknown key \"F25\"；可在高级设置修改后重启。",
       1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeSettings(R"({"launchedBefore": true, "hotkeyUp": ")" + c.up + R"(", "hotkeyDown": ")" + c.down +
                  R"(", "hotkeyToggle": ")" + c.toggle + R"("})");
    support::FakeApplication app;
    app.primary = app_.primary;
    app.systemRefuses = c.refused;
    Shell shell(app, err_, env());
    ASSERT_TRUE(shell.ready(false).ok());
    EXPECT_EQ(shell.store()->notice.text, c.notice);
    EXPECT_EQ(app.shortcuts.size(), c.registered);
    EXPECT_EQ(app.registerAttempts, 3);
    // The toggle shortcut, where it registered, works.
    if (c.toggle == "Ctrl+Alt+M") {
      EXPECT_TRUE(app.press("ctrl+alt+m"));
      EXPECT_NE(app.flyout(), nullptr);
      EXPECT_TRUE(app.press("Ctrl+Alt+M"));
      EXPECT_EQ(app.flyout(), nullptr);
    }
    app.quit();
    EXPECT_TRUE(app.shortcuts.empty());
    ASSERT_TRUE(waitIdle()) << "the probe did not end";
  }
}

TEST_F(ShellTest, GarbageShortcutTextsStartNormallyAndStayInTheSettingsAsTyped) {
  const std::string pasted(kMaxShortcutChars, 'q');  // the most a field takes
  writeSettings(R"({"launchedBefore": true, "hotkeyUp": ")" + pasted +
                R"(", "hotkeyDown": "Hyper+K", "hotkeyToggle": "Ctrl+Alt+M", "wheelStep": 7})");
  start();
  EXPECT_NE(s().notice.text.find("热键 Hyper+K 注册失败：platform: unknown modifier \"Hyper\""), std::string::npos)
      << s().notice.text;
  EXPECT_EQ(app_.shortcuts.size(), 1u);
  EXPECT_TRUE(app_.press("Ctrl+Alt+M"));
  EXPECT_NE(app_.flyout(), nullptr) << "the shortcut that registered works";

  s().dirty = true;  // a save must keep what it cannot use
  app_.quit();
  const std::string saved = settingsText();
  EXPECT_NE(saved.find(R"("hotkeyUp": ")" + pasted + R"(")"), std::string::npos);
  EXPECT_NE(saved.find(R"("hotkeyDown": "Hyper+K")"), std::string::npos);
  EXPECT_NE(saved.find(R"("wheelStep": 7)"), std::string::npos);
}

// A bare key (also one half typed and saved as the flyout closed) would be
// taken from every program: it is refused with the reason, the others work.
TEST_F(ShellTest, ABareKeyIsNoGlobalShortcut) {
  writeSettings(R"({"launchedBefore": true, "hotkeyUp": "a", "hotkeyDown": "Shift+Down"})");
  start();
  EXPECT_EQ(s().notice.text,
            "热键 Shift+Down 注册失败：platform: \"Shift+Down\" needs Ctrl, Alt or Win: a global shortcut "
            "takes its key from every program；可在高级设置修改后重启。");
  EXPECT_EQ(app_.shortcuts.size(), 1u) << "only the toggle";
  EXPECT_FALSE(app_.press("a"));
  EXPECT_TRUE(app_.press("Ctrl+Alt+M"));
}

// A work area read as empty never makes the flyout a window of no height.
TEST_F(ShellTest, AnEmptyWorkAreaStillGivesTheFlyoutRoom) {
  struct Case {
    platform::Display display;
    int room;  // the tallest the flyout may be
  };
  const Case cases[] = {
      {{.bounds = {0, 0, 1920, 1080}, .workArea = {0, 0, 0, 0}}, 1080},
      {{.bounds = {0, 0, 0, 0}, .workArea = {0, 0, 0, 0}}, kFallbackWorkHeight},
  };
  writeSettings(R"({"launchedBefore": true})");
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    app_.primary = c.display;  // each opening reads the display anew
    app_.tray->click();
    ASSERT_NE(app_.flyout(), nullptr);
    EXPECT_GT(app_.flyout()->height, 0);
    EXPECT_LE(app_.flyout()->height, c.room);
    app_.flyout()->closeBySystem();
  }
}

// A text pasted into a shortcut by mistake is quoted by its start only: the
// panel draws the notice on every frame, and 10 kB of it fill pages.
TEST_F(ShellTest, ALongShortcutTextIsShortenedInTheNotice) {
  std::string pasted = "Ctrl+Alt+";
  // A cut at 32 bytes falls inside a character; the text stays within what
  // a shortcut field takes.
  while (base::utf8Length(pasted) + 2 <= kMaxShortcutChars) pasted += "亮度";
  writeSettings(R"({"launchedBefore": true, "hotkeyToggle": ")" + pasted + R"("})");
  start();
  EXPECT_EQ(s().notice.text.rfind("热键 Ctrl+Alt+亮度亮度亮度亮… 注册失败：platform: unknown key ", 0), 0u)
      << s().notice.text;
  EXPECT_LT(s().notice.text.size(), 200u);
  EXPECT_EQ(app_.shortcuts.size(), 2u) << "the other shortcuts still register";
}

// The first of two equal combinations still adjusts the brightness, by the
// step set when it is pressed.
TEST_F(ShellTest, TheBrightnessShortcutsUseTheWheelStepOfTheirPress) {
  writeSettings(R"({"hotkeyUp": "Ctrl+Alt+Up", "hotkeyDown": "Ctrl+Alt+Up", "wheelStep": 5})");
  openedWithControls();
  EXPECT_NE(s().notice.text.find("热键 Ctrl+Alt+Up 注册失败："), std::string::npos) << s().notice.text;
  ASSERT_EQ(s().shown().brightness, 50);
  EXPECT_TRUE(app_.press("Ctrl+Alt+Up"));
  EXPECT_EQ(s().shown().brightness, 55);
  s().prefs.wheelStep = 10;
  EXPECT_TRUE(app_.press("Ctrl+Alt+Up"));
  EXPECT_EQ(s().shown().brightness, 65);
}

TEST_F(ShellTest, ABlankToggleSettingRegistersNothingAndSaysNothing) {
  writeSettings(R"({"launchedBefore": true, "hotkeyUp": " Ctrl+Alt+Up ", "hotkeyToggle": " \t "})");
  start();
  EXPECT_EQ(s().notice.text, "");
  EXPECT_EQ(app_.registerAttempts, 2);
  ASSERT_EQ(app_.shortcuts.size(), 2u);
  EXPECT_EQ(app_.shortcuts[0].text, " Ctrl+Alt+Up ") << "registered as stored";
  EXPECT_EQ(app_.shortcuts[1].text, "Ctrl+Alt+Down");
  EXPECT_FALSE(app_.press("Ctrl+Alt+M"));
}

TEST_F(ShellTest, SecondInstanceOpensTheFlyoutOnce) {
  writeSettings(R"({"launchedBefore": true})");
  start();
  shell_->secondInstance({"--show"}, "/elsewhere");
  ASSERT_NE(app_.flyout(), nullptr);
  shell_->secondInstance({}, "/");
  EXPECT_EQ(app_.flyouts.size(), 1u);
  EXPECT_NE(app_.flyout(), nullptr) << "a second start closed it";
}

// A smaller mode shrinks the work area under the open flyout: the content
// limit and the window follow, and a flyout that still fits keeps its height.
TEST_F(ShellTest, ADisplayChangeFitsTheOpenFlyoutToTheNewWorkArea) {
  writeSettings(R"({"launchedBefore": true})");
  start();
  app_.trayBounds = {1200, 690, 24, 24};
  shell_->panel()->height = 900;
  app_.tray->click();
  ASSERT_NE(app_.flyout(), nullptr);
  ASSERT_EQ(app_.flyout()->height, 900);
  struct {
    int workHeight;
    float maxContent;
    int height;
  } cases[] = {{680, 450, 680}, {1040, 810, 680}, {300, 200, 300}};
  for (auto c : cases) {
    SCOPED_TRACE(c.workHeight);
    app_.primary = {.bounds = {0, 0, 1280, c.workHeight + 40}, .workArea = {0, 0, 1280, c.workHeight}};
    app_.fireDisplaysChanged();
    EXPECT_EQ(shell_->panel()->maxContent, c.maxContent);
    EXPECT_EQ(app_.flyout()->height, c.height);
  }
}

TEST_F(ShellTest, DisplayAndResumeEventsDetectAgainAndRedraw) {
  writeSettings(R"({"launchedBefore": true})");
  start();
  app_.tray->click();
  for (const char* event : {"displays changed", "power resume"}) {
    SCOPED_TRACE(event);
    ASSERT_TRUE(until([&] { return !s().shown().probingDDC; }));
    const uint64_t generation = s().generation;
    const int before = app_.flyout()->invalidations;
    if (std::string(event) == "displays changed") {
      app_.fireDisplaysChanged();
    } else {
      app_.firePowerResume();
    }
    EXPECT_GT(s().generation, generation) << "the monitor state was not reset";
    EXPECT_GT(app_.flyout()->invalidations, before);
  }
}

TEST_F(ShellTest, TheUsageTickerSavesEveryThirtySecondsOpenOrNot) {
  start();  // first start: the settings are dirty
  timers_->advance(kUsagePeriod - milliseconds(1));
  ASSERT_NE(app_.flyout(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(settingsPath())) << "ticked early";
  const int before = app_.flyout()->invalidations;
  timers_->advance(milliseconds(1));
  EXPECT_NE(settingsText().find("\"launchedBefore\": true"), std::string::npos);
  EXPECT_GT(app_.flyout()->invalidations, before);

  app_.flyout()->closeBySystem();
  std::filesystem::remove(settingsPath());
  s().dirty = true;
  timers_->advance(kUsagePeriod);
  EXPECT_TRUE(std::filesystem::exists(settingsPath())) << "no tick while closed";
}

// Started, opened and closed again, the shell waits for nothing but the
// 30-second ticker.
TEST_F(ShellTest, IdleNothingIsDueButTheUsageTicker) {
  start();
  timers_->advance(kFirstOpenDelay);
  ASSERT_NE(app_.flyout(), nullptr);
  ASSERT_TRUE(until([&] { return !s().shown().probingDDC; }));
  EXPECT_EQ(timers_->waiting(), 1u) << "open";
  app_.flyout()->closeBySystem();
  EXPECT_EQ(timers_->waiting(), 1u) << "closed";
  EXPECT_EQ(timers_->nextIn(), kUsagePeriod - kFirstOpenDelay);
}

TEST_F(ShellTest, AFlyoutThePlatformRefusesLeavesANoticeAndTheNextClickTriesAgain) {
  writeSettings(R"({"launchedBefore": true})");
  start();
  app_.flyoutError = base::Error::make("platform: CreateWindowExW: out of memory");
  app_.tray->click();
  EXPECT_EQ(app_.flyout(), nullptr);
  EXPECT_EQ(s().notice.text, "platform: CreateWindowExW: out of memory");
  app_.flyoutError = {};
  app_.tray->click();
  EXPECT_NE(app_.flyout(), nullptr);
}

TEST_F(ShellTest, DebugGlassWritesOneDatedLineWhenTheFlyoutOpens) {
  writeSettings(R"({"launchedBefore": true})");
  start();
  ::setenv("VEXO_DEBUG_GLASS", "1", 1);
  app_.tray->click();
  ::unsetenv("VEXO_DEBUG_GLASS");
  EXPECT_TRUE(std::regex_match(err_.text(),
                               std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} glass enabled=false visible=true\n)")))
      << err_.text();
}

TEST_F(ShellTest, DebugLayoutWritesTheLabelledElementsOnceForEachNewLayout) {
  openWithDebugLayout();
  ASSERT_NE(app_.flyout(), nullptr);
  toolkit::Context ctx(toolkit::fixedMetrics);
  auto frame = [&] { drawFrame(*app_.flyout(), ctx); };
  // Until the window has the panel's height.
  for (int i = 0; i < 12; i++) frame();
  const LayoutFrame shown{.window = app_.flyout()->bounds(), .settled = true};
  const std::string dump = layoutLines(ctx.accessibility(), shown);
  // The chip of the header, where the panel's layout put it.
  std::smatch chip;
  ASSERT_TRUE(std::regex_search(dump, chip, std::regex(R"(layout button (\d+) (\d+) (\d+) (\d+) 高级\n)"))) << dump;
  const toolkit::Rect want = [&] {
    for (const toolkit::AccessibleNode& n : ctx.accessibility())
      if (n.label == "高级") return n.bounds;
    return toolkit::Rect{};
  }();
  EXPECT_EQ(std::stoi(chip[1]), std::lround(want.x));
  EXPECT_EQ(std::stoi(chip[4]), std::lround(want.h));
  EXPECT_GT(want.w, 0);
  // Unchanged frames write nothing more; each dump ends its block.
  const std::string written = err_.text();
  frame();
  EXPECT_EQ(err_.text(), written);
  EXPECT_TRUE(written.ends_with(dump)) << written;
  EXPECT_TRUE(dump.ends_with(" settled\n")) << dump;
}

// The end line of the debug layout: the window opens at a guessed height,
// which is no settled frame even where it happens to be right; once the panel
// has measured itself and the window has that height, it is.
TEST_F(ShellTest, DebugLayoutSaysSettledOnlyOnceTheWindowHasTheMeasuredHeight) {
  constexpr const char* kNotice = "a notice of a few words";
  openWithDebugLayout();
  support::FakeFlyout* f = app_.flyout();
  ASSERT_NE(f, nullptr);
  const int guessed = f->height;
  toolkit::Context ctx(toolkit::fixedMetrics);
  // The end lines written since the last call, "<height> <settled|unsettled>".
  size_t read = 0;
  auto frames = [&] {
    for (int i = 0; i < 12; i++) drawFrame(*f, ctx);
    // "<height> <settled|unsettled>" per block, "+" before it where the
    // block shows the notice set below.
    std::vector<std::string> ends;
    std::smatch end;
    std::string text = err_.text().substr(read);
    read = err_.text().size();
    for (std::regex re(R"(layout end (-?\d+) (-?\d+) (\d+) (\d+) (\w+)\n)"); std::regex_search(text, end, re);
         text = end.suffix()) {
      const bool notice = end.prefix().str().find(kNotice) != std::string::npos;
      ends.push_back((notice ? "+" : "") + end[4].str() + " " + end[5].str());
    }
    return ends;
  };
  std::vector<std::string> ends = frames();
  ASSERT_GE(ends.size(), 2u) << err_.text();
  EXPECT_NE(f->height, guessed) << "the fixture's panel should not be as tall as the first guess";
  EXPECT_EQ(ends.front(), std::to_string(guessed) + " unsettled");
  EXPECT_EQ(ends.back(), std::to_string(f->height) + " settled");

  // New content (a notice under the tab) grows the scroll area a frame after
  // it is laid out, and the window a frame after that: no layout that shows
  // it says settled before the window has its new height.
  const int before = f->height;
  s().notice.text = kNotice;
  ends = frames();
  ASSERT_NE(f->height, before);
  const std::string final = "+" + std::to_string(f->height) + " settled";
  ASSERT_FALSE(ends.empty());
  EXPECT_EQ(ends.back(), final);
  for (const std::string& e : ends) {
    if (e.starts_with("+") && e.ends_with(" settled")) {
      EXPECT_EQ(e, final) << testing::PrintToString(ends);
    }
  }
}

// A window draws its first frame when shown and then only the frames the
// content asks for. One closed while the panel still waited for a frame it
// had asked for must not leave the next window with a single frame: that
// one never measures itself, so new content (a notice the closing save
// left) would not fit, and its layout is never written out. The debug
// layout ends with the window at its final height: the frame after a resize
// is written too, though the panel asked for nothing more.
TEST_F(ShellTest, AFlyoutClosedWhileSettlingLeavesTheNextOneItsOwnFrames) {
  constexpr const char* kNotice = "a notice the closing save left";
  openWithDebugLayout();
  ASSERT_NE(app_.flyout(), nullptr);
  // The frames a window draws: the first, then while one is wanted or
  // after a resize.
  auto shown = [&](toolkit::Context& ctx, int atMost) {
    int drawn = 0;
    int height = 0;
    do {
      height = app_.flyout()->height;
      drawFrame(*app_.flyout(), ctx);
    } while (++drawn < atMost && (ctx.wantsFrame() || app_.flyout()->height != height));
    return drawn;
  };
  toolkit::Context first(toolkit::fixedMetrics);
  ASSERT_GE(shown(first, 40), 2);
  ASSERT_FALSE(first.wantsFrame());
  // A frame nobody asked for (the window uncovered) asks for one more; the
  // window closes before drawing it.
  shown(first, 1);
  ASSERT_TRUE(first.wantsFrame());
  const int withoutNotice = app_.flyout()->height;
  app_.tray->click();
  ASSERT_EQ(app_.flyout(), nullptr);
  s().notice.text = kNotice;

  const size_t before = err_.text().size();
  ::setenv("VEXO_DEBUG_LAYOUT", "1", 1);
  app_.tray->click();
  ::unsetenv("VEXO_DEBUG_LAYOUT");
  ASSERT_NE(app_.flyout(), nullptr);
  toolkit::Context second(toolkit::fixedMetrics);
  EXPECT_GE(shown(second, 40), 2);
  const std::string written = err_.text().substr(before);
  EXPECT_NE(written.find(kNotice), std::string::npos) << written;
  EXPECT_GT(app_.flyout()->height, withoutNotice) << "the window grows to fit the notice";
  // The last layout written is that of the window at its new height.
  EXPECT_TRUE(written.ends_with(" " + std::to_string(app_.flyout()->height) + " settled\n")) << written;
}

TEST_F(ShellTest, WithoutDebugLayoutTheFlyoutWritesNoLayout) {
  writeSettings(R"({"launchedBefore": true})");
  start();
  app_.tray->click();
  ASSERT_NE(app_.flyout(), nullptr);
  toolkit::Context ctx(toolkit::fixedMetrics);
  for (int i = 0; i < 3; i++) {
    ctx.beginFrame({360, 600, 0});
    app_.flyout()->options.content(ctx);
    ASSERT_TRUE(ctx.endFrame().ok());
  }
  EXPECT_EQ(err_.text(), "");
}

TEST(LayoutLinesTest, RoundsBoundsSkipsUnlabelledAndKeepsEachOnOneLine) {
  const toolkit::AccessibleNode nodes[] = {
      {.role = toolkit::AccessibleNode::Role::kButton,
       .label = "1920 × 1080 · 60 Hz",
       .bounds = {14.4f, 200.5f, 331.6f, 28}},
      {.label = "", .bounds = {1, 2, 3, 4}},
      {.role = toolkit::AccessibleNode::Role::kText, .label = "two\nlines", .bounds = {0, 0, 10, 10}},
      {.role = toolkit::AccessibleNode::Role::kSpinner, .label = "spin", .bounds = {1, 1, 1, 1}},
      {.role = toolkit::AccessibleNode::Role::kTabList, .label = "tabs", .bounds = {0, 0, 9, 9}},
      {.parent = 4, .role = toolkit::AccessibleNode::Role::kTab, .label = "概览", .bounds = {1, 1, 4, 4}},
  };
  EXPECT_EQ(layoutLines(nodes, {.window = {1548, 431, 360, 637}, .settled = true}),
            "layout button 14 201 332 28 1920 × 1080 · 60 Hz\nlayout text 0 0 10 10 two lines\n"
            "layout spinner 1 1 1 1 spin\nlayout tablist 0 0 9 9 tabs\nlayout tab 1 1 4 4 概览\n"
            "layout end 1548 431 360 637 settled\n");
  EXPECT_EQ(layoutLines({}, {.window = {0, 0, 360, 600}}), "layout end 0 0 360 600 unsettled\n");
}

// The card's gradient in the flyout's first frame: its first colour tells
// the translucent look from the opaque one.
toolkit::Color cardColourOf(support::FakeFlyout& f) {
  toolkit::Context ctx(toolkit::fixedMetrics);
  ctx.beginFrame({360, 600, 0});
  f.options.content(ctx);
  EXPECT_TRUE(ctx.endFrame().ok());
  for (const toolkit::DrawCommand& c : ctx.commands())
    if (c.kind == toolkit::DrawCommand::Kind::kFill && c.hasGradient && c.gradient.angle == 155) return c.gradient.from;
  ADD_FAILURE() << "no card gradient";
  return {};
}

TEST_F(ShellTest, OpeningAsksForTheGlassAndTheLookFollowsWhatTheFlyoutGotAndHighContrast) {
  struct Case {
    platform::Backdrop granted;
    bool glass;
    toolkit::Color card;
  } cases[] = {
      {platform::Backdrop::kAcrylic, true, toolkit::Color::hex(0x1e2e3fa3)},
      {platform::Backdrop::kBlurBehind, true, toolkit::Color::hex(0x1e2e3fa3)},
      {platform::Backdrop::kOpaque, false, ui::kBackdropTop},
  };
  writeSettings(R"({"launchedBefore": true})");
  start();
  platform::ScopedBackdropApi useGlass(win_);
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::backdropName(c.granted));
    app_.grantedBackdrop = c.granted;
    app_.tray->click();
    support::FakeFlyout* f = app_.flyout();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->options.translucent);
    // The window's corners are the card's.
    EXPECT_EQ(f->options.cornerRadius, 24);
    EXPECT_EQ(shell_->panel()->glass, c.glass);
    EXPECT_EQ(cardColourOf(*f), c.card);
    app_.tray->click();
    ASSERT_EQ(app_.flyout(), nullptr);
  }

  // High contrast turned on while the flyout is open: the next frame is opaque.
  app_.grantedBackdrop = platform::Backdrop::kAcrylic;
  app_.tray->click();
  ASSERT_TRUE(shell_->panel()->glass);
  win_.glass.highContrast = true;
  EXPECT_EQ(cardColourOf(*app_.flyout()), ui::kBackdropTop);
}

// Transparency effects turned off or on while Vexo runs: the flyout open
// (or made ahead for the next opening) takes the look at once.
TEST_F(ShellTest, ABackdropThatChangesAfterTheFlyoutWasMadeChangesTheLook) {
  writeSettings(R"({"launchedBefore": true})");
  start();
  app_.grantedBackdrop = platform::Backdrop::kAcrylic;
  app_.tray->click();
  support::FakeFlyout* f = app_.flyout();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(shell_->panel()->glass);
  const int before = f->invalidations;
  f->changeBackdrop(platform::Backdrop::kOpaque);
  EXPECT_FALSE(shell_->panel()->glass);
  EXPECT_GT(f->invalidations, before) << "drawn again";
  EXPECT_EQ(cardColourOf(*f), ui::kBackdropTop);
  f->changeBackdrop(platform::Backdrop::kAcrylic);
  EXPECT_TRUE(shell_->panel()->glass);
  EXPECT_EQ(cardColourOf(*f), toolkit::Color::hex(0x1e2e3fa3));
}

TEST_F(ShellTest, ARefusedTrayIconEndsTheStart) {
  app_.trayError = base::Error::make("platform: Shell_NotifyIconW failed");
  shell_ = std::make_unique<Shell>(app_, err_, env());
  base::Error err = shell_->ready(false);
  EXPECT_EQ(err.message(), "tray: platform: Shell_NotifyIconW failed");
  EXPECT_EQ(app_.registerAttempts, 0) << "set-up went on past the tray icon";
  EXPECT_EQ(timers_->waiting(), 0u);
}

TEST_F(ShellTest, QuitFromTheMenuShutsDownInOrder) {
  writeSettings(R"({"launchedBefore": true})");
  start();
  ASSERT_TRUE(until([&] { return !s().shown().probingDDC; }));
  s().shown().software.enabled = true;
  s().shown().setSoftBrightness(40);
  s().prefs.tab = "画面";
  ASSERT_NE(win_.gamma[kGdiA].ramp, support::SimulatedWindows::linearRamp());

  std::vector<std::string> seen;
  app_.onLog = [&](const std::string& event) {
    if (event == "shortcuts unregistered") {
      seen.push_back(event);
      EXPECT_EQ(settingsText().find("画面"), std::string::npos) << "saved before the shortcuts went";
      EXPECT_NE(s().shown().ddc, nullptr) << "the store shut down before the shortcuts went";
    }
    if (event == "tray destroyed") {
      seen.push_back(event);
      EXPECT_TRUE(app_.shortcuts.empty());
      EXPECT_EQ(s().shown().ddc, nullptr) << "the store was not shut down";
      // Saved after shutdown, the dimming with it.
      std::string text = settingsText();
      EXPECT_NE(text.find("\"tab\": \"画面\""), std::string::npos) << text;
      EXPECT_NE(text.find("\"brightness\": 40"), std::string::npos) << text;
      EXPECT_EQ(win_.gamma[kGdiA].ramp, support::SimulatedWindows::linearRamp()) << "gamma not restored first";
    }
  };
  app_.tray->choose = "退出 Vexo";
  app_.tray->rightClick();
  EXPECT_FALSE(app_.quitting) << "the quit is posted, not run inside the menu";
  EXPECT_TRUE(app_.run().ok());
  EXPECT_TRUE(app_.quitting);
  EXPECT_EQ(app_.quittingHandlersRun, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"shortcuts unregistered", "tray destroyed"}));
  EXPECT_EQ(app_.tray, nullptr);
  app_.onLog = nullptr;
}

// While a display is dimmed, every one of these reads its ramp once and
// loads the dimming again only when another program put another ramp there.
TEST_F(ShellTest, EachEventKeepsTheDimmingAgainstAnotherProgram) {
  writeSettings(R"({"launchedBefore": true})");
  start();
  ASSERT_TRUE(until([&] { return !s().detectingAny(); }));
  s().shown().setSoftwareEnabled(true);
  s().shown().setSoftBrightness(40);
  support::SimulatedWindows::Gamma& card = win_.gamma[kGdiA];
  const support::SimulatedWindows::Ramp dimmed = card.ramp;
  ASSERT_NE(dimmed, support::SimulatedWindows::linearRamp());
  struct Case {
    const char* name;
    std::function<void()> fire;
  };
  const Case cases[] = {
      {"the tick", [&] { timers_->advance(kUsagePeriod); }},
      {"the flyout opening",
       [&] {
         app_.tray->click();
         ASSERT_NE(app_.flyout(), nullptr);
         app_.tray->click();
       }},
      {"a display change", [&] { app_.fireDisplaysChanged(); }},
      {"a resume", [&] { app_.firePowerResume(); }},
      {"the session unlocked", [&] { app_.fireSessionBack(); }},
  };
  for (const Case& c : cases) {
    for (bool reset : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (reset ? ", ramp reset" : ", ramp as set"));
      if (reset) card.ramp = support::SimulatedWindows::linearRamp();
      card.reads = card.loads = 0;
      c.fire();
      ASSERT_TRUE(until([&] { return !s().detectingAny(); }));
      EXPECT_EQ(card.ramp, dimmed);
      EXPECT_EQ(card.reads, 1);
      EXPECT_EQ(card.loads, reset ? 1 : 0);
      EXPECT_EQ(s().shown().software, (SoftwareSettings{.brightness = 40, .warmth = 0, .enabled = true}));
    }
  }
}

TEST_F(ShellTest, QuittingWhileDimmedRestoresEveryRamp) {
  attach(kGdiB, kPathB, false);
  auto dimmed = [](const support::SimulatedWindows::Ramp& r) { return r != support::SimulatedWindows::linearRamp(); };
  writeSettings(R"({"launchedBefore": true})");
  start();
  ASSERT_EQ(s().monitors.size(), 2u);
  ASSERT_TRUE(until([&] { return !s().detectingAny(); }));
  // The selected one and the other, each dimmed on its own.
  for (const display::Monitor& m : s().monitors) {
    MonitorControl& st = *s().controlOf(m.id());
    st.software.enabled = true;
    st.setSoftBrightness(30);
  }
  ASSERT_EQ(s().monitor.id(), s().monitors[0].id());
  ASSERT_TRUE(dimmed(win_.gamma[kGdiA].ramp));
  ASSERT_TRUE(dimmed(win_.gamma[kGdiB].ramp));
  shell_->panel()->quit();  // the panel's menu
  EXPECT_FALSE(app_.quitting);
  EXPECT_TRUE(app_.run().ok());
  EXPECT_FALSE(dimmed(win_.gamma[kGdiA].ramp));
  EXPECT_FALSE(dimmed(win_.gamma[kGdiB].ramp));
}

// The end of the session arrives inside the tray menu's loop: shut-down
// runs there in full (the process may end right after), but the icon the
// menu runs on goes only once the menu has returned, and a second start
// or a display change inside the menu after it opens and touches nothing.
TEST_F(ShellTest, EndOfSessionInsideTheTrayMenuShutsDownThereAndDropsTheIconAfter) {
  writeSettings(R"({"launchedBefore": true})");
  start();
  ASSERT_TRUE(until([&] { return !s().shown().probingDDC; }));
  s().shown().software.enabled = true;
  s().shown().setSoftBrightness(40);
  s().prefs.tab = "画面";
  ASSERT_NE(win_.gamma[kGdiA].ramp, support::SimulatedWindows::linearRamp());

  bool ran = false;
  app_.tray->whileOpen = [&] {
    ran = true;
    app_.quit();  // as WM_ENDSESSION does, with no quit message
    EXPECT_NE(settingsText().find("\"tab\": \"画面\""), std::string::npos) << "saved inside the menu";
    EXPECT_EQ(win_.gamma[kGdiA].ramp, support::SimulatedWindows::linearRamp()) << "gamma restored inside the menu";
    EXPECT_TRUE(app_.shortcuts.empty());
    app_.fireSecondInstance({});
    app_.fireDisplaysChanged();
  };
  app_.tray->rightClick();
  ASSERT_TRUE(ran);
  EXPECT_EQ(app_.tray, nullptr) << "the icon goes once the menu has returned";
  EXPECT_EQ(std::count(app_.log.begin(), app_.log.end(), "tray destroyed"), 1);
  EXPECT_EQ(std::count(app_.log.begin(), app_.log.end(), "tray destroyed inside its menu"), 0);
  EXPECT_TRUE(app_.flyouts.empty()) << "a second start after the quitting event opens nothing";
  EXPECT_EQ(app_.quittingHandlersRun, 1);
}

// After shut-down, what the system or other programs still deliver (a
// display change with the flyout open, a shortcut press already on its
// way, a power resume, a clock set, a second start, a command) is ignored.
TEST_F(ShellTest, EventsAfterShutDownAreIgnored) {
  openedWithControls();
  std::vector<support::FakeApplication::Shortcut> pressed = app_.shortcuts;
  ASSERT_EQ(pressed.size(), 3u);
  const size_t flyoutsMade = app_.flyouts.size();
  app_.quit();
  ASSERT_EQ(app_.tray, nullptr);
  const int brightness = s().shown().brightness;
  app_.primary.workArea.height = 300;  // would shrink the open flyout
  app_.fireDisplaysChanged();
  app_.firePowerResume();
  app_.fireClockChanged();
  for (const auto& shortcut : pressed) shortcut.callback();
  EXPECT_EQ(s().shown().brightness, brightness);
  ASSERT_NE(app_.flyout(), nullptr) << "the toggle shortcut closed the flyout";
  EXPECT_GT(app_.flyout()->height, 300);
  app_.flyout()->closeBySystem();
  app_.fireSecondInstance({});
  EXPECT_EQ(app_.flyouts.size(), flyoutsMade);

  std::optional<Answer> answer;
  shell_->command({"--brightness", "10"}, [&](std::string bytes) { answer = *decodeAnswer(bytes); });
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, kStatusRefused);
  EXPECT_EQ(answer->err, "the running instance is quitting\n");
}

// A command of a later start waiting on the monitor (its probe held) when
// the instance quits hears so at once, however the quit comes, and nothing
// goes to the monitor for it afterwards.
struct QuitPathCase {
  const char* name;
  void (*quit)(support::FakeApplication& app, Shell& shell);
};
const QuitPathCase kQuitPaths[] = {
    {"PanelMenu",
     [](support::FakeApplication& app, Shell& shell) {
       shell.panel()->quit();
       EXPECT_TRUE(app.run().ok());
     }},
    {"TrayMenu",
     [](support::FakeApplication& app, Shell&) {
       app.tray->choose = "退出 Vexo";
       app.tray->rightClick();
       EXPECT_TRUE(app.run().ok());
     }},
    // As WM_ENDSESSION does: the quitting event with no quit message.
    {"EndOfSession", [](support::FakeApplication& app, Shell&) { app.quit(); }},
};

class ShellQuitPath : public ShellTest, public ::testing::WithParamInterface<QuitPathCase> {};

TEST_P(ShellQuitPath, CommandsWaitingOnTheMonitorAreAnsweredAtOnce) {
  writeSettings(R"({"launchedBefore": true})");
  {
    std::lock_guard<std::mutex> lock(transport_->mu);
    transport_->holdReads = true;
  }
  start();
  transport_->awaitHeldRead();
  std::vector<Answer> answers;
  for (const char* value : {"30", "70"})
    shell_->command({"--brightness", value}, [&](std::string bytes) { answers.push_back(*decodeAnswer(bytes)); });
  ASSERT_TRUE(answers.empty());
  GetParam().quit(app_, *shell_);
  ASSERT_TRUE(app_.quitting);
  const Answer quitting{kStatusRefused, "", "the running instance is quitting\n"};
  EXPECT_EQ(answers, (std::vector<Answer>{quitting, quitting}));
  transport_->release();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(answers.size(), 2u) << "answered twice";
  EXPECT_EQ(transport_->written(), (std::vector<std::pair<uint8_t, int64_t>>{}));
}

INSTANTIATE_TEST_SUITE_P(Paths, ShellQuitPath, ::testing::ValuesIn(kQuitPaths),
                         [](const auto& p) { return std::string(p.param.name); });

// A command whose start gave up while it waited on the monitor is dropped:
// it is never answered and nothing goes to the monitor for it; the one
// beside it is carried out.
TEST_F(ShellTest, AnAbandonedCommandSendsNothingMoreAndIsNotAnswered) {
  writeSettings(R"({"launchedBefore": true})");
  {
    std::lock_guard<std::mutex> lock(transport_->mu);
    transport_->holdReads = true;
  }
  start();
  transport_->awaitHeldRead();
  std::optional<Answer> gaveUp, kept;
  shell_->command(
      {"--contrast", "20"}, [&](std::string bytes) { gaveUp = *decodeAnswer(bytes); }, 7);
  shell_->command(
      {"--brightness", "30"}, [&](std::string bytes) { kept = *decodeAnswer(bytes); }, 8);
  shell_->abandon(7);
  shell_->abandon(99);  // none such: nothing happens
  transport_->release();
  ASSERT_TRUE(until([&] { return kept.has_value(); }));
  EXPECT_EQ(kept->status, kStatusDone) << kept->err;
  EXPECT_FALSE(gaveUp) << gaveUp->err;
  EXPECT_EQ(transport_->written(), (std::vector<std::pair<uint8_t, int64_t>>{{0x10, 30}}));
}

// Between the lock and ready the shell has no store yet: a command and a
// second start that come then are held, not refused, and carried out once
// ready.
TEST_F(ShellTest, ACommandAndASecondStartBeforeReadyAreCarriedOutOnceReady) {
  writeSettings(R"({"launchedBefore": true})");
  transport_->keepWrites = true;
  shell_ = std::make_unique<Shell>(app_, err_, env());
  std::optional<Answer> answer;
  shell_->command({"--brightness", "30"}, [&](std::string bytes) { answer = *decodeAnswer(bytes); });
  shell_->secondInstance({}, "/");
  EXPECT_FALSE(answer) << answer->err;
  ASSERT_TRUE(shell_->ready(false).ok());
  EXPECT_NE(app_.flyout(), nullptr) << "the second start's flyout";
  ASSERT_TRUE(until([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, (Answer{kStatusDone, "brightness=30\n", ""}));
  EXPECT_EQ(transport_->written(), (std::vector<std::pair<uint8_t, int64_t>>{{0x10, 30}}));
}

// Quitting while the probe still waits on the monitor: the shell's end waits
// for it within the deadline, its result is refused by the stopped loop, and
// the store then goes with the shell instead of being left to the process.
TEST_F(ShellTest, QuittingWhileAProbeRunsEndsItBeforeTheStoreGoes) {
  writeSettings(R"({"launchedBefore": true})");
  {
    std::lock_guard<std::mutex> lock(transport_->mu);
    transport_->holdReads = true;
  }
  ShellEnv e = env();
  auto storeAlive = std::make_shared<int>();
  e.store.enumerate = [storeAlive] { return display::all(); };  // held by the store's copy
  shell_ = std::make_unique<Shell>(app_, err_, e);
  e = ShellEnv();
  ASSERT_TRUE(shell_->ready(false).ok());
  transport_->awaitHeldRead();
  app_.quit();
  std::thread monitor([this] {
    background_.stopping().wait();
    transport_->release();
  });
  shell_.reset();
  monitor.join();
  EXPECT_TRUE(background_.idle());
  EXPECT_EQ(storeAlive.use_count(), 1) << "the store was left to the process";
  {
    std::lock_guard<std::mutex> lock(transport_->mu);
    EXPECT_GE(transport_->closes, 1) << "the channel the probe opened was never closed";
  }
}

// "打开系统显示器设置…" of the panel's more-menu, chosen in the open flyout.
TEST_F(ShellTest, DisplaySettingsOpenTheSettingsPageElseTheClassicPanelElseTellWhy) {
  const std::vector<std::string> both = {"ms-settings:display", "control.exe desk.cpl"};
  const struct {
    const char* name;
    std::map<std::string, std::string> refuses;
    std::vector<std::string> opened;
    std::string notice;
  } cases[] = {
      {"the settings page", {}, {"ms-settings:display"}, ""},
      {"no settings page", {{"ms-settings:display", "no handler"}}, both, ""},
      {"neither",
       {{"ms-settings:display", "no handler"}, {"control.exe desk.cpl", "not found"}},
       both,
       "无法打开系统显示器设置：platform: not found"},
  };
  writeSettings(R"({"launchedBefore": true})");
  start();
  ASSERT_TRUE(until([&] { return !s().shown().probingDDC; }));
  app_.tray->click();
  support::FakeFlyout* f = app_.flyout();
  ASSERT_NE(f, nullptr);
  toolkit::Context ctx(toolkit::fixedMetrics);
  fake::MenuPresenter menu;
  menu.choice = 1;  // after "重新检测显示器"
  auto frame = [&] {
    drawFrame(*f, ctx);
    if (ctx.menuPending()) ctx.presentMenu(menu);
  };
  for (int i = 0; i < 12; i++) frame();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app_.openRefuses = c.refuses;
    app_.opened.clear();
    s().notice.clear();
    std::optional<toolkit::Rect> more;
    for (const toolkit::AccessibleNode& n : ctx.accessibility())
      if (n.label == "更多") more = n.bounds;
    ASSERT_TRUE(more.has_value());
    const float x = more->x + more->w / 2, y = more->y + more->h / 2;
    ctx.feed(toolkit::InputEvent::move(x, y));
    ctx.feed(toolkit::InputEvent::down(x, y));
    ctx.feed(toolkit::InputEvent::up(x, y));
    frame();  // the click, which shows the menu
    frame();  // the choice
    ASSERT_EQ(menu.items.at(1).label, "打开系统显示器设置…");
    EXPECT_EQ(app_.opened, c.opened);
    EXPECT_EQ(s().notice.text, c.notice);
  }
}

// Display 1 at 1920 × 1080 · 60 Hz, switched on trial to 2560 × 1440 · 144 Hz.
class ShellKeep : public ShellTest {
 protected:
  void switchOnTrial() {
    win_.modeLists[kGdiA] = {
        .modes = {{.width = 1920, .height = 1080, .rate = 60}, {.width = 2560, .height = 1440, .rate = 144}},
        .current = support::SimulatedWindows::SimMode{.width = 1920, .height = 1080, .rate = 60}};
    writeSettings(R"({"launchedBefore": true})");
    start();
    ASSERT_EQ(app_.flyout(), nullptr);
    ASSERT_EQ(s().modes.modes.size(), 2u);
    s().applyMode(s().modes.modes[1]);
    ASSERT_EQ(s().modes.current.id(), "2560x1440@false/144");
    ASSERT_TRUE(s().modes.keepPrompt);
  }
  std::vector<uint32_t> flags() { return win_.modeLists[kGdiA].appliedFlags; }
};

// Ticks come when the seconds shown drop, and the last one at the deadline,
// with the flyout closed too.
TEST_F(ShellKeep, TheCountdownTicksOncePerSecondShownAndRevertsWithTheFlyoutClosed) {
  switchOnTrial();
  EXPECT_EQ(timers_->nextIn(), seconds(1));
  EXPECT_EQ(timers_->advance(kKeepTime - milliseconds(1)), 14) << "ticks other than one per second shown";
  EXPECT_EQ(s().modes.current.id(), "2560x1440@false/144");
  EXPECT_EQ(timers_->advance(milliseconds(1)), 1);
  EXPECT_EQ(s().modes.current.id(), "1920x1080@false/60") << "no tick reverted it at the deadline";
  EXPECT_EQ(flags(), (std::vector<uint32_t>{0u, 0u}));
  EXPECT_EQ(s().notice.text, "已还原为 1920 × 1080 · 60 Hz");
}

// Idle, nothing is due before the 30-second ticker: no countdown ticks
// unless a trial counts down, however the trial ended or paused.
enum class TrialEnd { kKeep, kRevert, kRunOut, kUnplug, kRevertFails, kQuit };
struct TrialEndCase {
  const char* name;
  TrialEnd end;
};
const TrialEndCase kTrialEnds[] = {
    {"Kept", TrialEnd::kKeep},
    {"Reverted", TrialEnd::kRevert},
    {"RunOut", TrialEnd::kRunOut},
    {"MonitorAway", TrialEnd::kUnplug},        // the trial waits, unticked
    {"RevertFailed", TrialEnd::kRevertFails},  // nothing left to count
    {"Quit", TrialEnd::kQuit},
};

class ShellKeepEnds : public ShellKeep, public ::testing::WithParamInterface<TrialEndCase> {};

TEST_P(ShellKeepEnds, OnlyTheUsageTickerWaitsOnceNothingCountsDown) {
  ASSERT_NO_FATAL_FAILURE(switchOnTrial());
  ASSERT_EQ(timers_->waiting(), 2u) << "the usage ticker and the countdown";
  timers_->advance(milliseconds(2500));
  EXPECT_EQ(timers_->nextIn(), milliseconds(500)) << "the next second shown";
  switch (GetParam().end) {
    case TrialEnd::kKeep: s().keepMode(); break;
    case TrialEnd::kRevert: s().revertMode(); break;
    case TrialEnd::kRunOut: timers_->advance(kKeepTime); break;
    case TrialEnd::kUnplug:
      win_.source(0).attached = false;
      app_.fireDisplaysChanged();
      break;
    case TrialEnd::kRevertFails:
      win_.modeLists[kGdiA].changeResult = -1;
      timers_->advance(kKeepTime);
      ASSERT_TRUE(s().modes.keepPrompt && s().modes.keepPrompt->revertFailed);
      break;
    case TrialEnd::kQuit:
      shell_->panel()->quit();
      EXPECT_TRUE(app_.run().ok());
      break;
  }
  EXPECT_EQ(timers_->waiting(), 1u);
  EXPECT_EQ(timers_->nextIn(), kUsagePeriod - timers_->now()) << "something else is due first";
  if (GetParam().end != TrialEnd::kUnplug) return;
  win_.source(0).attached = true;
  app_.fireDisplaysChanged();
  EXPECT_EQ(timers_->nextIn(), milliseconds(500)) << "back in time, the countdown ticks again";
  timers_->advance(kKeepTime);
  EXPECT_EQ(s().modes.current.id(), "1920x1080@false/60");
  EXPECT_EQ(timers_->nextIn(), kUsagePeriod - timers_->now());
}

INSTANTIATE_TEST_SUITE_P(Trials, ShellKeepEnds, ::testing::ValuesIn(kTrialEnds),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ShellKeep, QuittingDuringTheCountdownPutsThePreviousModeBack) {
  switchOnTrial();
  timers_->advance(std::chrono::seconds(5));
  shell_->panel()->quit();
  EXPECT_TRUE(app_.run().ok());
  EXPECT_EQ(s().modes.current.id(), "1920x1080@false/60");
  EXPECT_EQ(flags(), (std::vector<uint32_t>{0u, 0u})) << "put back without storing either";
  EXPECT_FALSE(win_.modeLists[kGdiA].stored);
}

TEST_F(ShellKeep, QuittingAfterKeepLeavesTheKeptMode) {
  switchOnTrial();
  s().keepMode();
  shell_->panel()->quit();
  EXPECT_TRUE(app_.run().ok());
  EXPECT_EQ(s().modes.current.id(), "2560x1440@false/144");
  EXPECT_EQ(flags(), (std::vector<uint32_t>{0u, 1u}));
}

// The header's switch reaches the platform's launch at login.
TEST_F(ShellTest, LaunchAtLoginGoesThroughThePlatform) {
  writeSettings(R"({"launchedBefore": true})");
  app_.loginState = true;
  start();
  EXPECT_TRUE(s().launchAtLogin);
  s().toggleLaunchAtLogin();
  EXPECT_FALSE(app_.loginState);
  EXPECT_FALSE(s().launchAtLogin);
  app_.loginError = base::Error::make("platform: RegSetValueExW: access denied");
  s().toggleLaunchAtLogin();
  EXPECT_EQ(s().notice.text, "登录项设置失败：platform: RegSetValueExW: access denied");
  EXPECT_FALSE(s().launchAtLogin) << "not the state read back";
}

// ---- the wheel over the tray icon --------------------------------------------

constexpr platform::Point kOverIcon = {1810, 1060};  // inside trayBounds
constexpr platform::Point kAwayFromIcon = {400, 300};
constexpr int kNotch = platform::TrayWheel::kNotch;

// The platform's hook exists only while the pointer is over the icon: none
// at start, one once the icon's callback reports the pointer, none once it
// has left (seen by the hook, or by the timer when no event comes), none
// after quitting while over the icon, and the flyout's fate changes none of
// that.
TEST_F(ShellTest, TheWheelHookLivesOnlyWhileThePointerIsOverTheIcon) {
  writeSettings(R"({"launchedBefore": true})");
  start();
  EXPECT_EQ(app_.hooks, 0) << "a hook at start";
  app_.tray->movePointer(kAwayFromIcon);
  EXPECT_EQ(app_.hooks, 0);
  app_.tray->movePointer(kOverIcon);
  EXPECT_EQ(app_.hooks, 1);
  app_.tray->movePointer({kOverIcon.x + 4, kOverIcon.y});
  EXPECT_EQ(app_.hooks, 1);

  app_.tray->movePointer(kAwayFromIcon);
  (void)app_.run();  // what the hook posted
  EXPECT_EQ(app_.hooks, 0) << "the pointer left";
  EXPECT_FALSE(app_.tray->checkArmed);

  app_.tray->movePointer(kOverIcon);
  app_.pointer = kAwayFromIcon;  // gone without a mouse event the hook saw
  EXPECT_TRUE(app_.tray->fireCheck());
  EXPECT_EQ(app_.hooks, 0) << "the timer found the pointer gone";

  app_.tray->movePointer(kOverIcon);
  ASSERT_EQ(app_.hooks, 1);
  std::vector<std::string> order;
  app_.onLog = [&](const std::string& event) {
    if (event.starts_with("hook") || event.starts_with("tray")) order.push_back(event);
  };
  app_.quit();
  app_.onLog = nullptr;
  EXPECT_EQ(app_.hooks, 0) << "quitting over the icon";
  EXPECT_EQ(order, (std::vector<std::string>{"hook removed", "tray destroyed"}));
}

TEST_F(ShellTest, NoWheelHookIsLeftWhateverBecameOfTheFlyout) {
  enum class End { kClosedBySystem, kClosedByClick, kRefused, kOpenAtQuit };
  for (End end : {End::kClosedBySystem, End::kClosedByClick, End::kRefused, End::kOpenAtQuit}) {
    SCOPED_TRACE(static_cast<int>(end));
    support::FakeApplication app;
    app.primary = app_.primary;
    app.trayBounds = app_.trayBounds;
    app.flyoutError = end == End::kRefused ? base::Error::make("platform: flyout window: refused") : base::Error();
    writeSettings(R"({"launchedBefore": true})");
    Shell shell(app, err_, env());
    ASSERT_TRUE(shell.ready(false).ok());
    app.tray->movePointer(kOverIcon);
    ASSERT_EQ(app.hooks, 1);
    app.tray->click();
    if (end == End::kClosedBySystem) app.flyout()->closeBySystem();
    if (end == End::kClosedByClick) app.tray->click();
    EXPECT_EQ(app.flyout() != nullptr, end == End::kOpenAtQuit);
    EXPECT_EQ(app.hooks, 1) << "the hook is the icon's, not the flyout's";
    if (end == End::kOpenAtQuit) {
      app.quit();
    } else {
      app.tray->movePointer(kAwayFromIcon);
      (void)app.runUntil([&] { return app.hooks == 0; });
    }
    EXPECT_EQ(app.hooks, 0);
    if (!app.quitting) app.quit();
    ASSERT_TRUE(waitIdle());
  }
}

TEST_F(ShellTest, EndOfSessionInsideTheTrayMenuTakesTheWheelHookOutAtOnce) {
  writeSettings(R"({"launchedBefore": true})");
  start();
  app_.tray->movePointer(kOverIcon);
  ASSERT_EQ(app_.hooks, 1);
  app_.tray->whileOpen = [&] {
    app_.quit();
    EXPECT_EQ(app_.hooks, 0) << "a hook waiting for the menu to return";
  };
  app_.tray->rightClick();
  EXPECT_EQ(app_.hooks, 0);
}

// Notches over the icon move the selected monitor's brightness by the wheel
// step, through the monitor's coalescing (notches while a write is in flight
// become one write of where they got), without opening the flyout; the
// tooltip then shows the brightness reached.
TEST_F(ShellTest, NotchesOverTheIconStepTheBrightnessWithCoalescedWrites) {
  writeSettings(R"({"launchedBefore": true, "wheelStep": 5})");
  start();
  ASSERT_TRUE(until([&] { return s().shown().hasBrightness && !s().shown().probingDDC; }));
  ASSERT_EQ(s().shown().brightness, 50);
  EXPECT_FALSE(app_.tray->turnWheel(kNotch)) << "no hook yet: the wheel goes to what is under the pointer";
  (void)app_.run();
  EXPECT_EQ(s().shown().brightness, 50);

  app_.tray->movePointer(kOverIcon);
  {
    std::lock_guard<std::mutex> lock(transport_->mu);
    transport_->keepWrites = true;
    transport_->holdWrites = true;
  }
  EXPECT_TRUE(app_.tray->turnWheel(kNotch));
  EXPECT_EQ(s().shown().brightness, 50) << "the hook only posts: the notch comes from the main loop";
  (void)app_.run();
  EXPECT_EQ(s().shown().brightness, 55);
  EXPECT_EQ(app_.tray->tooltip, "亮度 55%");
  transport_->awaitHeldWrite();
  EXPECT_TRUE(app_.tray->turnWheel(kNotch));
  EXPECT_TRUE(app_.tray->turnWheel(2 * kNotch));
  (void)app_.run();
  EXPECT_EQ(s().shown().brightness, 70);
  EXPECT_EQ(app_.tray->tooltip, "亮度 70%");
  transport_->release();
  ASSERT_TRUE(until([&] { return !s().adjustmentsPending(); }));
  EXPECT_EQ(transport_->written(), (std::vector<std::pair<uint8_t, int64_t>>{{0x10, 55}, {0x10, 70}}));
  EXPECT_EQ(app_.flyout(), nullptr) << "the wheel opened the flyout";
  EXPECT_TRUE(app_.flyouts.empty() || !app_.flyouts.back()->isVisible);

  EXPECT_TRUE(app_.tray->turnWheel(-kNotch));
  (void)app_.run();
  EXPECT_EQ(s().shown().brightness, 65);
  EXPECT_EQ(app_.tray->tooltip, "亮度 65%");
  app_.tray->click();
  EXPECT_EQ(app_.tray->tooltip, "Vexo") << "the flyout shows the values from then on";
}

TEST_F(ShellTest, TheTooltipShowsTheBrightnessReached) {
  writeSettings(R"({"launchedBefore": true})");
  start();
  ASSERT_TRUE(until([&] { return s().shown().hasBrightness && !s().shown().probingDDC; }));
  app_.tray->movePointer(kOverIcon);
  struct Case {
    double step;
    int delta;
    const char* tooltip;
  };
  const Case cases[] = {
      {5, 2 * kNotch, "亮度 60%"},
      {25, 3 * kNotch, "亮度 100%"},
      {10, -6 * kNotch, "亮度 0%"},
      {2.5, -kNotch, "亮度 48%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tooltip);
    s().prefs.wheelStep = c.step;
    s().shown().brightness = 50;
    EXPECT_TRUE(app_.tray->turnWheel(c.delta));
    (void)app_.run();
    EXPECT_EQ(app_.tray->tooltip, c.tooltip);
  }
}

// The wheel over the icon moves the selected monitor, or every one when
// linked, whatever the shortcuts' target (the pointer is on the icon, not on
// a monitor of its choosing).
TEST_F(ShellTest, NotchesMoveTheSelectedMonitorOrEveryOneLinkedWhateverTheShortcutTarget) {
  attach(kGdiB, kPathB, false);
  app_.pointerDisplay = kGdiB;
  start();
  ASSERT_TRUE(until([&] {
    if (s().attached.size() != 2) return false;
    for (auto& [id, control] : s().attached)
      if (!control->hasBrightness || control->probingDDC) return false;
    return true;
  }));
  struct Case {
    bool linked;
    const char* target;
    double selected, other;
  };
  const Case cases[] = {
      {true, "selected", 60, 60}, {true, "pointer", 60, 60}, {false, "selected", 60, 50},
      {false, "pointer", 60, 50}, {false, "all", 60, 50},
  };
  app_.tray->movePointer(kOverIcon);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.linked ? "linked, " : "unlinked, ") + c.target);
    s().prefs.linkBrightness = c.linked;
    s().prefs.shortcutTarget = c.target;
    for (auto& [id, control] : s().attached) control->brightness = 50;
    EXPECT_TRUE(app_.tray->turnWheel(2 * kNotch));
    (void)app_.run();
    for (auto& [id, control] : s().attached)
      EXPECT_EQ(control->brightness, control.get() == &s().shown() ? c.selected : c.other) << id;
    EXPECT_EQ(app_.tray->tooltip, "亮度 60%");
  }
}

// The brightness shortcuts show what they reached in the tooltip too: the
// monitor they moved, or the selected one of those each moved by itself;
// opening the flyout brings the name back.
TEST_F(ShellTest, TheBrightnessShortcutsShowWhatTheyReachedInTheTooltip) {
  attach(kGdiB, kPathB, false);
  app_.pointerDisplay = kGdiB;
  start();
  ASSERT_TRUE(until([&] {
    if (s().attached.size() != 2) return false;
    for (auto& [id, control] : s().attached)
      if (!control->hasBrightness || control->probingDDC) return false;
    return true;
  }));
  struct Case {
    const char* target;
    const char* tooltip;
  };
  const Case cases[] = {{"selected", "亮度 55%"}, {"pointer", "亮度 35%"}, {"all", "亮度 55%"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    s().prefs.shortcutTarget = c.target;
    for (auto& [id, control] : s().attached) control->brightness = control.get() == &s().shown() ? 50 : 30;
    EXPECT_TRUE(app_.press("Ctrl+Alt+Up"));
    EXPECT_EQ(app_.tray->tooltip, c.tooltip);
  }
  app_.tray->click();
  EXPECT_EQ(app_.tray->tooltip, "Vexo");
}

// With the setting off the icon has no hook, so the wheel reaches what lies
// under it and the brightness stays; the panel's switch takes effect at the
// next build, also while the pointer is over the icon.
TEST_F(ShellTest, WithTheSettingOffTheWheelOverTheIconDoesNothing) {
  writeSettings(R"({"launchedBefore": true, "trayWheel": false})");
  start();
  ASSERT_TRUE(until([&] { return s().shown().hasBrightness && !s().shown().probingDDC; }));
  app_.tray->movePointer(kOverIcon);
  EXPECT_EQ(app_.hooks, 0);
  EXPECT_FALSE(app_.tray->turnWheel(kNotch));
  (void)app_.run();
  EXPECT_EQ(s().shown().brightness, 50);
  EXPECT_EQ(app_.tray->tooltip, "Vexo");

  app_.tray->click();
  support::FakeFlyout* f = app_.flyout();
  ASSERT_NE(f, nullptr);
  toolkit::Context ctx(toolkit::fixedMetrics);
  s().prefs.trayWheel = true;  // as the switch does while the panel builds
  drawFrame(*f, ctx);
  app_.tray->movePointer(kOverIcon);
  EXPECT_EQ(app_.hooks, 1);
  s().prefs.trayWheel = false;
  drawFrame(*f, ctx);
  EXPECT_EQ(app_.hooks, 0) << "switched off with the pointer over the icon";
  EXPECT_FALSE(app_.tray->turnWheel(kNotch));
  (void)app_.run();
  EXPECT_EQ(s().shown().brightness, 50);
  EXPECT_EQ(transport_->written(), (std::vector<std::pair<uint8_t, int64_t>>{}));
}

// A notch posted just before the setting went off is dropped.
TEST_F(ShellTest, ANotchOnItsWayWhenTheSettingWentOffIsDropped) {
  writeSettings(R"({"launchedBefore": true})");
  start();
  ASSERT_TRUE(until([&] { return s().shown().hasBrightness && !s().shown().probingDDC; }));
  app_.tray->movePointer(kOverIcon);
  EXPECT_TRUE(app_.tray->turnWheel(kNotch));
  s().prefs.trayWheel = false;
  (void)app_.run();
  EXPECT_EQ(s().shown().brightness, 50);
}

TEST(TrayIcon, IsThe32PixelMonitorOutline) {
  std::string png = trayIcon();
  struct Reader {
    const std::string* bytes;
    size_t at = 0;
  } reader{&png};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        if (r->bytes->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes->data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(surface), 32);
  ASSERT_EQ(cairo_image_surface_get_height(surface), 32);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // The outline drawn by hand: S screen edge, N neck, F foot.
  auto expected = [](int x, int y) {
    bool screen = x >= 3 && x < 29 && y >= 5 && y < 23 && !(x >= 6 && x < 26 && y >= 8 && y < 20);
    bool neck = x >= 14 && x < 18 && y >= 23 && y < 26;
    bool foot = x >= 9 && x < 23 && y >= 26 && y < 29;
    return screen || neck || foot;
  };
  int opaque = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      uint32_t px;
      std::memcpy(&px, data + y * stride + x * 4, 4);
      const uint32_t want = expected(x, y) ? 0xFFF0F0F0u : 0u;
      EXPECT_EQ(px, want) << "at " << x << "," << y;
      opaque += expected(x, y);
    }
  EXPECT_EQ(opaque, 26 * 3 * 2 + 3 * 12 * 2 + 4 * 3 + 14 * 3);
  cairo_surface_destroy(surface);
}

}  // namespace
}  // namespace app
