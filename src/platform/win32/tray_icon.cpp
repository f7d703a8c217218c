#include "platform/win32/tray_icon.h"

#include <shellapi.h>
#include <windowsx.h>

#include <utility>

#include "base/win32/system_error.h"
#include "base/win32/wide.h"
#include "platform/win32/displays.h"
#include "base/trace.h"
#include "platform/win32/window_class.h"

namespace platform::win32 {

namespace {

constexpr UINT kMsgNotify = WM_APP + 1;
// Posted by the wheel's hook: a turn over the icon (its delta in wParam),
// and a mouse event away from it.
constexpr UINT kMsgWheel = WM_APP + 2;
constexpr UINT kMsgLeft = WM_APP + 3;
constexpr UINT_PTR kCheckTimer = 1;
// The rectangle taken from a window under the pointer is the icon's only
// when the window is about an icon's size: never a whole window's.
constexpr int kMaxIconWindowIcons = 3;
// The icon format version CreateIconFromResourceEx wants; PNG data is taken as is.
constexpr DWORD kIconVersion = 0x00030000;

// The icon whose hook is in; one at a time, on the main thread.
NotifyIcon* hookOwner = nullptr;

// Some refusals leave no code behind: "the operation completed" would mislead.
std::string lastErrorText(std::string_view what, std::string_view withoutCode = "refused") {
  DWORD code = GetLastError();
  return "platform: " + std::string(what) + ": " +
         (code != ERROR_SUCCESS ? base::systemErrorText(code) : std::string(withoutCode));
}

}  // namespace

Bounds TrayAnchor::bounds() const {
  if (!window_) return {};
  NOTIFYICONIDENTIFIER id{};
  id.cbSize = sizeof id;
  id.hWnd = window_;
  id.uID = kTrayIconId;
  RECT rect{};
  // Wine answers E_NOTIMPL: the caller then places the flyout itself.
  if (FAILED(Shell_NotifyIconGetRect(&id, &rect))) return {};
  return toDips(rect);
}

void TrayAnchor::swallowNextClick() { gate_.arm(GetTickCount64()); }

void TrayAnchor::closeEnded() { gate_.extend(GetTickCount64()); }

bool TrayAnchor::takeSwallowedClick() { return gate_.swallow(GetTickCount64()); }

base::Result<std::unique_ptr<NotifyIcon>> NotifyIcon::create(std::string_view png, std::string tooltip) {
  std::unique_ptr<NotifyIcon> self(new NotifyIcon());
  HINSTANCE instance = GetModuleHandleW(nullptr);
  TRY_ERR(registerWindowClass(kTrayWindowClass, &NotifyIcon::windowProc, "tray window class"));

  int size = GetSystemMetrics(SM_CXSMICON);
  SetLastError(ERROR_SUCCESS);
  self->icon_ =
      CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(png.data())), static_cast<DWORD>(png.size()),
                               TRUE, kIconVersion, size, size, LR_DEFAULTCOLOR);
  if (!self->icon_) return base::Error::make(lastErrorText("tray icon image", "not an image Windows can read"));

  // Hidden but top-level: message-only windows hear no broadcasts.
  self->window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kTrayWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  instance, self.get());
  if (!self->window_) return base::Error::make(lastErrorText("tray window"));
  self->taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  // An elevated instance would otherwise miss Explorer's restart (UIPI);
  // unelevated there is nothing to let through.
  if (self->taskbarCreated_)
    (void)ChangeWindowMessageFilterEx(self->window_, self->taskbarCreated_, MSGFLT_ALLOW, nullptr);
  self->tooltip_ = base::wide(tooltip);
  if (!self->add()) return base::Error::make("platform: the notification area refused the tray icon");
  self->anchor_->window_ = self->window_;
  return self;
}

