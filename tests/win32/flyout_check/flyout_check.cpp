// Opens flyouts of a small toolkit view for tests/e2e/flyout_test.sh, which
// drives them from outside the way a user would (xdotool) and looks at them
// (xwininfo, a screenshot):
//   round 1: the tray icon at (1800,1050) 24x24 on a 1920x1080 display whose
//            taskbar is at the bottom (work area 0,0 1920x1040); ends on Esc
//   round 2: the icon at (600,8) with the taskbar at the top (work area
//            0,40 1920x1040); ends when another window is activated
// or, as "flyout_check scaled", for a screen of 144 DPI (1280x720 DIPs):
//   round 1: the icon at (1200,690), work area 0,0 1280x680; ends on Esc
// A plain window titled "Flyout Check Other" stays open beside them. Prints,
// one line each, as it happens:
//   shown <round> <x> <y> <w> <h>   the flyout's bounds (DIPs) once shown
//   layout <name> <x> <y> <w> <h>   where an element is, after the first frame
//   pressed <n> | switch <on|off> | slider <v> | text <s> | wheel <notches>
//   select <choice>                 a choice from the drop-down menu
//   capture <yes|no>                whether the flyout holds the capture while
//                                   the slider is pressed
//   deactivated <round>             the host heard of the loss of activation
//   closed <round> window-gone=<yes|no>
// and exits 0 once the last round has closed. Console program.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "base/strings.h"
#include "platform/win32/flyout_window.h"

