// Native pop-up menus for the toolkit's drop-down menus.
//
// Covers: items, check items and separators; placement below the anchor,
// flipped by Windows when there is no room; keeping the anchor uncovered.
// Leaves out: sub-menus, icons and disabled items (the panel uses none).
#pragma once

#include <windows.h>

#include "ui/toolkit/menu.h"

namespace platform::win32 {

class NativeMenuPresenter final : public toolkit::MenuPresenter {
 public:
  // `owner` receives the menu's messages; `scale` is its DPI / 96, since the
  // toolkit's coordinates are device-independent.
  NativeMenuPresenter(HWND owner, float scale) : owner_(owner), scale_(scale) {}
  void setScale(float scale) { scale_ = scale; }

  // Blocks in the menu's own loop until the user chooses or dismisses.
  int present(std::span<const toolkit::MenuItem> items, toolkit::Rect anchor) override;

 private:
  HWND owner_;
  float scale_;
};

}  // namespace platform::win32