bool NotifyIcon::add() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kTrayIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = kMsgNotify;
  data.hIcon = icon_;
  tooltip_.copy(data.szTip, std::size(data.szTip) - 1);
  if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
  base::traceMark("tray-added");
  data.uVersion = NOTIFYICON_VERSION_4;
  // Refused only by shells older than Vista; the icon then still works with
  // the old messages, minus NIN_SELECT, so clicks are lost: report it.
  return Shell_NotifyIconW(NIM_SETVERSION, &data);
}

NotifyIcon::~NotifyIcon() {
  // No hook may outlive its icon.
  wheel_.unhook();
  anchor_->window_ = nullptr;
  if (window_) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kTrayIconId;
    // Fails only when the icon is already gone (Explorer not running).
    (void)Shell_NotifyIconW(NIM_DELETE, &data);
    DestroyWindow(window_);
  }
  if (icon_) DestroyIcon(icon_);
}

void NotifyIcon::setTooltip(std::string tooltip) {
  tooltip_ = base::wide(tooltip);
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kTrayIconId;
  data.uFlags = NIF_TIP | NIF_SHOWTIP;
  tooltip_.copy(data.szTip, std::size(data.szTip) - 1);
  // Refused only without a notification area; the text is re-added with
  // the icon when one comes.
  (void)Shell_NotifyIconW(NIM_MODIFY, &data);
}

void NotifyIcon::onWheel(std::function<void(int notches)> handler) {
  wheeled_ = std::move(handler);
  wheel_.setWanted(static_cast<bool>(wheeled_));
}

// ---- the wheel's hook ----------------------------------------------------------

bool NotifyIcon::WheelSystem::installHook() {
  if (hookOwner) return false;
  icon_.hook_ = SetWindowsHookExW(WH_MOUSE_LL, &NotifyIcon::mouseHook, GetModuleHandleW(nullptr), 0);
  if (!icon_.hook_) return false;
  hookOwner = &icon_;
  icon_.leftPosted_ = false;
  return true;
}

void NotifyIcon::WheelSystem::removeHook() {
  if (icon_.hook_) UnhookWindowsHookEx(icon_.hook_);
  icon_.hook_ = nullptr;
  if (hookOwner == &icon_) hookOwner = nullptr;
}

void NotifyIcon::WheelSystem::armCheck() {
  SetTimer(icon_.window_, kCheckTimer, static_cast<UINT>(TrayWheel::kCheckEvery.count()), nullptr);
}

void NotifyIcon::WheelSystem::disarmCheck() { KillTimer(icon_.window_, kCheckTimer); }

