// The UI Automation provider of a window drawn by the toolkit: a fragment
// root for the window and a fragment per element of the accessibility tree,
// with the control patterns their roles call for.
//
// The window makes one on the first WM_GETOBJECT for the UI Automation root
// (until then frames cost nothing extra), hands it each new tree after a
// frame and ends it when the window goes. Calls reach the provider on any
// thread; each is carried out on the window's thread (through a message
// window of its own), where the tree and the Context live. A fragment keeps
// only its element's id: once that element has left the latest tree, or the
// window has gone, it answers UIA_E_ELEMENTNOTAVAILABLE.
#pragma once

#include <windows.h>

#include <functional>
#include <span>

#include "ui/toolkit/context.h"

struct IRawElementProviderSimple;

namespace platform::win32 {

class UiaRoot;

class UiaProvider {
 public:
  // On the window's thread, with the context's latest tree and the window's
  // DPI scale. `requestFrame` asks the window for the frame in which a
  // request (a click, a value) acts.
  UiaProvider(HWND hwnd, toolkit::Context& ctx, float scale, std::function<void()> requestFrame);
  ~UiaProvider();  // detaches the COM objects and tells the system the window is gone
  UiaProvider(const UiaProvider&) = delete;
  UiaProvider& operator=(const UiaProvider&) = delete;

  // Whether a WM_GETOBJECT asks for the UI Automation root, and the answer.
  static bool asked(LPARAM lp);
  LRESULT answer(WPARAM wp, LPARAM lp);
  // The tree of the frame just drawn and the window's DPI scale; raises the
  // focus, value and structure events when a client listens.
  void update(std::span<const toolkit::AccessibleNode> nodes, float scale);

 private:
  HWND hwnd_;
  UiaRoot* root_;  // one reference, ours
};

// The provider of a window of this process that answered a UI Automation
// client, with a reference for the caller; null otherwise. For in-process
// checks, which call the provider's interfaces directly.
IRawElementProviderSimple* uiaProviderOf(HWND hwnd);

}  // namespace platform::win32
