#include "app/shell/shell.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "app/shell/fatal.h"
#include "app/shell/options.h"
#include "base/png.h"
#include "base/strings.h"
#include "base/system.h"
#include "display/gamma.h"
#include "platform/backdrop.h"
#include "ui/glass_light.h"

namespace app {

namespace {

constexpr std::string_view kQuittingAnswer = "the running instance is quitting";

struct PixelRect {
  int x0, y0, x1, y1;  // half-open
};
// A monitor outline with a stand.
constexpr PixelRect kIconRects[] = {
    {3, 5, 29, 8},     // top edge of the screen
    {3, 20, 29, 23},   // bottom edge
    {3, 8, 6, 20},     // left edge
    {26, 8, 29, 20},   // right edge
    {14, 23, 18, 26},  // neck
    {9, 26, 23, 29},   // foot
};
constexpr int kIconSize = 32;

// The start of a text pasted into a shortcut by mistake is enough to find
// it; the whole of it would fill the panel, which draws the notice.
std::string shownAccelerator(const std::string& accelerator) {
  constexpr size_t kMaxShown = 32;
  if (accelerator.size() <= kMaxShown) return accelerator;
  size_t cut = kMaxShown;
  while (cut > 0 && (static_cast<unsigned char>(accelerator[cut]) & 0xC0) == 0x80) --cut;
  return accelerator.substr(0, cut) + "…";
}

std::string noticeForShortcut(const std::string& accelerator, const base::Error& err) {
  return "热键 " + shownAccelerator(accelerator) + " 注册失败：" + err.message() + "；可在高级设置修改后重启。";
}

}  // namespace

std::string trayIcon() {
  std::array<uint8_t, kIconSize * kIconSize * 4> rgba{};
  for (const PixelRect& r : kIconRects)
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) {
        uint8_t* px = &rgba[(y * kIconSize + x) * 4];
        px[0] = px[1] = px[2] = 240;
        px[3] = 255;
      }
  return base::encodePNG(kIconSize, kIconSize, rgba);
}

std::string layoutLines(std::span<const toolkit::AccessibleNode> nodes, const LayoutFrame& frame) {
  std::string out;
  for (const toolkit::AccessibleNode& n : nodes) {
    if (n.label.empty()) continue;
    out += "layout " + toolkit::layoutLine(n) + "\n";
  }
  const platform::Bounds& w = frame.window;
  return out + base::sprintf("layout end %d %d %d %d %s\n", w.x, w.y, w.width, w.height,
                             frame.settled ? "settled" : "unsettled");
}

Shell::Shell(platform::Application& platform, base::Writer& err, ShellEnv env)
    : platform_(platform), err_(err), env_(std::move(env)) {
  timers_ = env_.timers ? env_.timers : std::make_shared<MainLoopTimers>(platform_);
  if (!env_.store.openAtLogin) env_.store.openAtLogin = [&platform] { return platform.openAtLogin(); };
  if (!env_.store.setOpenAtLogin)
    env_.store.setOpenAtLogin = [&platform](bool on) { return platform.setOpenAtLogin(on); };
  if (!env_.store.displayUnderPointer)
    env_.store.displayUnderPointer = [&platform] { return platform.displayUnderPointer(); };
}

Shell::~Shell() {
  // The timers first: a tick must not reach a store that is going.
  timers_.reset();
  // Then the store's tasks, within their deadline, and only then their
  // hand-over to the main loop, which has stopped taking work by now. One
  // still running after that ends with the process; the store stays for it.
  if (store_ && !store_->stopTasks()) (void)store_.release();
}