Bounds NotifyIcon::WheelSystem::iconRect(Point at) {
  NOTIFYICONIDENTIFIER id{};
  id.cbSize = sizeof id;
  id.hWnd = icon_.window_;
  id.uID = kTrayIconId;
  RECT rect{};
  if (FAILED(Shell_NotifyIconGetRect(&id, &rect))) {
    // Wine's notification area draws each icon in a small window of its
    // own, which is what lies under the pointer that just arrived.
    HWND under = WindowFromPoint(POINT{at.x, at.y});
    DWORD process = 0;
    if (!under || !GetWindowThreadProcessId(under, &process) || process == GetCurrentProcessId()) return {};
    if (!GetWindowRect(under, &rect)) return {};
    const int most = kMaxIconWindowIcons * GetSystemMetrics(SM_CXSMICON);
    if (rect.right - rect.left > most || rect.bottom - rect.top > most) return {};
  }
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

Point NotifyIcon::WheelSystem::cursor() {
  POINT at{};
  // Without a position (a secure desktop) the pointer is taken as gone.
  if (!GetCursorPos(&at)) return {-0x7fff, -0x7fff};
  return {at.x, at.y};
}

LRESULT CALLBACK NotifyIcon::mouseHook(int code, WPARAM wp, LPARAM lp) {
  // Every mouse event of the system waits for this: it only compares and
  // posts, and the window does the rest.
  NotifyIcon* self = hookOwner;
  if (code == HC_ACTION && self && (wp == WM_MOUSEMOVE || wp == WM_MOUSEWHEEL)) {
    const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(lp);
    const int delta = wp == WM_MOUSEWHEEL ? GET_WHEEL_DELTA_WPARAM(event->mouseData) : 0;
    TrayWheel::Seen seen = self->wheel_.seen({event->pt.x, event->pt.y}, delta);
    if (seen.maybeLeft && !self->leftPosted_) self->leftPosted_ = PostMessageW(self->window_, kMsgLeft, 0, 0) != 0;
    if (seen.swallow && PostMessageW(self->window_, kMsgWheel, static_cast<WPARAM>(static_cast<LONG_PTR>(delta)), 0))
      return 1;
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

base::Error NotifyIcon::popUpMenu() {
  if (menu_.empty()) return base::Error::make("platform: the tray icon has no menu attached");
  HMENU menu = CreatePopupMenu();
  if (!menu) return base::Error::make(lastErrorText("tray menu"));
  for (size_t i = 0; i < menu_.size(); ++i) {
    const MenuEntry& entry = menu_[i];
    BOOL added = entry.separator ? AppendMenuW(menu, MF_SEPARATOR, 0, nullptr)
                                 : AppendMenuW(menu, MF_STRING, i + 1, base::wide(entry.label).c_str());
    if (!added) {
      base::Error err = base::Error::make(lastErrorText("tray menu entry"));
      DestroyMenu(menu);
      return err;
    }
  }
  POINT at{};
  GetCursorPos(&at);
  // Without the foreground the menu would not close on a click elsewhere,
  // and without the WM_NULL after it a second pop-up would close at once.
  SetForegroundWindow(window_);
  UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  // What the menu's loop dispatches (the end of the session) may release
  // this icon: the anchor, kept here, tells.
  std::shared_ptr<TrayAnchor> anchor = anchor_;
  HWND owner = window_;
  UINT chosen = static_cast<UINT>(TrackPopupMenuEx(
      menu, align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, owner, nullptr));
  DestroyMenu(menu);
  if (!anchor->window_) return {};
  PostMessageW(window_, WM_NULL, 0, 0);
  if (chosen == 0 || chosen > menu_.size()) return {};  // dismissed
  // The handler may release this icon: nothing of it is touched afterwards.
  std::function<void()> handler = menu_[chosen - 1].onClick;
  if (handler) handler();
  return {};
}

LRESULT CALLBACK NotifyIcon::windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<NotifyIcon*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == kMsgNotify) {
    // Version 4: the event in the low word of lParam. A left click also
    // brings WM_LBUTTONUP before NIN_SELECT; only the latter counts.
    std::function<void()> handler;
    switch (LOWORD(lp)) {
      case WM_MOUSEMOVE:
        // Version 4: where the pointer is, in wParam.
        self->wheel_.pointerArrived({GET_X_LPARAM(wp), GET_Y_LPARAM(wp)});
        return 0;
      case NIN_SELECT:
      case NIN_KEYSELECT:
        if (self->anchor_->takeSwallowedClick()) return 0;
        handler = self->click_;
        break;
      case WM_CONTEXTMENU:
        // The user moved on: a left click after this is theirs.
        (void)self->anchor_->takeSwallowedClick();
        handler = self->rightClick_;
        break;
      default: return 0;
    }
    // The handler may release this icon.
    if (handler) handler();
    return 0;
  }
  if (msg == kMsgWheel) {
    const int notches = self->wheel_.turned(static_cast<int>(static_cast<LONG_PTR>(wp)));
    // The handler may release this icon.
    std::function<void(int)> handler = self->wheeled_;
    if (notches != 0 && handler) handler(notches);
    return 0;
  }
  if (msg == kMsgLeft) {
    self->leftPosted_ = false;
    self->wheel_.pointerLeft();
    return 0;
  }
  if (msg == WM_TIMER && wp == kCheckTimer) {
    self->wheel_.check();
    return 0;
  }
  if (msg == self->taskbarCreated_ && msg != 0) {
    // Explorer restarted: its notification area starts empty. A refusal
    // now leaves nothing to do but wait for the next restart.
    (void)self->add();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace platform::win32
