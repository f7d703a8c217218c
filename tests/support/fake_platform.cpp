/*
 * Simulates the tray icon, flyouts and application on the test's own thread. The icon passes
 * pointer moves and wheel turns to a real TrayWheel, whose system side reads and changes the
 * application's pointer, hook count and log. What the hook decides is posted to the application's
 * queue and takes effect only when the test drains it. The application keeps a plain pointer to
 * the icon, which the caller owns, but shares ownership of the flyouts, so closed ones can still
 * be inspected.
 */
#include "support/fake_platform.h"

namespace support {

// Posted work holds its own reference to self_, so clearing the pointer inside turns whatever is
// still queued into a no-op. The wheel is unhooked before the event is recorded, which puts "hook
// removed" ahead of "tray destroyed" in the log.
FakeTrayIcon::~FakeTrayIcon() {
  *self_ = nullptr;
  // As the platform's icon does: its hook goes with it.
  wheel_.unhook();
  // A newer icon may already have been registered, and its pointer must stay.
  if (app_.tray == this) app_.tray = nullptr;
  app_.record(menuOpen ? "tray destroyed inside its menu" : "tray destroyed");
}

base::Error FakeTrayIcon::popUpMenu() {
  if (popUpError.failed()) return popUpError;
  std::vector<std::string> labels;
  for (const platform::MenuEntry& e : menu) labels.push_back(e.separator ? "-" : e.label);
  shownMenus.push_back(labels);
  // Taken out before it runs, so it serves one pop-up only and stays alive in this local even if
  // it destroys the icon.
  if (std::function<void()> during = std::exchange(whileOpen, nullptr)) {
    // Fetched before the callback because app_ belongs to the icon, which may be gone afterwards.
    // The check that follows can then compare pointers without reading a member.
    FakeApplication& app = app_;
    menuOpen = true;
    during();
    // A real menu would go on with an icon that is gone: nothing of it is
    // touched, the log says it.
    if (app.tray != this) return {};
    menuOpen = false;
  }
  // Used up by this pop-up, so the next one is dismissed unless the test chooses again.
  std::optional<std::string> picked = std::exchange(choose, std::nullopt);
  if (!picked) return {};
  // Copied: the handler may change the menu.
  std::vector<platform::MenuEntry> shown = menu;
  // From here on only locals are used, so a handler may destroy the icon. The loop does not stop
  // at the first match: entries that share the picked label all run.
  for (const platform::MenuEntry& e : shown)
    if (!e.separator && e.label == *picked && e.onClick) e.onClick();
  return {};
}

platform::Bounds FakeTrayIcon::bounds() { return app_.trayBounds; }

void FakeTrayIcon::onWheel(std::function<void(int)> handler) {
  wheeled_ = std::move(handler);
  // Clearing the handler also takes out a hook that is in place, since the wheel is then no longer
  // wanted.
  wheel_.setWanted(static_cast<bool>(wheeled_));
}

// The closure captures the shared slot and not this. It looks in the slot when it runs, so the
// icon may be destroyed between posting and running.
void FakeTrayIcon::postToIcon(std::function<void(FakeTrayIcon&)> fn) {
  (void)app_.post([self = self_, fn = std::move(fn)] {
    if (*self) fn(**self);
  });
}

// The hook sees the move first, then the icon's callback if the point is inside. A departure is
// only posted, so the hook stays until the queue runs and pointerLeft looks at the pointer again.
// With all-zero trayBounds no point is inside and no arrival is ever reported.
void FakeTrayIcon::movePointer(platform::Point to) {
  app_.pointer = to;
  if (wheel_.seen(to, 0).maybeLeft) postToIcon([](FakeTrayIcon& icon) { icon.wheel_.pointerLeft(); });
  const platform::Bounds& b = app_.trayBounds;
  if (to.x >= b.x && to.x < b.x + b.width && to.y >= b.y && to.y < b.y + b.height) wheel_.pointerArrived(to);
}

// The answer comes at once, but the handler runs later from the queue. With a delta of 40, three
// calls over the icon each return true, and only the third one's posted work calls the handler,
// with 1.
bool FakeTrayIcon::turnWheel(int delta) {
  platform::TrayWheel::Seen seen = wheel_.seen(app_.pointer, delta);
  if (seen.maybeLeft) postToIcon([](FakeTrayIcon& icon) { icon.wheel_.pointerLeft(); });
  if (!seen.swallow) return false;
  postToIcon([delta](FakeTrayIcon& icon) {
    const int notches = icon.wheel_.turned(delta);
    // Copied: the handler may release the icon.
    std::function<void(int)> handler = icon.wheeled_;
    if (notches != 0 && handler) handler(notches);
  });
  return true;
}

bool FakeTrayIcon::fireCheck() {
  if (!checkArmed) return false;
  wheel_.check();
  return true;
}

// A refusal is neither counted nor logged, so the log lists only hooks that were really in place.
bool FakeTrayIcon::System::installHook() {
  if (icon_.app_.hookRefused) return false;
  ++icon_.app_.hooks;
  icon_.app_.record("hook installed");
  return true;
}

void FakeTrayIcon::System::removeHook() {
  --icon_.app_.hooks;
  icon_.app_.record("hook removed");
}

platform::Bounds FakeTrayIcon::System::iconRect(platform::Point at) {
  (void)at;
  return icon_.app_.trayBounds;
}

platform::Point FakeTrayIcon::System::cursor() { return icon_.app_.pointer; }

// The size is stored before the handler runs, so the handler reads the new one. Setting the same
// size again does not notify.
void FakeFlyout::setSize(int w, int h) {
  if (closed) return;
  bool changed = w != width || h != height;
  width = w;
  height = h;
  if (changed && resized_) resized_();
}

void FakeFlyout::close() {
  if (closed) return;
  // Set before the handler is called, so a handler that closes the flyout again returns at once
  // and the notification comes only once.
  closed = true;
  isVisible = false;
  if (closedHandler_) closedHandler_();
}

void FakeFlyout::layOut() {
  if (closed || !measure || !options.content) return;
  // Made on the first call and kept, so later builds go through the same context instead of
  // starting from a new one.
  if (!layOutCtx_) layOutCtx_ = std::make_unique<toolkit::Context>(measure);
  layOutCtx_->beginFrame({float(width), float(height), 0});
  options.content(*layOutCtx_);
  (void)layOutCtx_->endFrame();
  ++layOuts;
}

FakeFlyout* FakeApplication::flyout() {
  // Newest first, so with several open the one made last is returned.
  for (auto it = flyouts.rbegin(); it != flyouts.rend(); ++it)
    if (!(*it)->closed) return it->get();
  return nullptr;
}

bool FakeApplication::press(std::string_view accelerator) {
  // Parsed and compared by value, so a test may spell the combination differently from the code
  // that registered it.
  base::Result<platform::Accelerator> parsed = platform::parseAccelerator(accelerator);
  if (!parsed) return false;
  for (const Shortcut& s : shortcuts) {
    if (s.accelerator == *parsed) {
      // Copied: the callback may unregister everything.
      std::function<void()> callback = s.callback;
      callback();
      return true;
    }
  }
  return false;
}

// The handler runs while quitting is still false, so it can still post and run work. After it the
// flag makes post and runOnMain refuse on the main thread, and closing tasks ends the hand-over
// from other threads.
void FakeApplication::quit() {
  if (quitting) return;
  if (quitting_) {
    ++quittingHandlersRun;
    quitting_();
  }
  quitting = true;
  tasks.close();
}

base::Result<std::unique_ptr<platform::TrayIcon>> FakeApplication::createTrayIcon(std::string_view png,
                                                                                  std::string tooltip) {
  if (trayError.failed()) return trayError;
  auto icon = std::make_unique<FakeTrayIcon>(*this, std::string(png), std::move(tooltip));
  tray = icon.get();
  record("tray created");
  return std::unique_ptr<platform::TrayIcon>(std::move(icon));
}

base::Result<std::shared_ptr<platform::Flyout>> FakeApplication::createFlyout(platform::TrayIcon& anchor,
                                                                              platform::FlyoutOptions options) {
  (void)anchor;
  if (flyoutError.failed()) return flyoutError;
  auto made = std::make_shared<FakeFlyout>(std::move(options));
  if (made->options.translucent) made->got = grantedBackdrop;
  made->measure = flyoutMeasure;
  flyouts.push_back(made);
  record("flyout created");
  return std::shared_ptr<platform::Flyout>(made);
}

platform::Display FakeApplication::displayNearest(int x, int y) {
  lastNearestQuery = {x, y};
  auto holds = [x, y](const platform::Display& d) {
    const platform::Bounds& b = d.bounds;
    return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
  };
  // The primary is not tested itself: it is the answer whenever none of the others holds the
  // point, even if the point lies on no display.
  for (const platform::Display& d : others)
    if (holds(d)) return d;
  return primary;
}

base::Error FakeApplication::registerShortcut(std::string_view accelerator, std::function<void()> callback) {
  // Counted before any check, so refused attempts are included.
  ++registerAttempts;
  base::Result<platform::Accelerator> parsed = platform::parseGlobalShortcut(accelerator);
  if (!parsed) return parsed.error();
  // Duplicates are found by parsed value, so another spelling of a registered combination is
  // refused too. The systemRefuses lookup below goes by text and matches only the exact spelling
  // the test entered.
  for (const Shortcut& s : shortcuts)
    if (s.accelerator == *parsed)
      return base::Error::make("platform: shortcut \"" + std::string(accelerator) +
                               "\" is already registered by this program");
  if (auto it = systemRefuses.find(std::string(accelerator)); it != systemRefuses.end())
    return base::Error::make(it->second);
  shortcuts.push_back({std::string(accelerator), *parsed, std::move(callback)});
  return {};
}

// Runs the other application's loop on this thread until it answers. An empty optional means that
// no instance runs, which is not an error; a missing handler or a missing answer is. The arguments
// are recorded first, so refused commands show up in sentCommands as well.
base::Result<std::optional<std::string>> FakeApplication::sendCommand(const std::vector<std::string>& args) {
  sentCommands.push_back(args);
  if (commandError.failed()) return commandError;
  if (!running) return std::optional<std::string>();
  if (!running->commandHandler)
    return base::Error::make("platform: hand-over to the running instance: it did not accept the command");
  // Shared: a late answer must not reach a caller that has gone.
  auto answer = std::make_shared<std::optional<std::string>>();
  // Identifiers start at 1 and grow by one for each command. Only the first reply is kept.
  running->commandHandler(++running->lastCommandId, args, [answer](std::string a) {
    if (!*answer) *answer = std::move(a);
  });
  if (!running->runUntil([answer] { return answer->has_value(); }))
    return base::Error::make("platform: hand-over to the running instance: it did not answer");
  return *answer;
}

// The condition is tested before each piece of work, so nothing runs if it holds already. The
// application's own queue goes before what other threads handed over, and a quit ends the wait
// with false.
bool FakeApplication::runUntil(const std::function<bool()>& done) {
  while (!done()) {
    if (quitting) return false;
    if (!queue.empty()) {
      auto fn = std::move(queue.front());
      queue.pop_front();
      fn();
      continue;
    }
    // Nothing more could be run, so the condition gets one last look instead of being taken as
    // failed.
    if (!tasks.runOne()) return done();
  }
  return true;
}

}  // namespace support