namespace {

constexpr UINT kMsgNextRound = WM_APP + 1;
constexpr int kWidth = 360;
constexpr int kHeight = 300;

struct Round {
  platform::Bounds anchor;
  platform::Display display;
};
const Round kRounds[] = {
    {{1800, 1050, 24, 24}, {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}},
    {{600, 8, 24, 24}, {{0, 0, 1920, 1080}, {0, 40, 1920, 1040}}},
};
// The same screen at 144 DPI is 1280x720 DIPs.
const Round kScaledRounds[] = {
    {{1200, 690, 24, 24}, {{0, 0, 1280, 720}, {0, 0, 1280, 680}}},
};
std::span<const Round> gRounds = kRounds;

struct ViewState {
  int pressed = 0;
  bool on = false;
  double value = 50;
  std::string text;
  int choice = 0;
  bool laidOut = false;
  bool captureReported = false;
};

std::shared_ptr<platform::Flyout> gFlyout;
ViewState gState;
int gRound = 0;
HWND gOther = nullptr;

void printBounds(const char* what, const toolkit::Rect& r) {
  std::printf("layout %s %.0f %.0f %.0f %.0f\n", what, r.x, r.y, r.w, r.h);
}

void view(toolkit::Context& ctx) {
  using toolkit::Color;
  ViewState& st = gState;
  const toolkit::Theme& theme = ctx.theme();
  ctx.root().background(Color::hex(0x1E2430FF));
  ctx.beginColumn().padding(16).gap(10).grow();
  ctx.text("Vexo flyout check").fontSize(16).fontWeight(600);

  ctx.beginRow().gap(12);
  ctx.key("press");
  toolkit::El button = ctx.beginBox();
  button.size(120, 36).background(button.pressed() ? theme.accentPressed : theme.accent).radius(6).center();
  button.cursor(toolkit::Cursor::kHand).label("Press me");
  ctx.text("Press me").textColor(theme.textOnAccent);
  ctx.end();
  if (button.clicked()) std::printf("pressed %d\n", ++st.pressed);
  ctx.text(base::sprintf("pressed %d", st.pressed));
  ctx.end();

  ctx.beginRow().gap(12);
  ctx.text("Switch");
  toolkit::El sw = ctx.switchControl(st.on);
  if (sw.changed()) std::printf("switch %s\n", st.on ? "on" : "off");
  ctx.end();

  toolkit::El slider = ctx.slider(st.value, 0, 100, 1);
  slider.height(24);
  if (slider.changed()) std::printf("slider %.0f\n", st.value);

  ctx.beginRow().gap(12);
  toolkit::El input = ctx.textInput(st.text);
  input.grow();
  if (input.changed()) std::printf("text %s\n", st.text.c_str());
  // What xdotool cannot type: a character outside the BMP, as Windows
  // sends it, in two WM_CHARs.
  if (input.changed() && st.text == "hi") {
    HWND hwnd = platform::win32::windowOf(*gFlyout);
    PostMessageW(hwnd, WM_CHAR, 0xD83D, 0);
    PostMessageW(hwnd, WM_CHAR, 0xDE00, 0);
  }
  static const std::string kChoices[] = {"Low", "Mid", "High"};
  toolkit::El choice = ctx.select(st.choice, kChoices);
  choice.width(90);
  if (choice.changed()) std::printf("select %s\n", kChoices[st.choice].c_str());
  ctx.end();

  toolkit::El wheel = ctx.beginBox();
  wheel.height(30).background(theme.surface).radius(6).center().tooltip("Turn the wheel here");
  wheel.onInput([](const toolkit::InputEvent& e) {
    if (e.kind != toolkit::InputEvent::Kind::kWheel) return false;
    std::printf("wheel %.0f\n", e.wheelY);
    return true;
  });
  ctx.text("wheel here");
  ctx.end();
  ctx.end();

  // Windows keeps a held pointer only for the window that captured it.
  if (slider.pressed() && !st.captureReported) {
    st.captureReported = true;
    std::printf("capture %s\n", GetCapture() == platform::win32::windowOf(*gFlyout) ? "yes" : "no");
  }

  // Bounds come from the previous layout: the first frame has none yet.
  if (button.bounds().empty()) ctx.requestFrame();
  if (!st.laidOut && !button.bounds().empty()) {
    st.laidOut = true;
    printBounds("press", button.bounds());
    printBounds("switch", sw.bounds());
    printBounds("slider", slider.bounds());
    printBounds("text", input.bounds());
    printBounds("select", choice.bounds());
    printBounds("wheel", wheel.bounds());
  }
}

bool openRound(int round) {
  gRound = round;
  gState.laidOut = false;
  const Round& r = gRounds[size_t(round - 1)];
  platform::win32::FlyoutHost host;
  host.anchorBounds = [r] { return r.anchor; };
  host.displayNearest = [r](int, int) { return r.display; };
  host.closedByDeactivation = [round] { std::printf("deactivated %d\n", round); };
  platform::FlyoutOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.content = view;
  auto flyout = platform::win32::createFlyoutWindow(std::move(host), std::move(options));
  if (!flyout) {
    std::printf("create failed: %s\n", flyout.error().message().c_str());
    return false;
  }
  gFlyout = *flyout;
  gFlyout->setTitle("Vexo Flyout Check");
  HWND hwnd = platform::win32::windowOf(*gFlyout);
  gFlyout->onClosed([round, hwnd] {
    std::printf("closed %d window-gone=%s\n", round, IsWindow(hwnd) ? "no" : "yes");
    gFlyout.reset();  // the object may go in its own handler
    PostMessageW(gOther, kMsgNextRound, 0, 0);
  });
  gFlyout->show();
  platform::Bounds b = gFlyout->bounds();
  std::printf("shown %d %d %d %d %d visible=%s\n", round, b.x, b.y, b.width, b.height,
              gFlyout->visible() ? "yes" : "no");
  return true;
}

LRESULT CALLBACK otherProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kMsgNextRound) {
    const bool last = size_t(gRound) >= gRounds.size();
    if (last || !openRound(gRound + 1)) PostQuitMessage(last ? 0 : 1);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 && std::wstring(argv[1]) == L"scaled") gRounds = kScaledRounds;
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  WNDCLASSW wc{};
  wc.lpfnWndProc = otherProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"VexoFlyoutCheckOther";
  RegisterClassW(&wc);
  gOther = CreateWindowExW(0, wc.lpszClassName, L"Flyout Check Other", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200, nullptr,
                           nullptr, wc.hInstance, nullptr);
  if (!gOther) return 1;
  ShowWindow(gOther, SW_SHOWNOACTIVATE);
  if (!openRound(1)) return 1;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  DestroyWindow(gOther);
  CoUninitialize();
  return static_cast<int>(msg.wParam);
}
