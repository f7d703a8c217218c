// The notification-area icon.
//
// Covers: Shell_NotifyIconW with NOTIFYICON_VERSION_4 on a hidden top-level
// window of its own (top-level, so that Explorer's "TaskbarCreated"
// broadcast reaches it and the icon comes back after Explorer restarts); the
// icon from PNG bytes; tooltip; click (NIN_SELECT, NIN_KEYSELECT) and
// right-click (WM_CONTEXTMENU); the attached menu as a native pop-up at the
// pointer; the icon's place in DIPs; one swallowed click after a flyout
// closed by losing activation; the wheel over the icon through a
// WH_MOUSE_LL hook that exists only while the pointer is over it
// (platform/tray_wheel.h), the icon's rectangle from
// Shell_NotifyIconGetRect, else from the notification area's own small
// window under the pointer (Wine has no Shell_NotifyIconGetRect).
// Leaves out: balloon notifications, icon animation, the horizontal wheel.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/click_gate.h"
#include "platform/platform.h"
#include "platform/tray_wheel.h"

namespace platform::win32 {

// The icon's window class and id, as another program (a test) finds them.
inline constexpr const wchar_t* kTrayWindowClass = L"local.vexo.tray";
inline constexpr UINT kTrayIconId = 1;

// The part of the icon a flyout attached to it keeps: the flyout may outlive
// the icon, and then sees zero bounds.
class TrayAnchor {
 public:
  Bounds bounds() const;
  // The flyout closed because it lost activation, most likely to the click
  // on the icon that is about to arrive: that click must not reopen it.
  void swallowNextClick();
  // That close has hidden the window: the click may come only now.
  void closeEnded();
  // True, once, for a click right after swallowNextClick.
  bool takeSwallowedClick();

 private:
  friend class NotifyIcon;
  HWND window_ = nullptr;
  // The click's button-up follows the button-down that took the activation
  // within a click's length; a later click is the user's next one.
  ClickGate gate_{GetDoubleClickTime()};
};

class NotifyIcon final : public TrayIcon {
 public:
  static base::Result<std::unique_ptr<NotifyIcon>> create(std::string_view png, std::string tooltip);
  ~NotifyIcon() override;
  NotifyIcon(const NotifyIcon&) = delete;
  NotifyIcon& operator=(const NotifyIcon&) = delete;

  void setMenu(std::vector<MenuEntry> menu) override { menu_ = std::move(menu); }
  base::Error popUpMenu() override;
  Bounds bounds() override { return anchor_->bounds(); }
  void onClick(std::function<void()> handler) override { click_ = std::move(handler); }
  void onRightClick(std::function<void()> handler) override { rightClick_ = std::move(handler); }
  void onWheel(std::function<void(int notches)> handler) override;
  void setTooltip(std::string tooltip) override;

  std::shared_ptr<TrayAnchor> anchor() const { return anchor_; }

 private:
  // The hook, its timer and the icon's rectangle, for the wheel.
  class WheelSystem final : public TrayWheel::System {
   public:
    explicit WheelSystem(NotifyIcon& icon) : icon_(icon) {}
    bool installHook() override;
    void removeHook() override;
    void armCheck() override;
    void disarmCheck() override;
    Bounds iconRect(Point at) override;
    Point cursor() override;

   private:
    NotifyIcon& icon_;
  };

  NotifyIcon() = default;
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK mouseHook(int code, WPARAM wp, LPARAM lp);
  bool add();

  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  std::wstring tooltip_;
  UINT taskbarCreated_ = 0;
  std::shared_ptr<TrayAnchor> anchor_ = std::make_shared<TrayAnchor>();
  std::vector<MenuEntry> menu_;
  std::function<void()> click_;
  std::function<void()> rightClick_;
  std::function<void(int)> wheeled_;
  HHOOK hook_ = nullptr;
  bool leftPosted_ = false;  // the hook told the window once already
  WheelSystem wheelSystem_{*this};
  TrayWheel wheel_{wheelSystem_};  // after the system it uses
};

}  // namespace platform::win32
