// The Win32 flyout window.
//
// Covers: a borderless pop-up tool window (no taskbar button), topmost,
// created hidden, with the system drop shadow when asked; per-monitor-v2 DPI
// (sizes and positions are DIPs, the canvas scales, WM_DPICHANGED keeps the
// logical size); a toolkit frame drawn by the Direct2D canvas, composed on the
// GPU where the system allows it, else on a window render target (the two
// paths: win32/composition.cpp), on WM_PAINT and
// whenever the toolkit wants another (after input, or after wakeAfter()
// through a timer); drop-down menus through the native presenter; pointer
// moves, leave, the primary button with capture while it is held, wheel
// notches, the cursor each element asks for, keys (Tab and Shift+Tab focus,
// Enter and Space act, Esc closes), typed text, the clipboard for text
// inputs; placement against the tray icon (platform/flyout_rules.h), or where
// setPosition puts it; closing by itself when it loses activation; the
// backdrop asked for by FlyoutOptions::translucent and the rounded region of
// FlyoutOptions::cornerRadius (platform/backdrop.h), on the window finally
// made, so the backdrop is decided knowing whether it is composed; the
// content built and laid out without drawing (layOut) before it shows; under
// FlyoutWindows, the window and its canvas, on close, hidden (its wake-up
// timer killed) for the next flyout rather than destroyed; a hidden flyout's
// content drawn ahead into its kept frame (prerender); UI
// Automation through win32/uia_provider.h, made when a client first asks
// and ended with the flyout, whether its window goes or is kept.
// Leaves out: on
// displays of mixed DPI a DIP position is turned into pixels with the scale
// of the monitor the window is on; a flyout made not focusable never takes
// activation, so it never closes on losing it.
#include "platform/win32/flyout_window.h"

#include <windowsx.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

#include "base/win32/system_error.h"
#include "base/win32/wide.h"
#include "platform/backdrop.h"
#include "platform/flyout_rules.h"
#include "platform/win32/canvas_d2d.h"
#include "platform/win32/d2d_resources.h"
#include "platform/win32/menu_presenter.h"
#include "base/trace.h"
#include "platform/win32/uia_provider.h"
#include "platform/win32/window_class.h"
#include "ui/toolkit/draw.h"

namespace platform::win32 {

namespace {

constexpr UINT kMsgClose = WM_APP + 20;  // closing after losing activation
constexpr UINT kMsgMenu = WM_APP + 21;   // a frame opened a drop-down menu
constexpr UINT_PTR kWakeTimer = 1;
constexpr const wchar_t* kClassName = L"VexoFlyout";
constexpr const wchar_t* kShadowClassName = L"VexoFlyoutShadow";
// Where a pointer release goes when the capture was taken away: off every
// element, so the interrupted press clicks nothing.
constexpr float kNowhere = -1e6f;

int toPixels(float dips, float scale) { return static_cast<int>(std::lround(dips * scale)); }

HCURSOR cursorFor(toolkit::Cursor c) {
  switch (c) {
    case toolkit::Cursor::kHand: return LoadCursorW(nullptr, IDC_HAND);
    case toolkit::Cursor::kText: return LoadCursorW(nullptr, IDC_IBEAM);
    case toolkit::Cursor::kArrow: break;
  }
  return LoadCursorW(nullptr, IDC_ARROW);
}

uint8_t heldModifiers() {
  uint8_t mods = toolkit::kNoMods;
  if (GetKeyState(VK_SHIFT) < 0) mods |= toolkit::kShift;
  if (GetKeyState(VK_CONTROL) < 0) mods |= toolkit::kCtrl;
  if (GetKeyState(VK_MENU) < 0) mods |= toolkit::kAlt;
  return mods;
}

std::string readClipboard(HWND owner) {
  if (!OpenClipboard(owner)) return {};
  std::string text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = base::narrow(chars);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

void writeClipboard(HWND owner, const std::string& text) {
  std::wstring w = base::wide(text);
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(wchar_t));
  if (!data) return;
  if (auto* chars = static_cast<wchar_t*>(GlobalLock(data))) {
    std::copy(w.c_str(), w.c_str() + w.size() + 1, chars);
    GlobalUnlock(data);
  }
  if (!OpenClipboard(owner)) {
    GlobalFree(data);
    return;
  }
  EmptyClipboard();
  // Once set, the clipboard owns the memory.
  if (!SetClipboardData(CF_UNICODETEXT, data)) GlobalFree(data);
  CloseClipboard();
}

}  // namespace

// A flyout's native window with what draws it: made hidden, at no size in
// particular, for options with these native parts; kept hidden between
// openings, it belongs to no flyout.
struct FlyoutSurface {
  HWND hwnd = nullptr;
  std::unique_ptr<D2DCanvas> canvas;
  std::string drawingPath;  // "composition", or the window render target and why
  Backdrop backdrop = Backdrop::kOpaque;
  std::optional<WindowRegion> region;
  float scale = 1;
  // The options it was made for, as far as they shape the native window.
  bool shadow = false, focusable = false, translucent = false;
  int cornerRadius = 0;

