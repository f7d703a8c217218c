/*
 * Builds a Win32 pop-up menu from the toolkit's items, shows it below the anchor and turns the
 * chosen command back into an index into those items. Each call makes its own menu, which
 * MenuHandle destroys on every return path. The result is -1 when nothing was chosen.
 */
#include "platform/win32/menu_presenter.h"

#include <cmath>
#include <string>

#include "base/win32/wide.h"

namespace platform::win32 {

namespace {

struct MenuHandle {
  HMENU menu = CreatePopupMenu();
  ~MenuHandle() {
    if (menu) DestroyMenu(menu);
  }
};

// "R&D" becomes "R&&D", drawn with one ampersand; stepping by 2 skips the pair just made, which
// would otherwise be doubled again.
std::wstring wide(const std::string& utf8) {
  std::wstring out = base::wide(utf8);
  // A lone '&' would turn the next letter into an access key.
  for (size_t i = 0; (i = out.find(L'&', i)) != std::wstring::npos; i += 2) out.insert(i, 1, L'&');
  return out;
}

}  // namespace

int NativeMenuPresenter::present(std::span<const toolkit::MenuItem> items, toolkit::Rect anchor) {
  MenuHandle handle;
  if (!handle.menu || items.empty()) return -1;
  // Command ids are index + 1: TrackPopupMenuEx answers 0 for "dismissed".
  for (size_t i = 0; i < items.size(); ++i) {
    const toolkit::MenuItem& item = items[i];
    UINT_PTR id = i + 1;
    if (item.kind == toolkit::MenuItem::Kind::kSeparator) {
      // A separator still uses up its index: with one at index 1, the item at index 2 keeps id 3.
      AppendMenuW(handle.menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING;
    if (item.kind == toolkit::MenuItem::Kind::kCheck && item.checked) flags |= MF_CHECKED;
    AppendMenuW(handle.menu, flags, id, wide(item.label).c_str());
  }

  // Rounds outwards so that the excluded pixels cover the whole anchor: at scale 1.5, a left edge
  // of 10.5 gives 15.75 and becomes 15.
  RECT exclude{static_cast<LONG>(std::floor(anchor.x * scale_)), static_cast<LONG>(std::floor(anchor.y * scale_)),
               static_cast<LONG>(std::ceil(anchor.right() * scale_)),
               static_cast<LONG>(std::ceil(anchor.bottom() * scale_))};
  if (owner_) MapWindowPoints(owner_, HWND_DESKTOP, reinterpret_cast<POINT*>(&exclude), 2);
  TPMPARAMS params{sizeof params, exclude};
  // Without the owner in the foreground the menu would not close when the
  // user clicks elsewhere.
  if (owner_) SetForegroundWindow(owner_);
  UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL | TPM_RIGHTBUTTON;
  int chosen = static_cast<int>(TrackPopupMenuEx(handle.menu, flags, exclude.left, exclude.bottom, owner_, &params));
  // Goes with SetForegroundWindow above: without a message posted afterwards, the next menu may
  // close at once.
  if (owner_) PostMessageW(owner_, WM_NULL, 0, 0);
  return chosen > 0 && static_cast<size_t>(chosen) <= items.size() ? chosen - 1 : -1;
}

}  // namespace platform::win32
