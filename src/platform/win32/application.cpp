#include "platform/win32/application.h"

#include "platform/win32/d2d_resources.h"

#include <objbase.h>
#include <shellapi.h>
#include <wtsapi32.h>

#include <utility>

#include "base/strings.h"
#include "base/text.h"
#include "base/win32/system_error.h"
#include "base/win32/wide.h"
#include "platform/win32/displays.h"
#include "platform/win32/flyout_window.h"
#include "platform/win32/instance.h"
#include "platform/win32/tray_icon.h"
#include "platform/win32/window_class.h"

namespace platform::win32 {

namespace {

constexpr UINT kMsgReady = WM_APP + 1;
constexpr UINT kMsgTasks = WM_APP + 2;
constexpr UINT kMsgQuit = WM_APP + 3;
constexpr UINT_PTR kWakeTimer = 1;

const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

using base::narrow;
using base::wide;

std::string narrow(const wchar_t* text, size_t n) { return base::narrow(std::wstring_view(text, n)); }

std::wstring modulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string currentDirectory() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return {};
  std::wstring dir(n, L'\0');
  n = GetCurrentDirectoryW(n, dir.data());
  dir.resize(n);
  return narrow(dir);
}

base::Error systemError(std::string_view what, LSTATUS status) {
  return base::Error::make(std::string(what) + ": " + base::systemErrorText(static_cast<uint32_t>(status)));
}

}  // namespace

std::vector<std::string> commandLine() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; argv && i < argc; ++i) {
    std::string a = narrow(argv[i], wcslen(argv[i]));
    if (a == kLoginMarker) continue;
    args.push_back(std::move(a));
  }
  if (argv) LocalFree(argv);
  return args;
}

Application::Application(platform::Package package)
    : package_(std::move(package)), name_(package_.name), mainThread_(GetCurrentThreadId()) {}

Application::~Application() {
  abandonTasks();
  // Its connections wait on the main thread's work, which is refused now;
  // the channel goes before the lock, so a next instance finds neither.
  instance_.reset();
  unregisterAllShortcuts();
  if (sessionWindow_) {
    WTSUnRegisterSessionNotification(sessionWindow_);
    DestroyWindow(sessionWindow_);
  }
  if (window_) DestroyWindow(window_);
  if (instanceMutex_) CloseHandle(instanceMutex_);
}

std::string Application::instancePrefix() const { return package_.identifier + "." + package_.name; }

std::wstring Application::instanceClassName() const {
  return wide(package_.identifier + "." + package_.name + ".instance");
}