base::Error Shell::ready(bool show) {
  // The store's first listing starts background work at once.
  platform_.settleGraphics();
  store_ = makeStore(platform_, env_.store);
  store_->redraw = [this] {
    if (flyout_) flyout_->invalidate();
    advanceCommands();
  };

  panel_ = std::make_unique<Panel>(*store_);
  panel_->height = 600;
  panel_->maxContent = 640;
  panel_->onHeight = [this](int height) { resize(height); };
  panel_->openDisplaySettings = [this] { return openDisplaySettings(); };
  panel_->quit = [this] { platform_.postQuit(); };
  panel_->highContrast = [] { return platform::highContrastOn(); };

  base::Result<std::unique_ptr<platform::TrayIcon>> tray = platform_.createTrayIcon(trayIcon(), "Vexo");
  if (!tray) return base::Error::make("tray: " + tray.error().message());
  tray_ = std::move(*tray);

  menu_ = {
      {.label = "打开 Vexo", .onClick = [this] { open(); }},
      {.separator = true},
      {.label = "退出 Vexo", .onClick = [this] { platform_.postQuit(); }},
  };

  tray_->onClick([this] { toggle(); });
  tray_->onRightClick([this] { trayMenu(); });
  followWheel();
  auto redetect = [this] {
    if (down_) return;
    store_->detect();
    store_->redraw();
  };
  platform_.onDisplaysChanged([this, redetect] {
    redetect();
    // One made ahead was laid out for the displays as they were.
    if (ahead_) {
      dropAhead();
      prepareAhead();
    }
    // A new mode may shrink the work area under an open flyout.
    if (!flyout_ || down_) return;
    const int workHeight = fitWorkArea();
    if (flyout_->bounds().height > workHeight) resize(workHeight);
  });
  platform_.onPowerResume([this] {
    if (down_) return;
    store_->resumed();
    store_->redraw();
  });
  // The secure desktop or another session may have loaded other ramps.
  platform_.onSessionBack([this] {
    if (down_) return;
    store_->keepDimming(RampCheck::kSystemEvent);
    store_->redraw();
  });
  platform_.onClockChanged([this] {
    if (down_) return;
    store_->clockChanged();
    store_->redraw();
  });
  platform_.onQuitting([this] { shutDown(); });

  timers_->every(kUsagePeriod, [this] {
    // A tick the loop still runs after shut-down (the end of the session
    // comes inside it) finds the store shut down: nothing to sample.
    if (down_) return;
    store_->recordUsage();
    store_->redraw();
  });

  store_->countdownChanged = [this] { followCountdown(); };
  store_->retriesChanged = [this] { followRetries(); };
  followRetries();

  registerShortcuts();
  prepareNext();

  if (show || !store_->prefs.launchedBefore) {
    store_->prefs.launchedBefore = true;
    store_->dirty = true;
    timers_->after(kFirstOpenDelay, [this] { open(); });
  }
  // What later starts sent while this one was starting.
  if (std::exchange(openWhenReady_, false)) open();
  advanceCommands();
  return {};
}

void Shell::secondInstance(const std::vector<std::string>& args, const std::string& cwd) {
  (void)args;
  (void)cwd;
  if (down_) return;
  // Before ready there is nothing to open yet: it opens once there is.
  if (!store_) {
    openWhenReady_ = true;
    return;
  }
  open();
}

void Shell::command(const std::vector<std::string>& args, platform::Application::Reply reply,
                    platform::Application::CommandId id) {
  auto answer = [&reply](int status, const std::string& err) { reply(encodeAnswer({status, "", err + "\n"})); };
  Options options;
  base::FlagSet flags("vexo");
  registerOptions(flags, options);
  base::FlagSet::Parsed parsed = flags.parse(args);
  if (parsed.outcome != base::FlagSet::Outcome::kOk) return answer(kStatusUsage, parsed.error);
  if (options.command.missingSteps()) return answer(kStatusUsage, "no value option or --get to carry out");
  if (down_) return answer(kStatusRefused, std::string(kQuittingAnswer));
  // A flood of commands from outside must not pile up without end.
  if (std::ranges::count_if(commands_, [](const CommandInHand& c) { return !c.over; }) >= long(kMaxCommands))
    return answer(kStatusRefused, "the running instance is busy");
  commands_.push_back({.id = id,
                       .command = std::move(options.command),
                       .reply = std::make_shared<platform::Application::Reply>(std::move(reply))});
  // Before ready it is held: ready starts it.
  if (store_) advanceCommands();
}

void Shell::abandon(platform::Application::CommandId id) {
  for (CommandInHand& c : commands_)
    if (c.id == id && id != 0) c.over = true;
  if (!advancingCommands_) std::erase_if(commands_, [](const CommandInHand& c) { return c.over; });
}