  bool fits(const FlyoutOptions& o) const {
    return o.shadow == shadow && o.focusable == focusable && o.translucent == translucent &&
           o.cornerRadius == cornerRadius;
  }
  ~FlyoutSurface() {
    if (!hwnd) return;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    canvas.reset();
    DestroyWindow(hwnd);
  }
  static base::Result<std::unique_ptr<FlyoutSurface>> make(const FlyoutOptions& options,
                                                           std::shared_ptr<D2DResources> resources);
};

struct FlyoutWindows::Pool {
  std::shared_ptr<D2DResources> resources;
  std::unique_ptr<FlyoutSurface> spare;
};

namespace {

class FlyoutWindow final : public Flyout {
 public:
  FlyoutWindow(FlyoutHost host, FlyoutOptions options, std::weak_ptr<FlyoutWindows::Pool> pool)
      : host_(std::move(host)),
        options_(std::move(options)),
        pool_(std::move(pool)),
        start_(std::chrono::steady_clock::now()) {
    bounds_.width = options_.width;
    bounds_.height = options_.height;
  }
  ~FlyoutWindow() override {
    if (hwnd_) {
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
  }

  base::Error create(const std::shared_ptr<FlyoutWindow>& self, std::unique_ptr<FlyoutSurface> surface);

  void setTitle(std::string title) override {
    if (hwnd_) SetWindowTextW(hwnd_, base::wide(title).c_str());
  }
  void setSize(int width, int height) override {
    bounds_.width = width;
    bounds_.height = height;
    place();
    applyBounds();
  }
  void setPosition(int x, int y) override {
    pinned_ = true;
    bounds_.x = x;
    bounds_.y = y;
    applyBounds();
  }
  Bounds bounds() override { return bounds_; }
  bool visible() override { return hwnd_ && IsWindowVisible(hwnd_); }
  void show() override;
  void close() override;
  void layOut() override;
  void prerender() override;
  void invalidate() override {
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
  }
  Backdrop backdrop() override { return backdrop_; }
  HWND hwnd() const { return hwnd_; }
  const std::string& drawingPath() const { return drawingPath_; }
  void onResized(std::function<void()> handler) override { resized_ = std::move(handler); }
  void onBackdropChanged(std::function<void()> handler) override { backdropChanged_ = std::move(handler); }
  void onClosed(std::function<void()> handler) override { closed_ = std::move(handler); }

 private:
  friend struct platform::win32::FlyoutSurface;
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
  void place();
  void applyBounds();
  // A system setting changed: the backdrop asked again, the owner told
  // when it is another.
  void refreshBackdrop();
  void paint();
  void afterFrame();
  void feed(const toolkit::InputEvent& e);
  void feedPointer(toolkit::InputEvent::Kind kind, LPARAM lp);
  void destroy();  // DestroyWindow, or the window hidden for the next flyout; then the closed handler
  // Hands the hidden window back to the pool: true when it took it.
  bool giveBack();
  void destroyed();  // WM_NCDESTROY
  void fireClosed();
  double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

  FlyoutHost host_;
  FlyoutOptions options_;
  std::weak_ptr<FlyoutWindows::Pool> pool_;  // none: the window goes with the flyout
  std::unique_ptr<FlyoutSurface> surface_;   // what the window was made with, emptied of what moved here
  HWND hwnd_ = nullptr;
  // Keeps this object alive from creation until the closed handler has run,
  // whoever else lets go of it.
  std::shared_ptr<FlyoutWindow> self_;
  std::unique_ptr<D2DCanvas> canvas_;
  std::string drawingPath_;  // "composition", or the window render target and why
  Backdrop backdrop_ = Backdrop::kOpaque;
  std::unique_ptr<toolkit::Context> ctx_;
  std::unique_ptr<NativeMenuPresenter> menus_;
  std::unique_ptr<UiaProvider> uia_;  // once a UI Automation client asked; goes before the context
  Bounds bounds_;                     // DIPs
  bool pinned_ = false;               // placed by setPosition, not against the icon
  float scale_ = 1;                   // the window's DPI / 96
  bool tracking_ = false;
  LPARAM lastMove_ = -1;  // the latest WM_MOUSEMOVE's point, packed as it came
  bool pointerDown_ = false;
  bool painting_ = false;
  bool inMenu_ = false;           // a drop-down menu's loop runs on the window
  bool closeAfterFrame_ = false;  // close() from inside the content
  bool closing_ = false;
  bool destroying_ = false;  // inside destroy(): it runs the closed handler once DestroyWindow returned
  bool closedFired_ = false;
  bool misuseReported_ = false;
  bool drawFailureReported_ = false;
  WheelNotches wheel_;
  CharJoiner chars_;
  std::function<void()> resized_;
  std::function<void()> backdropChanged_;
  std::function<void()> closed_;
  std::chrono::steady_clock::time_point start_;
  // The previous frame as traced (only with the trace on).
  std::string tracedKey_;
  SIZE tracedSize_{};
};

base::Error FlyoutWindow::create(const std::shared_ptr<FlyoutWindow>& self, std::unique_ptr<FlyoutSurface> surface) {
  self_ = self;
  surface_ = std::move(surface);
  hwnd_ = std::exchange(surface_->hwnd, nullptr);
  canvas_ = std::move(surface_->canvas);
  drawingPath_ = surface_->drawingPath;
  // Asked for each flyout, a kept window's too: the user may have turned
  // transparency effects off or on since it was made.
  if (surface_->translucent)
    surface_->backdrop =
        requestBackdrop(reinterpret_cast<uintptr_t>(hwnd_), drawingPath_ == "composition", surface_->backdrop);
  backdrop_ = surface_->backdrop;
  scale_ = surface_->scale;
  // A kept window hears of no DPI change while it is nobody's.
  if (UINT dpi = GetDpiForWindow(hwnd_); dpi && float(dpi) / USER_DEFAULT_SCREEN_DPI != scale_) {
    scale_ = float(dpi) / USER_DEFAULT_SCREEN_DPI;
    canvas_->setScale(scale_);
  }
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ctx_ = std::make_unique<toolkit::Context>(canvas_->measurer());
  ctx_->setClipboard(
      {[this] { return readClipboard(hwnd_); }, [this](const std::string& text) { writeClipboard(hwnd_, text); }});
  menus_ = std::make_unique<NativeMenuPresenter>(hwnd_, scale_);
  place();
  applyBounds();
  invalidate();
  return {};
}

base::Result<HWND> makeWindow(const wchar_t* cls, DWORD exStyle) {
  // The window takes the awareness of the thread that makes it, whatever the
  // process declared.
  DPI_AWARENESS_CONTEXT before = SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  HWND hwnd = CreateWindowExW(exStyle, cls, L"", WS_POPUP, 0, 0, 360, 600, nullptr, nullptr, GetModuleHandleW(nullptr),
                              nullptr);
  DWORD createError = GetLastError();
  if (before) SetThreadDpiAwarenessContext(before);
  if (!hwnd) return base::Error::make("platform: flyout window: " + base::systemErrorText(createError));
  return hwnd;
}

}  // namespace

base::Result<std::unique_ptr<FlyoutSurface>> FlyoutSurface::make(const FlyoutOptions& options,
                                                                 std::shared_ptr<D2DResources> resources) {
  const wchar_t* cls = options.shadow ? kShadowClassName : kClassName;
  TRY_ERR(
      registerWindowClass(cls, &FlyoutWindow::windowProc, "flyout window class", options.shadow ? CS_DROPSHADOW : 0));
  DWORD exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  if (!options.focusable) exStyle |= WS_EX_NOACTIVATE;
  auto surface = std::make_unique<FlyoutSurface>();
  surface->shadow = options.shadow;
  surface->focusable = options.focusable;
  surface->translucent = options.translucent;
  surface->cornerRadius = options.cornerRadius;
  // Composed on the GPU where every step succeeds; otherwise, once and
  // without a word, the window render target on a window without the style.
  auto composed = D2DCanvas::forComposition(resources);
  if (composed) {
    surface->hwnd = TRY(makeWindow(cls, exStyle | WS_EX_NOREDIRECTIONBITMAP));
    UINT dpi = GetDpiForWindow(surface->hwnd);
    surface->scale = dpi ? float(dpi) / USER_DEFAULT_SCREEN_DPI : 1.f;
    if (base::Error err = (*composed)->attach(surface->hwnd, surface->scale); err.ok()) {
      surface->canvas = std::move(*composed);
      surface->drawingPath = "composition";
    } else {
      surface->drawingPath = "window render target: " + err.message();
      // Nobody has seen this window.
      DestroyWindow(std::exchange(surface->hwnd, nullptr));
    }
  } else {
    surface->drawingPath = "window render target: " + composed.error().message();
  }
  if (!surface->canvas) {
    surface->hwnd = TRY(makeWindow(cls, exStyle));
    UINT dpi = GetDpiForWindow(surface->hwnd);
    surface->scale = dpi ? float(dpi) / USER_DEFAULT_SCREEN_DPI : 1.f;
    auto canvas = D2DCanvas::forWindow(surface->hwnd, surface->scale, resources);
    if (!canvas) return base::Error::make("platform: flyout canvas: " + canvas.error().message());
    surface->canvas = std::move(*canvas);
  }
  const auto window = reinterpret_cast<uintptr_t>(surface->hwnd);
  if (options.cornerRadius > 0) {
    surface->region.emplace(options.cornerRadius);
    surface->region->apply(window);
  }
  return surface;
}

namespace {

void FlyoutWindow::place() {
  if (pinned_ || !host_.anchorBounds) return;
  Bounds anchor = host_.anchorBounds();
  // Without the icon's place the position stays where it is (the shell
  // then sets one).
  if (anchor.width == 0 && anchor.height == 0) return;
  Display display;
  if (host_.displayNearest) display = host_.displayNearest(anchor.x + anchor.width / 2, anchor.y + anchor.height / 2);
  Bounds b = placeFlyout(anchor, display, bounds_.width, bounds_.height);
  bounds_.x = b.x;
  bounds_.y = b.y;
}

void FlyoutWindow::applyBounds() {
  if (!hwnd_) return;
  SetWindowPos(hwnd_, HWND_TOPMOST, toPixels(float(bounds_.x), scale_), toPixels(float(bounds_.y), scale_),
               toPixels(float(bounds_.width), scale_), toPixels(float(bounds_.height), scale_), SWP_NOACTIVATE);
}

void FlyoutWindow::show() {
  if (!hwnd_) return;
  // Placed again: the icon may have moved since the flyout was made.
  place();
  applyBounds();
  ShowWindow(hwnd_, options_.focusable ? SW_SHOW : SW_SHOWNOACTIVATE);
  // Drawn now, in the same turn as the map, not when the queue gets to it;
  // and once more from the queue (the kept frame, presented again): Wine may
  // lose a present made while the window is still being mapped, and a view
  // that changes nothing would never draw again.
  UpdateWindow(hwnd_);
  InvalidateRect(hwnd_, nullptr, FALSE);
  if (options_.focusable) SetForegroundWindow(hwnd_);
}

void FlyoutWindow::layOut() {
  if (!ctx_ || painting_ || closing_) return;
  painting_ = true;
  ctx_->beginFrame({float(bounds_.width), float(bounds_.height), seconds()});
  if (options_.content) options_.content(*ctx_);
  (void)ctx_->endFrame();  // misuse shows in the frames drawn
  painting_ = false;
}

void FlyoutWindow::prerender() {
  if (!ctx_ || !canvas_ || painting_ || closing_ || IsWindowVisible(hwnd_)) return;
  painting_ = true;
  ctx_->beginFrame({float(bounds_.width), float(bounds_.height), seconds()});
  if (options_.content) options_.content(*ctx_);
  (void)ctx_->endFrame();  // misuse shows in the frames drawn
  canvas_->draw(ctx_->commands());
  painting_ = false;
}

void FlyoutWindow::close() {
  if (painting_) {
    closeAfterFrame_ = true;
    return;
  }
  if (!hwnd_ || closing_) return;
  destroy();
}

void FlyoutWindow::destroy() {
  closing_ = true;
  if (!giveBack()) {
    destroying_ = true;
    DestroyWindow(hwnd_);
    destroying_ = false;
  }
  fireClosed();  // last: it may release this object
}

void FlyoutWindow::refreshBackdrop() {
  if (!surface_ || !surface_->translucent || !hwnd_) return;
  const Backdrop now = requestBackdrop(reinterpret_cast<uintptr_t>(hwnd_), drawingPath_ == "composition", backdrop_);
  if (now == backdrop_) return;
  backdrop_ = surface_->backdrop = now;
  if (backdropChanged_) backdropChanged_();
  invalidate();
}

bool FlyoutWindow::giveBack() {
  std::shared_ptr<FlyoutWindows::Pool> pool = pool_.lock();
  // A menu's loop ends only with its window.
  if (!pool || !surface_ || !canvas_ || inMenu_) return false;
  uia_.reset();  // the next flyout's window: its own provider when asked
  HWND hwnd = std::exchange(hwnd_, nullptr);
  // Hidden as nobody's: its deactivation and the capture's end are no input.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  KillTimer(hwnd, kWakeTimer);  // the idle process sleeps
  if (GetCapture() == hwnd) ReleaseCapture();
  ShowWindow(hwnd, SW_HIDE);
  surface_->hwnd = hwnd;
  surface_->canvas = std::move(canvas_);
  surface_->scale = scale_;
  pool->spare = std::move(surface_);
  return true;
}

void FlyoutWindow::feed(const toolkit::InputEvent& e) {
  if (!ctx_) return;
  // Where an input-to-frame time starts.
  if (base::tracing()) base::traceMark("input", int64_t(e.kind));
  ctx_->feed(e);
  invalidate();
}

void FlyoutWindow::feedPointer(toolkit::InputEvent::Kind kind, LPARAM lp) {
  toolkit::InputEvent e;
  e.kind = kind;
  e.x = float(GET_X_LPARAM(lp)) / scale_;
  e.y = float(GET_Y_LPARAM(lp)) / scale_;
  feed(e);
}

void FlyoutWindow::paint() {
  bool traced = base::tracing();
  int64_t began = traced ? base::traceClock() : 0;
  PAINTSTRUCT ps;
  BeginPaint(hwnd_, &ps);
  if (canvas_ && ctx_) {
    painting_ = true;
    ctx_->beginFrame({float(bounds_.width), float(bounds_.height), seconds()});
    if (options_.content) options_.content(*ctx_);
    base::Error misuse = ctx_->endFrame();
    if (misuse.failed() && !misuseReported_) {
      misuseReported_ = true;  // a mistake of the view: once is enough to find it
      std::fprintf(stderr, "platform: flyout view: %s\n", misuse.message().c_str());
    }
    canvas_->draw(ctx_->commands());
    if (base::Error err = canvas_->status(); err.failed() && !drawFailureReported_) {
      drawFailureReported_ = true;
      std::fprintf(stderr, "platform: flyout drawing: %s\n", err.message().c_str());
    }
    painting_ = false;
  }
  EndPaint(hwnd_, &ps);
  // EndDraw has presented the frame: its cost, the size it was drawn at and
  // whether it shows anything new.
  if (traced) {
    int64_t cost = base::traceClock() - began;
    RECT client{};
    GetClientRect(hwnd_, &client);
    std::string key = ctx_ ? toolkit::drawListKey(ctx_->commands()) : std::string();
    bool changed = key != tracedKey_ || client.right != tracedSize_.cx || client.bottom != tracedSize_.cy;
    tracedKey_ = std::move(key);
    tracedSize_ = {client.right, client.bottom};
    base::traceMark("frame", {cost, client.right, client.bottom, changed ? 1 : 0});
  }
  afterFrame();
}

void FlyoutWindow::afterFrame() {
  if (!ctx_ || !hwnd_) return;
  if (uia_) uia_->update(ctx_->accessibility(), scale_);
  if (closeAfterFrame_) {
    closeAfterFrame_ = false;
    close();
    return;
  }
  // The element under a still pointer may want another cursor.
  if (tracking_) SetCursor(cursorFor(ctx_->cursor()));
  // Shown from the loop, not from inside WM_PAINT: the menu runs its own loop.
  if (ctx_->menuPending()) PostMessageW(hwnd_, kMsgMenu, 0, 0);
  if (ctx_->wantsFrame()) invalidate();
  double wake = ctx_->wakeAfter();
  if (std::isfinite(wake)) {
    SetTimer(hwnd_, kWakeTimer, UINT(std::clamp(std::ceil(wake * 1000), 1.0, double(USER_TIMER_MAXIMUM))), nullptr);
  } else {
    KillTimer(hwnd_, kWakeTimer);
  }
}

void FlyoutWindow::destroyed() {
  closing_ = true;
  hwnd_ = nullptr;
  // Destroyed by someone else: this is as late as we hear of it.
  if (!destroying_) fireClosed();
}

void FlyoutWindow::fireClosed() {
  if (closedFired_) return;
  closedFired_ = true;
  std::shared_ptr<FlyoutWindow> keep = std::move(self_);
  if (closed_) {
    std::function<void()> handler = std::move(closed_);
    handler();
  }
}

LRESULT CALLBACK FlyoutWindow::windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<FlyoutWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  // The closed handler may let go of the last outside reference.
  std::shared_ptr<FlyoutWindow> keep = self->self_;
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
    self->destroyed();
    return r;
  }
  return self->handle(msg, wp, lp);
}

LRESULT FlyoutWindow::handle(UINT msg, WPARAM wp, LPARAM lp) {
  using Kind = toolkit::InputEvent::Kind;
  HWND hwnd = hwnd_;
  switch (msg) {
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
    case WM_DWMCOMPOSITIONCHANGED: refreshBackdrop(); break;
    case WM_PAINT: paint(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      if (canvas_) canvas_->resize(LOWORD(lp), HIWORD(lp));
      invalidate();
      if (surface_ && surface_->region) surface_->region->apply(reinterpret_cast<uintptr_t>(hwnd));
      if (resized_) resized_();
      return 0;
    case WM_DPICHANGED: {
      scale_ = float(HIWORD(wp)) / USER_DEFAULT_SCREEN_DPI;
      if (canvas_) canvas_->setScale(scale_);
      if (menus_) menus_->setScale(scale_);
      // Windows' suggested place, at the old logical size in the new scale.
      const RECT* r = reinterpret_cast<const RECT*>(lp);
      bounds_.x = int(std::lround(float(r->left) / scale_));
      bounds_.y = int(std::lround(float(r->top) / scale_));
      SetWindowPos(hwnd, nullptr, r->left, r->top, toPixels(float(bounds_.width), scale_),
                   toPixels(float(bounds_.height), scale_), SWP_NOZORDER | SWP_NOACTIVATE);
      invalidate();
      return 0;
    }
    case WM_TIMER:
      if (wp == kWakeTimer) {
        KillTimer(hwnd, kWakeTimer);
        invalidate();
        return 0;
      }
      break;
    case kMsgMenu:
      if (ctx_ && ctx_->menuPending()) {
        inMenu_ = true;
        ctx_->presentMenu(*menus_);
        inMenu_ = false;
        invalidate();  // the choice acts in the next build
      }
      return 0;
    case WM_ACTIVATE:
      // Our own close deactivates the window too: that is no loss of activation.
      if (LOWORD(wp) == WA_INACTIVE && !closing_ && options_.focusable) {
        closing_ = true;
        // First, so that the tray click that took the activation does not
        // open the flyout again.
        if (host_.closedByDeactivation) host_.closedByDeactivation();
        PostMessageW(hwnd, kMsgClose, 1, 0);
      }
      break;
    case kMsgClose:
      if (!hwnd_) return 0;
      {
        // Copied first: the closed handler may release this object.
        std::function<void()> ended = wp ? host_.deactivationCloseEnded : nullptr;
        destroy();
        if (ended) ended();
      }
      return 0;
    case WM_CLOSE: close(); return 0;
    case WM_DESTROY:
      KillTimer(hwnd, kWakeTimer);
      // The context and the menu presenter stay to the end: a close while a
      // drop-down menu is up lands here from inside presentMenu.
      canvas_.reset();
      uia_.reset();
      return 0;
    case WM_GETOBJECT:
      if (UiaProvider::asked(lp) && ctx_) {
        if (!uia_) uia_ = std::make_unique<UiaProvider>(hwnd, *ctx_, scale_, [this] { invalidate(); });
        return uia_->answer(wp, lp);
      }
      break;
    case WM_SETCURSOR:
      if (LOWORD(lp) == HTCLIENT && ctx_) {
        SetCursor(cursorFor(ctx_->cursor()));
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE:
      if (!tracking_) {
        TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, hwnd, 0};
        tracking_ = TrackMouseEvent(&tme) != FALSE;
      }
      // Windows repeats a move at the same place (after a click, when the
      // window changes under a still pointer): nothing for a new frame.
      if (lp == lastMove_) return 0;
      lastMove_ = lp;
      feedPointer(Kind::kPointerMove, lp);
      return 0;
    case WM_MOUSELEAVE:
      tracking_ = false;
      lastMove_ = -1;
      feed(toolkit::InputEvent::leave());
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      pointerDown_ = true;
      SetCapture(hwnd);  // a slider keeps following the pointer outside the window
      feedPointer(Kind::kPointerDown, lp);
      return 0;
    case WM_LBUTTONUP:
      if (!pointerDown_) return 0;
      // Moves not yet built are seen with the button still down: a fast
      // drag's last stretch would otherwise be lost to its release.
      UpdateWindow(hwnd);
      pointerDown_ = false;
      feedPointer(Kind::kPointerUp, lp);
      ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      if (pointerDown_ && reinterpret_cast<HWND>(lp) != hwnd) {
        pointerDown_ = false;
        feed(toolkit::InputEvent::up(kNowhere, kNowhere));
      }
      return 0;
    case WM_MOUSEWHEEL: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};  // screen coordinates
      ScreenToClient(hwnd, &pt);
      if (int notches = wheel_.add(GET_WHEEL_DELTA_WPARAM(wp)); notches != 0)
        feed(toolkit::InputEvent::wheelAt(float(pt.x) / scale_, float(pt.y) / scale_, float(notches)));
      return 0;
    }
    case WM_KEYDOWN: {
      if (wp == VK_ESCAPE) {
        close();
        return 0;
      }
      toolkit::Key key = keyFromVirtualKey(uint32_t(wp));
      if (key == toolkit::Key::kNone) break;
      feed(toolkit::InputEvent::keyPress(key, heldModifiers()));
      return 0;
    }
    case WM_CHAR:
      if (std::string text = chars_.add(uint16_t(wp)); !text.empty()) feed(toolkit::InputEvent::typed(std::move(text)));
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

std::string drawingPathOf(Flyout& flyout) {
  auto* window = dynamic_cast<FlyoutWindow*>(&flyout);
  return window ? window->drawingPath() : std::string();
}

HWND windowOf(Flyout& flyout) {
  auto* window = dynamic_cast<FlyoutWindow*>(&flyout);
  return window ? window->hwnd() : nullptr;
}

base::Result<std::shared_ptr<Flyout>> createFlyoutWindow(FlyoutHost host, FlyoutOptions options) {
  std::unique_ptr<FlyoutSurface> surface = TRY(FlyoutSurface::make(options, nullptr));
  auto window =
      std::make_shared<FlyoutWindow>(std::move(host), std::move(options), std::weak_ptr<FlyoutWindows::Pool>());
  TRY_ERR(window->create(window, std::move(surface)));
  return std::shared_ptr<Flyout>(window);
}

FlyoutWindows::FlyoutWindows() : pool_(std::make_shared<Pool>()) {}
FlyoutWindows::~FlyoutWindows() = default;

base::Error FlyoutWindows::ensureResources() {
  if (pool_->resources) return {};
  auto made = D2DResources::create();
  if (!made) return base::Error::make("platform: flyout canvas: " + made.error().message());
  pool_->resources = std::move(*made);
  return {};
}

base::Result<std::shared_ptr<Flyout>> FlyoutWindows::create(FlyoutHost host, FlyoutOptions options) {
  std::unique_ptr<FlyoutSurface> surface;
  if (pool_->spare && pool_->spare->fits(options)) {
    surface = std::move(pool_->spare);
  } else {
    pool_->spare.reset();
    TRY_ERR(ensureResources());
    surface = TRY(FlyoutSurface::make(options, pool_->resources));
  }
  auto window = std::make_shared<FlyoutWindow>(std::move(host), std::move(options), pool_);
  TRY_ERR(window->create(window, std::move(surface)));
  return std::shared_ptr<Flyout>(window);
}

}  // namespace platform::win32