base::Error Application::ensureWindow() {
  if (window_) return {};
  HINSTANCE instance = GetModuleHandleW(nullptr);
  std::wstring cls = instanceClassName();
  TRY_ERR(registerWindowClass(cls.c_str(), &Application::windowProc, "register window class"));
  window_ = CreateWindowExW(0, cls.c_str(), wide(name_).c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
  if (!window_) return base::Error::make("platform: create window: " + base::systemErrorText(GetLastError()));
  return ensureSessionWindow();
}

base::Error Application::ensureSessionWindow() {
  if (sessionWindow_) return {};
  HINSTANCE instance = GetModuleHandleW(nullptr);
  std::wstring cls = wide(package_.identifier + "." + package_.name + ".session");
  TRY_ERR(registerWindowClass(cls.c_str(), &Application::windowProc, "register window class"));
  // Never shown. Top-level, because WM_DISPLAYCHANGE, WM_POWERBROADCAST and
  // the end-of-session messages go only to top-level windows.
  sessionWindow_ = CreateWindowExW(WS_EX_TOOLWINDOW, cls.c_str(), wide(name_).c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                                   nullptr, instance, this);
  if (!sessionWindow_) return base::Error::make("platform: create window: " + base::systemErrorText(GetLastError()));
  // Unlocks and console connects, for what the secure desktop or another
  // session may have changed meanwhile; without them those go unnoticed.
  (void)WTSRegisterSessionNotification(sessionWindow_, NOTIFY_FOR_THIS_SESSION);
  return {};
}

base::Result<InstanceLock> Application::requestSingleInstanceLock(const std::vector<std::string>& args) {
  if (ownsInstance_) return InstanceLock::kAcquired;
  InstanceNames names = TRY(instanceNames(instancePrefix()));
  HeldLock lock = TRY(takeInstanceLock(names));
  if (!lock.ours) {
    CloseHandle(lock.mutex);
    TRY_ERR(handOverTo(names, {currentDirectory(), args}));
    return InstanceLock::kHandedOver;
  }
  instanceMutex_ = lock.mutex;
  ownsInstance_ = true;
  // The window first: the channel's requests reach the main thread through it.
  TRY_ERR(ensureWindow());
  InstanceServer::Handlers handlers{
      .handOver =
          [this](HandOver handOver) {
            // Without a handler the arguments would be lost: the second
            // start must not take that for a hand-over.
            if (quittingRan_ || !secondInstance_) return false;
            // Run after the answer, so the second start never waits on it.
            return post([this, handOver = std::move(handOver)]() mutable {
              if (!quittingRan_ && secondInstance_) secondInstance_(std::move(handOver.args), std::move(handOver.cwd));
            });
          },
      .command =
          [this](CommandId id, std::vector<std::string> handed, Reply reply) {
            if (quittingRan_ || !command_) return false;
            command_(id, std::move(handed), std::move(reply));
            return true;
          },
      .abandoned =
          [this](CommandId id) {
            if (!quittingRan_ && commandAbandoned_) commandAbandoned_(id);
          },
  };
  instance_ = TRY(InstanceServer::start(names, *this, std::move(handlers)));
  return InstanceLock::kAcquired;
}

base::Result<std::optional<std::string>> Application::sendCommand(const std::vector<std::string>& args) {
  InstanceNames names = TRY(instanceNames(instancePrefix()));
  if (!TRY(instanceRunning(names))) return std::optional<std::string>();
  return std::optional<std::string>(TRY(sendCommandTo(names, {currentDirectory(), args})));
}

void Application::onSecondInstance(std::function<void(std::vector<std::string>, std::string)> handler) {
  secondInstance_ = std::move(handler);
}

void Application::whenReady(std::function<void()> fn) { ready_.push_back(std::move(fn)); }

void Application::wakeIn(std::optional<std::chrono::steady_clock::duration> in) {
  if (!in) {
    if (window_) KillTimer(window_, kWakeTimer);
    return;
  }
  // Before the loop has made it (a failure shows when the loop starts).
  if (ensureWindow().failed()) return;
  // Whole milliseconds rounded up, so that it never comes early but for a
  // wait beyond the longest the system takes.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*in).count();
  const UINT elapse = ms <= USER_TIMER_MINIMUM   ? USER_TIMER_MINIMUM
                      : ms >= USER_TIMER_MAXIMUM ? USER_TIMER_MAXIMUM
                                                 : static_cast<UINT>(ms);
  // The same id again replaces the time.
  SetTimer(window_, kWakeTimer, elapse, nullptr);
}

base::Error Application::run() {
  if (base::Error err = ensureWindow(); err.failed()) return err;
  PostMessageW(window_, kMsgReady, 0, 0);
  MSG msg;
  base::Error result;
  for (;;) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) break;
    if (got == -1) {
      result = base::Error::make("platform: event loop: " + base::systemErrorText(GetLastError()));
      break;
    }
    if (msg.hwnd == nullptr && msg.message == kMsgQuit) {
      PostQuitMessage(0);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  finishQuitting();
  abandonTasks();
  return result;
}

void Application::finishQuitting() {
  if (quittingRan_) return;
  quittingRan_ = true;
  if (quitting_) quitting_();
  unregisterAllShortcuts();
  // The process may end as soon as this returns (the end of the session):
  // what later starts wait for is answered now, work they would hand over
  // is refused, and those answers are written out first.
  abandonTasks();
  if (instance_) instance_->quit();
}

void Application::quit() {
  if (!onMainThread()) return postQuit();
  {
    std::lock_guard<std::mutex> lock(mu_);
    accepting_ = false;
  }
  PostQuitMessage(0);
}

void Application::postQuit() {
  if (window_) {
    PostMessageW(window_, kMsgQuit, 0, 0);
  } else {
    PostThreadMessageW(mainThread_, kMsgQuit, 0, 0);
  }
}

bool Application::runOnMain(std::function<void()> fn) {
  if (onMainThread()) {
    fn();
    return true;
  }
  base::ResultSlot<bool> done;
  if (!enqueue(Task{std::move(fn), done})) return false;
  return done.receive();
}

bool Application::post(std::function<void()> fn) { return enqueue(Task{std::move(fn), std::nullopt}); }

bool Application::enqueue(Task task) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!accepting_ || !window_) return false;
  tasks_.push_back(std::move(task));
  // A full message queue refuses the wake-up: the task would wait unseen.
  if (!PostMessageW(window_, kMsgTasks, 0, 0)) {
    tasks_.pop_back();
    return false;
  }
  return true;
}