void Shell::advanceCommands() {
  // The store's operations redraw while a command applies its steps.
  if (advancingCommands_ || !store_ || down_) return;
  advancingCommands_ = true;
  for (size_t i = 0; i < commands_.size(); ++i) {
    CommandInHand& c = commands_[i];
    if (c.over) continue;
    if (!c.run) {
      c.run = std::make_unique<CommandRun>(*store_, c.command, [reply = c.reply](Answer a) {
        if (*reply) std::exchange(*reply, nullptr)(encodeAnswer(a));
      });
    }
    // Indexed again: an answer may bring another command in.
    commands_[i].run->advance();
    if (commands_[i].run->finished()) commands_[i].over = true;
  }
  std::erase_if(commands_, [](const CommandInHand& c) { return c.over; });
  advancingCommands_ = false;
}

void Shell::trayMenu() {
  if (down_) return;
  close();
  tray_->setMenu(menu_);
  // A menu that could not be shown leaves nothing to undo but the menu
  // itself, which goes either way; the user simply clicks again.
  inTrayMenu_ = true;
  (void)tray_->popUpMenu();
  inTrayMenu_ = false;
  // Shut down while the menu was up: the icon it ran on goes only now.
  if (down_) {
    tray_.reset();
    return;
  }
  // Detached again, so that a left click never shows it.
  if (tray_) tray_->setMenu({});
}

void Shell::open() {
  if (flyout_ || !tray_ || down_) return;
  store_->panelOpened();
  // The flyout shows the values now, and what changes there is not followed.
  if (std::exchange(tooltipChanged_, false)) tray_->setTooltip("Vexo");
  // A new window lays itself out afresh: until then the last height is a guess.
  panel_->windowOpened();

  const int workHeight = fitWorkArea();
  if (ahead_) {
    flyout_ = std::move(ahead_);
  } else {
    base::Result<std::shared_ptr<platform::Flyout>> made = makeFlyout(std::min(workHeight, panel_->height));
    if (!made) {
      store_->notice.set(NoticeKind::kWindow, made.error().message());
      return;
    }
    flyout_ = std::move(*made);
  }
  layOutBeforeShowing(*flyout_);
  pointArrow();
  flyout_->show();

  if (base::getEnv("VEXO_DEBUG_GLASS") == "1") {
    const bool visible = flyout_ && flyout_->visible();
    logLine(err_, std::string("glass enabled=") + (panel_->glass ? "true" : "false") +
                      " visible=" + (visible ? "true" : "false"));
  }
}

base::Result<std::shared_ptr<platform::Flyout>> Shell::makeFlyout(int height) {
  platform::FlyoutOptions options = flyoutOptions(height);
  Panel* panel = panel_.get();
  base::Writer* layoutOut = base::getEnv("VEXO_DEBUG_LAYOUT") == "1" ? &err_ : nullptr;
  options.content = [this, panel, layoutOut, written = std::string(), before = std::optional<platform::Bounds>(),
                     inputBefore = false](toolkit::Context& ctx) mutable {
    panel->view(ctx);
    // The panel's switch changes the setting during the build.
    followWheel();
    // Builds laid out before the window shows are nobody's view.
    if (!layoutOut || !flyout_ || !flyout_->visible()) return;
    // The tree is the previous frame's layout, which is what is on screen;
    // the build just done has measured it, so it tells whether that frame
    // had its final height.
    if (before) {
      std::string lines = layoutLines(ctx.accessibility(), settledIn(*before));
      const bool changed = lines != written;
      if (changed) layoutOut->write(written = std::move(lines));
      // This frame's own layout is written by the next one: one more frame
      // after a change, after the frame that follows input (what input
      // changes shows in the layout after it) and in a window that has just
      // been resized (it may be the one that settles).
      if (changed || inputBefore || flyout_->bounds() != *before) ctx.requestFrame();
    } else {
      ctx.requestFrame();  // the first frame shown is written by the next one
    }
    inputBefore = ctx.frameHasInput();
    before = flyout_->bounds();
  };
  std::shared_ptr<platform::Flyout> flyout = TRY(platform_.createFlyout(*tray_, std::move(options)));
  flyout->setTitle("Vexo");
  panel_->glass = flyout->backdrop() != platform::Backdrop::kOpaque;
  // Transparency effects or high contrast switched meanwhile: the look follows.
  flyout->onBackdropChanged([this, made = flyout.get()] {
    if (made != flyout_.get() && made != ahead_.get()) return;
    panel_->glass = made->backdrop() != platform::Backdrop::kOpaque;
    made->invalidate();
  });
  flyout->onClosed([this, made = flyout.get()] {
    // One made ahead and let go before it was shown is nobody's loss.
    if (flyout_.get() != made) {
      if (ahead_.get() == made) ahead_.reset();
      return;
    }
    flyout_.reset();
    store_->save();
    if (down_) return;
    prepareNext();
  });
  return flyout;
}

