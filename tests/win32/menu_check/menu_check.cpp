// Pops the native menu presenter's menus under a real window manager and
// "types" into them from another thread, as a user would with the keyboard:
//   chosen: <index>      after Down, Down, Enter (the separator is skipped)
//   dismissed: <index>   after Escape
// Console program, so its output needs no redirection.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/win32/menu_presenter.h"

namespace {

// Waits for the menu window of this process and posts the keys to it.
void typeIntoMenu(std::vector<WPARAM> keys) {
  HWND menu = nullptr;
  for (int i = 0; i < 200 && !menu; ++i) {
    Sleep(25);
    menu = FindWindowW(L"#32768", nullptr);
  }
  if (!menu) return;
  for (WPARAM key : keys) {
    PostMessageW(menu, WM_KEYDOWN, key, 0);
    PostMessageW(menu, WM_KEYUP, key, 0xC0000000);
    Sleep(50);
  }
}

}  // namespace

int wmain() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VexoMenuCheck";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, wc.lpszClassName, L"menu check", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                               nullptr, nullptr, wc.hInstance, nullptr);
  if (!owner) return 1;

  const toolkit::MenuItem items[] = {
      {toolkit::MenuItem::Kind::kItem, "重新检测显示器"},
      {toolkit::MenuItem::Kind::kSeparator},
      {toolkit::MenuItem::Kind::kCheck, "开机自启", true},
      {toolkit::MenuItem::Kind::kItem, "Input & sound"},
  };
  platform::win32::NativeMenuPresenter presenter(owner, 1.25f);

  std::thread keys(typeIntoMenu, std::vector<WPARAM>{VK_DOWN, VK_DOWN, VK_RETURN});
  int chosen = presenter.present(items, toolkit::Rect{20, 20, 120, 24});
  keys.join();
  std::printf("chosen: %d\n", chosen);

  std::thread escape(typeIntoMenu, std::vector<WPARAM>{VK_ESCAPE});
  int dismissed = presenter.present(items, toolkit::Rect{20, 20, 120, 24});
  escape.join();
  std::printf("dismissed: %d\n", dismissed);
  std::printf("empty: %d\n", presenter.present({}, toolkit::Rect{}));
  DestroyWindow(owner);
  return 0;
}