void Application::runTasks() {
  for (;;) {
    Task task;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task.fn();
    if (task.done) task.done->send(true);
  }
}

void Application::abandonTasks() {
  std::deque<Task> left;
  {
    std::lock_guard<std::mutex> lock(mu_);
    accepting_ = false;
    left.swap(tasks_);
  }
  for (Task& t : left)
    if (t.done) t.done->send(false);
}

LRESULT CALLBACK Application::windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Application*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  // Once shut down (the end of the session may come before the loop ends),
  // what still arrives from the system or other programs is not acted on.
  if (self->quittingRan_ &&
      (msg == WM_DISPLAYCHANGE || msg == WM_POWERBROADCAST || msg == WM_HOTKEY || msg == WM_WTSSESSION_CHANGE))
    return msg == WM_POWERBROADCAST ? TRUE : 0;
  switch (msg) {
    case kMsgReady: {
      auto ready = std::move(self->ready_);
      self->ready_.clear();
      for (auto& fn : ready) fn();
      return 0;
    }
    case kMsgTasks: self->runTasks(); return 0;
    case WM_TIMER: {
      if (wp != kWakeTimer) break;
      // Once per arming; the handler may arm it again.
      KillTimer(hwnd, kWakeTimer);
      std::function<void()> wake = self->wake_;
      if (wake) wake();
      return 0;
    }
    case kMsgQuit: self->quit(); return 0;
    case WM_DISPLAYCHANGE:
      if (self->displaysChanged_) self->displaysChanged_();
      return 0;
    case WM_WTSSESSION_CHANGE:
      if ((wp == WTS_SESSION_UNLOCK || wp == WTS_CONSOLE_CONNECT) && self->sessionBack_) self->sessionBack_();
      return 0;
    case WM_TIMECHANGE:
      if (self->clockChanged_) self->clockChanged_();
      return 0;
    case WM_POWERBROADCAST: {
      PowerEvent event = wp == PBT_APMSUSPEND           ? PowerEvent::kSuspend
                         : wp == PBT_APMRESUMEAUTOMATIC ? PowerEvent::kResumeAutomatic
                         : wp == PBT_APMRESUMESUSPEND   ? PowerEvent::kResumeSuspend
                                                        : PowerEvent::kOther;
      if (self->resume_.resumes(event) && self->powerResume_) self->powerResume_();
      return TRUE;
    }
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
      // The process may be ended as soon as this returns, without a quit
      // message: Shut-down runs now. A menu open at the time ends once
      // this returns; what its loop still uses stays until then.
      if (wp) {
        EndMenu();
        self->finishQuitting();
        self->quit();
      }
      return 0;
    case WM_HOTKEY: {
      auto found = self->shortcuts_.find(static_cast<int>(wp));
      if (found == self->shortcuts_.end()) return 0;
      // The callback may unregister the shortcuts.
      std::function<void()> callback = found->second.callback;
      if (callback) callback();
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

base::Error Application::setOpenAtLogin(bool on) {
  std::wstring value = wide(package_.identifier);
  if (!on) {
    LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, value.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return systemError("remove login item", status);
    return {};
  }
  std::wstring path = modulePath();
  if (path.empty()) return base::Error::make("add login item: " + base::systemErrorText(GetLastError()));
  std::wstring command = L"\"" + path + L"\" " + wide(kLoginMarker);
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return systemError("add login item", status);
  status = RegSetValueExW(key, value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                          static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return systemError("add login item", status);
  return {};
}

bool Application::openAtLogin() {
  std::wstring value = wide(package_.identifier);
  DWORD size = 0;
  LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kRunKey, value.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size);
  return status == ERROR_SUCCESS && size > sizeof(wchar_t);
}

namespace {

// What the shell opens for a user: a URI, a document or a program. No error
// dialog of the shell's own: the caller tells the user.
base::Error shellOpen(std::string_view file, std::string_view parameters) {
  // Handlers may be COM objects; an apartment this thread already has stays.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::wstring wideFile = wide(file), wideParameters = wide(parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = wideFile.c_str();
  info.lpParameters = wideParameters.empty() ? nullptr : wideParameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  BOOL opened = ShellExecuteExW(&info);
  DWORD code = opened ? ERROR_SUCCESS : GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (!opened) return base::Error::make("platform: " + base::systemErrorText(code));
  return {};
}

}  // namespace

base::Error Application::openURI(std::string_view uri) { return shellOpen(uri, {}); }

base::Error Application::startProgram(std::string_view program, std::string_view arguments) {
  return shellOpen(program, arguments);
}

// ---- the tray shell's pieces ------------------------------------------------

base::Result<std::unique_ptr<TrayIcon>> Application::createTrayIcon(std::string_view png, std::string tooltip) {
  std::unique_ptr<NotifyIcon> icon = TRY(NotifyIcon::create(png, std::move(tooltip)));
  return std::unique_ptr<TrayIcon>(std::move(icon));
}

base::Result<std::shared_ptr<Flyout>> Application::createFlyout(TrayIcon& anchor, FlyoutOptions options) {
  auto* icon = dynamic_cast<NotifyIcon*>(&anchor);
  if (!icon) return base::Error::make("platform: a flyout needs a tray icon of this application");
  std::shared_ptr<TrayAnchor> kept = icon->anchor();
  FlyoutHost host{
      .anchorBounds = [kept] { return kept->bounds(); },
      .displayNearest = [](int x, int y) { return win32::displayNearest(x, y); },
      .closedByDeactivation = [kept] { kept->swallowNextClick(); },
      .deactivationCloseEnded = [kept] { kept->closeEnded(); },
  };
  return flyouts_.create(std::move(host), std::move(options));
}

void Application::settleGraphics() { settleWineDirect3D(); }

Display Application::primaryDisplay() { return win32::primaryDisplay(); }
Display Application::displayNearest(int x, int y) { return win32::displayNearest(x, y); }
std::string Application::displayUnderPointer() { return win32::displayUnderPointer(); }
void Application::onDisplaysChanged(std::function<void()> handler) { displaysChanged_ = std::move(handler); }
void Application::onPowerResume(std::function<void()> handler) { powerResume_ = std::move(handler); }
void Application::onQuitting(std::function<void()> handler) { quitting_ = std::move(handler); }

base::Error Application::registerShortcut(std::string_view accelerator, std::function<void()> callback) {
  Accelerator combination = TRY(parseGlobalShortcut(accelerator));
  for (const auto& [id, shortcut] : shortcuts_)
    if (shortcut.accelerator == combination)
      // The caller shows the text it passed beside this.
      return base::Error::make("platform: this program has registered the same combination already");
  TRY_ERR(ensureSessionWindow());
  int id = nextShortcutId_++;
  // MOD_NOREPEAT: a held key is one press, not a stream of them.
  if (!RegisterHotKey(sessionWindow_, id, combination.modifiers | MOD_NOREPEAT, combination.key))
    return base::Error::make("platform: " + base::systemErrorText(GetLastError()));
  shortcuts_.emplace(id, Shortcut{combination, std::move(callback)});
  return {};
}

void Application::unregisterAllShortcuts() {
  // Fails only for an id the system no longer holds.
  for (const auto& [id, shortcut] : shortcuts_) (void)UnregisterHotKey(sessionWindow_, id);
  shortcuts_.clear();
}

}  // namespace platform::win32