void Shell::prepareNext() {
  // A flyout made ahead brings its own window and resources; elsewhere the
  // platform makes ahead what it can.
  if (platform_.drawsFlyoutsAhead()) {
    prepareAhead();
  } else {
    platform_.prepareFlyout(flyoutOptions(panel_->height));
  }
}

void Shell::prepareAhead() {
  if (aheadPosted_) return;
  // After the work in hand: what the user does now goes first.
  aheadPosted_ = platform_.post([this] {
    aheadPosted_ = false;
    makeAhead();
  });
}

void Shell::makeAhead() {
  if (ahead_ || flyout_ || !tray_ || down_) return;
  panel_->windowOpened();
  const int workHeight = fitWorkArea();
  // A failure is met again, and told, by the next open.
  base::Result<std::shared_ptr<platform::Flyout>> made = makeFlyout(std::min(workHeight, panel_->height));
  if (!made) return;
  ahead_ = std::move(*made);
  layOutBeforeShowing(*ahead_);
  if (ahead_) ahead_->prerender();
}

void Shell::dropAhead() {
  // Closing it runs its closed handler, which finds it no longer ahead.
  if (std::shared_ptr<platform::Flyout> ahead = std::move(ahead_)) ahead->close();
}

platform::FlyoutOptions Shell::flyoutOptions(int height) const {
  platform::FlyoutOptions options;
  options.width = kFlyoutWidth;
  options.height = height;
  options.focusable = true;
  options.shadow = true;
  options.translucent = true;
  options.cornerRadius = ui::kCardRadius;
  return options;
}

void Shell::layOutBeforeShowing(platform::Flyout& flyout) {
  // A build reads the layout of the one before it: built until the height
  // it measures holds, a few builds at most.
  int last = -1;
  for (int i = 0; i < kLayOutBuilds; ++i) {
    flyout.layOut();
    if (panel_->measured && !panel_->outdated && panel_->height == last) break;
    last = panel_->measured ? panel_->height : -1;
  }
  // A platform that lays nothing out reports the height after its frames.
  if (!panel_->measured) return;
  // Its report, posted by the build, has nothing left to change.
  panel_->reportedHeight = panel_->height;
  const int height = std::min(workHeight_, panel_->height);
  if (flyout.bounds().height != height) flyout.setSize(kFlyoutWidth, height);
}

void Shell::close() {
  if (!flyout_) return;
  // Held here: the closed handler lets go of the shell's reference.
  std::shared_ptr<platform::Flyout> flyout = flyout_;
  flyout->close();
}

void Shell::toggle() {
  if (down_) return;
  if (flyout_) {
    close();
  } else {
    open();
  }
}

int Shell::fitWorkArea() {
  platform::Bounds icon = tray_->bounds();
  platform::Display display = platform_.displayNearest(icon.x + icon.width / 2, icon.y + icon.height / 2);
  // A work area read as empty (a display on its way in or out) is taken as
  // the display itself, or a common screen's height, never as no room.
  const int workHeight = display.workArea.height > 0 ? display.workArea.height
                         : display.bounds.height > 0 ? display.bounds.height
                                                     : kFallbackWorkHeight;
  workHeight_ = workHeight;
  panel_->maxContent = float(std::max(workHeight - 230, 200));
  return workHeight;
}

LayoutFrame Shell::settledIn(const platform::Bounds& window) const {
  // A height the panel has not measured yet is a guess, and one the build
  // after it changed was not final; a taller panel than the work area gets
  // the work area's height.
  const int wanted = std::min(panel_->height, workHeight_);
  return {.window = window, .settled = panel_->measured && !panel_->outdated && window.height == wanted};
}

void Shell::followCountdown() {
  if (!timers_) return;
  if (countdownTick_) timers_->cancel(std::exchange(countdownTick_, 0));
  std::optional<base::Clock::duration> in = down_ ? std::nullopt : store_->keepTickIn();
  if (!in) return;
  countdownTick_ = timers_->after(*in, [this] {
    countdownTick_ = 0;
    if (down_) return;
    if (store_->tickKeepPrompt()) store_->redraw();
    followCountdown();
  });
}

void Shell::followRetries() {
  if (!timers_) return;
  if (retryTick_) timers_->cancel(std::exchange(retryTick_, 0));
  std::optional<base::Clock::duration> in = down_ ? std::nullopt : store_->retryTickIn();
  if (!in) return;
  retryTick_ = timers_->after(*in, [this] {
    retryTick_ = 0;
    if (down_) return;
    store_->retryProbes();
    followRetries();
  });
}

void Shell::followWheel() {
  const bool wanted = tray_ && !down_ && store_->prefs.trayWheel;
  if (wanted == watchingWheel_ || !tray_) return;
  watchingWheel_ = wanted;
  if (!wanted) {
    tray_->onWheel(nullptr);
    return;
  }
  tray_->onWheel([this](int notches) {
    // A notch already on its way when the setting went off is dropped.
    if (!down_ && store_->prefs.trayWheel) stepBrightness(notches * store_->prefs.wheelStep, ShortcutTarget::kSelected);
  });
}

void Shell::stepBrightness(double delta, std::optional<ShortcutTarget> target) {
  std::optional<double> now = target ? store_->adjustBrightness(delta, *target) : store_->adjustBrightness(delta);
  if (!now || !tray_) return;
  tray_->setTooltip(base::sprintf("亮度 %.0f%%", *now));
  tooltipChanged_ = true;
}

void Shell::resize(int height) {
  if (!flyout_) return;
  flyout_->setSize(kFlyoutWidth, height);
  pointArrow();
}

void Shell::pointArrow() {
  if (!flyout_ || !tray_) return;
  platform::Bounds icon = tray_->bounds();
  platform::Bounds window = flyout_->bounds();
  if (icon.width != 0) {
    // The platform places it against the icon; it only needs redrawing at
    // its new size.
    flyout_->invalidate();
    return;
  }
  platform::Bounds work = platform_.primaryDisplay().workArea;
  flyout_->setPosition(work.x + work.width - window.width - 12, work.y + work.height - window.height - 12);
}

void Shell::registerShortcuts() {
  Store* s = store_.get();
  const std::pair<const std::string*, std::function<void()>> pairs[] = {
      {&s->prefs.hotkeyUp, [this, s] { stepBrightness(s->prefs.wheelStep); }},
      {&s->prefs.hotkeyDown, [this, s] { stepBrightness(-s->prefs.wheelStep); }},
      {&s->prefs.hotkeyToggle, [this] { toggle(); }},
  };
  for (const auto& [setting, bound] : pairs) {
    // Copied: the setting may change before the next start, the shortcut not.
    const std::string accelerator = *setting;
    const std::function<void()>& action = bound;
    if (base::trimSpace(accelerator).empty()) continue;
    // A press already on its way when shut-down ran is dropped.
    auto live = [this, action] {
      if (!down_) action();
    };
    if (base::Error err = platform_.registerShortcut(accelerator, live); err.failed())
      s->notice.set(NoticeKind::kShortcut, noticeForShortcut(accelerator, err));
  }
}

base::Error Shell::openDisplaySettings() {
  if (platform_.openURI("ms-settings:display").ok()) return {};
  // Windows without the Settings app's page still has the classic one.
  return platform_.startProgram("control.exe", "desk.cpl");
}

void Shell::shutDown() {
  // The end of the session may come inside a nested loop (the tray menu's)
  // and the process may end as soon as it returns: everything that must not
  // outlive the program happens now, and what comes after is ignored.
  if (down_) return;
  down_ = true;
  // Their starts hear it now, not at their time-out; nothing more is sent
  // for them.
  for (CommandInHand& c : commands_) {
    if (c.over) continue;
    c.over = true;
    if (*c.reply)
      std::exchange(*c.reply, nullptr)(encodeAnswer({kStatusRefused, "", std::string(kQuittingAnswer) + "\n"}));
  }
  if (!advancingCommands_) commands_.clear();
  dropAhead();
  platform_.unregisterAllShortcuts();
  // No hook may stay in the system's input path, even while the icon waits
  // for its menu to return.
  followWheel();
  // A mode not kept goes back before anything else, as the ramps do below:
  // neither may outlive the program.
  store_->revertMode();
  store_->shutdown();
  store_->save();
  display::restoreGamma();
  // The menu's loop still runs on the icon; it goes when the menu returns.
  if (!inTrayMenu_) tray_.reset();
}

}  // namespace app
