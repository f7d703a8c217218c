// vexo.exe's own application with a UI Automation client inside the
// process, for tests/e2e/uia_test.sh: what Wine 8's client API cannot do
// from another process (control patterns, bounding rectangles, focus) is
// called here directly on the flyout's provider, from a thread of its own as
// the system would. The application runs as vexo.exe does (same options);
// the client, once the flyout is shown:
//   finds the slider named 亮度, waits for a value read from the monitor:
//     "brightness <value> <min> <max>", "bounds <x> <y> <w> <h>" (screen pixels)
//   sets it to 37 through RangeValue: "set 37"
//   moves the keyboard focus to it: "focus <yes|no>"
//   invokes the button 高级 and waits for the tabs: "tab <name> <selected 0|1>"
//     each, "container <control type>" of the first, "selection <name>"
//   "gone <hr>": a fragment of an element the new tree no longer lists
//   selects tabs until one shows the switch 启用软件调光与色温, toggles it
//     on: "toggled <state>"; sets the slider 软件调光 it brings to 50:
//     "dimmed 50"
//   each step also checks the events the provider raised (recorded in place
//     of the system's functions: no client listens under Wine 8)
//   stalls the window's thread (a task that waits for the client) and asks
//     the root for its name meanwhile: "stalled <hr>", UIA_E_TIMEOUT after
//     the provider's time-out instead of a hang; once the thread runs again
//     the root answers: "after stall <hr>"
//   waits for the file named by VEXO_UIA_GO, closes the flyout, then reads the
//     held fragments: "after window <hr of the root> <hr of the switch>"
//     (its window may stay, hidden, for the next flyout: the provider goes
//     with the flyout all the same)
// Each check also prints "ok <what>" or "FAIL <what>"; "client done <failures>"
// ends the client's part (console program), and the script quits the application as a user would.
#include <windows.h>
#include <ole2.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wrl/client.h>

#include "app/shell/main.h"
#include "app/shell/package.h"
#include "base/files.h"
#include "base/win32/wide.h"
#include "platform/win32/application.h"
#include "platform/win32/uia_api.h"
#include "platform/win32/uia_provider.h"

namespace {

using Microsoft::WRL::ComPtr;
using platform::win32::kUiaElementNotAvailable;
using Fragment = ComPtr<IRawElementProviderFragment>;

int failures = 0;
platform::win32::Application* theApplication = nullptr;

void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
}
void expect(bool ok, const std::string& what) {
  if (!ok) failures++;
  say("%s %s", ok ? "ok" : "FAIL", what.c_str());
}
// until(f): f() true within about 40 s (a loaded machine), polled.
bool until(const std::function<bool()>& f) {
  for (int i = 0; i < 800; i++) {
    if (f()) return true;
    Sleep(50);
  }
  return false;
}

std::string stringOf(IRawElementProviderFragment* f, PROPERTYID id) {
  ComPtr<IRawElementProviderSimple> simple;
  VARIANT v;
  VariantInit(&v);
  std::string text;
  if (SUCCEEDED(f->QueryInterface(IID_PPV_ARGS(&simple))) && SUCCEEDED(simple->GetPropertyValue(id, &v)) &&
      v.vt == VT_BSTR)
    text = base::narrow(std::wstring_view(v.bstrVal, SysStringLen(v.bstrVal)));
  VariantClear(&v);
  return text;
}
std::string nameOf(IRawElementProviderFragment* f) { return stringOf(f, UIA_NamePropertyId); }
std::string idOf(IRawElementProviderFragment* f) { return stringOf(f, UIA_AutomationIdPropertyId); }
long intOf(IRawElementProviderFragment* f, PROPERTYID id) {
  ComPtr<IRawElementProviderSimple> simple;
  VARIANT v;
  VariantInit(&v);
  long n = -1;
  if (SUCCEEDED(f->QueryInterface(IID_PPV_ARGS(&simple))) && SUCCEEDED(simple->GetPropertyValue(id, &v))) {
    if (v.vt == VT_I4) n = v.lVal;
    if (v.vt == VT_BOOL) n = v.boolVal ? 1 : 0;
  }
  VariantClear(&v);
  return n;
}
// Every fragment below `from`, depth first.
void collect(IRawElementProviderFragment* from, std::vector<Fragment>& out) {
  Fragment child;
  from->Navigate(NavigateDirection_FirstChild, &child);
  while (child) {
    out.push_back(child);
    collect(child.Get(), out);
    Fragment next;
    child->Navigate(NavigateDirection_NextSibling, &next);
    child = next;
  }
}
Fragment find(IRawElementProviderFragment* root, const std::string& name, long controlType) {
  std::vector<Fragment> all;
  collect(root, all);
  for (Fragment& f : all)
    if (intOf(f.Get(), UIA_ControlTypePropertyId) == controlType && nameOf(f.Get()) == name) return f;
  return nullptr;
}
template <class P>
ComPtr<P> pattern(IRawElementProviderFragment* f, PATTERNID id) {
  ComPtr<IRawElementProviderSimple> simple;
  ComPtr<IUnknown> unknown;
  ComPtr<P> p;
  if (SUCCEEDED(f->QueryInterface(IID_PPV_ARGS(&simple))) && SUCCEEDED(simple->GetPatternProvider(id, &unknown)) &&
      unknown)
    unknown.As(&p);
  return p;
}

// The shown flyout (a hidden window of its class may be there too).
// The events the provider raises, recorded instead of the system's (whose
// clients never listen under Wine 8): "event <id> <automation id>",
// "property <id> <from> <to> <automation id>", "structure <change type>".
std::mutex raisedMutex;
std::vector<std::string> raised;
platform::win32::UiaCore recording;

std::string automationIdOf(IRawElementProviderSimple* el) {
  VARIANT v;
  VariantInit(&v);
  std::string id;
  if (el && SUCCEEDED(el->GetPropertyValue(UIA_AutomationIdPropertyId, &v)) && v.vt == VT_BSTR)
    id = base::narrow(v.bstrVal);
  VariantClear(&v);
  return id;
}
void record(std::string line) {
  std::lock_guard lock(raisedMutex);
  raised.push_back(std::move(line));
}
double numberIn(const VARIANT& v) { return v.vt == VT_R8 ? v.dblVal : v.vt == VT_I4 ? v.lVal : -1; }
BOOL WINAPI listening() { return TRUE; }
HRESULT WINAPI raiseEvent(IRawElementProviderSimple* el, EVENTID id) {
  record("event " + std::to_string(id) + " " + automationIdOf(el));
  return S_OK;
}
HRESULT WINAPI raiseProperty(IRawElementProviderSimple* el, PROPERTYID id, VARIANT from, VARIANT to) {
  char values[64];
  std::snprintf(values, sizeof values, " %g %g ", numberIn(from), numberIn(to));
  record("property " + std::to_string(id) + values + automationIdOf(el));
  return S_OK;
}
HRESULT WINAPI raiseStructure(IRawElementProviderSimple*, int type, int*, int) {
  record("structure " + std::to_string(type));
  return S_OK;
}
// Whether the provider raised that line (waiting for it).
bool wasRaised(const std::string& line) {
  return until([&] {
    std::lock_guard lock(raisedMutex);
    for (const std::string& r : raised)
      if (r == line) return true;
    return false;
  });
}

HWND flyoutWindow() {
  for (const wchar_t* cls : {L"VexoFlyout", L"VexoFlyoutShadow"}) {
    for (HWND h = FindWindowExW(nullptr, nullptr, cls, nullptr); h; h = FindWindowExW(nullptr, h, cls, nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(h, &pid);
      if (IsWindowVisible(h) && pid == GetCurrentProcessId()) return h;
    }
  }
  return nullptr;
}

void client() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  HWND hwnd = nullptr;
  if (!until([&] { return (hwnd = flyoutWindow()) != nullptr; })) {
    expect(false, "the flyout is shown");
    return;
  }
  // What a client's first request does: the window makes its provider.
  SendMessageW(hwnd, WM_GETOBJECT, 0, platform::win32::kUiaRootObjectId);
  ComPtr<IRawElementProviderSimple> rootSimple;
  rootSimple.Attach(platform::win32::uiaProviderOf(hwnd));
  ComPtr<IRawElementProviderFragmentRoot> root;
  Fragment rootFragment;
  if (!rootSimple || FAILED(rootSimple.As(&root)) || FAILED(rootSimple.As(&rootFragment))) {
    expect(false, "the flyout has a fragment root");
    return;
  }

  // The brightness slider, once the monitor's value is read.
  Fragment slider;
  ComPtr<platform::win32::IRangeValueProvider> range;
  double value = 0, low = -1, high = -1;
  until([&] {
    slider = find(rootFragment.Get(), "亮度", platform::win32::kUiaSlider);
    range = slider ? pattern<platform::win32::IRangeValueProvider>(slider.Get(), UIA_RangeValuePatternId) : nullptr;
    return range && SUCCEEDED(range->get_Value(&value)) && value > 0;
  });
  expect(range != nullptr, "the slider 亮度 has RangeValue");
  if (!range) return;
  range->get_Minimum(&low);
  range->get_Maximum(&high);
  say("brightness %g %g %g", value, low, high);
  UiaRect r{};
  slider->get_BoundingRectangle(&r);
  say("bounds %.0f %.0f %.0f %.0f", r.left, r.top, r.width, r.height);
  expect(range->SetValue(150) == E_INVALIDARG, "a value out of range is refused");
  expect(SUCCEEDED(range->SetValue(37)), "RangeValue SetValue");
  say("set 37");
  expect(until([&] { return SUCCEEDED(range->get_Value(&value)) && value == 37; }), "the slider shows 37");
  expect(!pattern<platform::win32::IToggleProvider>(slider.Get(), UIA_TogglePatternId), "a slider has no Toggle");
  const std::string sliderId = idOf(slider.Get());
  expect(wasRaised("property 30047 60 37 " + sliderId), "the new value is raised as RangeValue's value changing");

  // Focus by request, seen by the element and by the root.
  expect(SUCCEEDED(slider->SetFocus()), "SetFocus");
  bool focused = until([&] {
    Fragment f;
    return intOf(slider.Get(), UIA_HasKeyboardFocusPropertyId) == 1 && SUCCEEDED(root->GetFocus(&f)) && f &&
           idOf(f.Get()) == idOf(slider.Get());
  });
  say("focus %s", focused ? "yes" : "no");
  expect(focused, "the focus moved to the slider");
  expect(wasRaised("event 20005 " + sliderId), "the focus change is raised");
  // The window may still move as it settles: the bounds are read each time.
  bool hit = until([&] {
    Fragment at;
    UiaRect now{};
    slider->get_BoundingRectangle(&now);
    root->ElementProviderFromPoint(now.left + now.width / 2, now.top + now.height / 2, &at);
    return at && idOf(at.Get()) == idOf(slider.Get());
  });
  expect(hit, "the element at the slider's centre is the slider");

  // 高级 opens the tabs.
  std::vector<Fragment> before;
  collect(rootFragment.Get(), before);
  Fragment advanced = find(rootFragment.Get(), "高级", platform::win32::kUiaButton);
  auto invoke = advanced ? pattern<platform::win32::IInvokeProvider>(advanced.Get(), UIA_InvokePatternId) : nullptr;
  expect(invoke && SUCCEEDED(invoke->Invoke()), "Invoke 高级");
  std::vector<Fragment> tabs;
  until([&] {
    std::vector<Fragment> all;
    collect(rootFragment.Get(), all);
    tabs.clear();
    for (Fragment& f : all)
      if (intOf(f.Get(), UIA_ControlTypePropertyId) == platform::win32::kUiaTabItem) tabs.push_back(f);
    return !tabs.empty();
  });
  expect(!tabs.empty(), "the tab items appear");
  expect(wasRaised("event 20009 " + idOf(advanced.Get())), "the invoke is raised");
  expect(wasRaised("structure 2"), "the new elements are raised as the root's children invalidated");
  for (Fragment& t : tabs) {
    auto item = pattern<platform::win32::ISelectionItemProvider>(t.Get(), UIA_SelectionItemPatternId);
    BOOL selected = FALSE;
    if (item) item->get_IsSelected(&selected);
    say("tab %s %d", nameOf(t.Get()).c_str(), selected ? 1 : 0);
  }
  if (!tabs.empty()) {
    auto item = pattern<platform::win32::ISelectionItemProvider>(tabs[0].Get(), UIA_SelectionItemPatternId);
    ComPtr<IRawElementProviderSimple> container;
    if (item) item->get_SelectionContainer(&container);
    VARIANT v;
    VariantInit(&v);
    if (container) container->GetPropertyValue(UIA_ControlTypePropertyId, &v);
    say("container %ld", v.vt == VT_I4 ? v.lVal : -1L);
    Fragment list;
    if (container) container.As(&list);
    auto selection = list ? pattern<platform::win32::ISelectionProvider>(list.Get(), UIA_SelectionPatternId) : nullptr;
    SAFEARRAY* chosen = nullptr;
    if (selection && SUCCEEDED(selection->GetSelection(&chosen)) && chosen) {
      LONG i = 0;
      IUnknown* first = nullptr;
      Fragment f;
      if (SUCCEEDED(SafeArrayGetElement(chosen, &i, &first)) && first) {
        first->QueryInterface(IID_PPV_ARGS(&f));
        first->Release();
      }
      say("selection %s", f ? nameOf(f.Get()).c_str() : "-");
      SafeArrayDestroy(chosen);
    }
  }

  // Fragments of elements the latest tree no longer lists.
  int gone = 0;
  HRESULT goneHr = S_OK;
  for (Fragment& f : before) {
    ComPtr<IRawElementProviderSimple> simple;
    f.As(&simple);
    VARIANT v;
    VariantInit(&v);
    HRESULT hr = simple->GetPropertyValue(UIA_NamePropertyId, &v);
    VariantClear(&v);
    if (FAILED(hr)) {
      gone++;
      goneHr = hr;
    }
  }
  say("gone %d %08lx", gone, static_cast<unsigned long>(goneHr));
  expect(gone > 0 && goneHr == kUiaElementNotAvailable, "an element gone from the tree is not available");

  // The dimming switch, on whichever tab shows it.
  Fragment dimming;
  for (size_t k = 0; k <= tabs.size() && !dimming; k++) {
    if (k > 0) {
      auto item = pattern<platform::win32::ISelectionItemProvider>(tabs[k - 1].Get(), UIA_SelectionItemPatternId);
      if (item) item->Select();
      until([&] {
        BOOL selected = FALSE;
        return item && SUCCEEDED(item->get_IsSelected(&selected)) && selected;
      });
    }
    until([&] { return (dimming = find(rootFragment.Get(), "启用软件调光与色温", platform::win32::kUiaButton)); });
  }
  auto toggle = dimming ? pattern<platform::win32::IToggleProvider>(dimming.Get(), UIA_TogglePatternId) : nullptr;
  expect(toggle != nullptr, "the dimming switch has Toggle");
  if (!toggle) return;
  expect(!pattern<platform::win32::IInvokeProvider>(dimming.Get(), UIA_InvokePatternId), "a switch has no Invoke");
  int state = -1;
  toggle->get_ToggleState(&state);
  expect(state == platform::win32::kUiaToggleOff, "the switch starts off");
  expect(SUCCEEDED(toggle->Toggle()), "Toggle");
  until([&] { return SUCCEEDED(toggle->get_ToggleState(&state)) && state == platform::win32::kUiaToggleOn; });
  say("toggled %d", state);
  expect(wasRaised("property 30086 0 1 " + idOf(dimming.Get())), "the switch turning on is raised");
  // Dimming applies once adjusted: its own slider, shown now.
  Fragment soft;
  until([&] { return (soft = find(rootFragment.Get(), "软件调光", platform::win32::kUiaSlider)); });
  auto softRange = soft ? pattern<platform::win32::IRangeValueProvider>(soft.Get(), UIA_RangeValuePatternId) : nullptr;
  expect(softRange && SUCCEEDED(softRange->SetValue(50)), "the software dimming slider takes 50");
  expect(softRange && until([&] { return SUCCEEDED(softRange->get_Value(&value)) && value == 50; }),
         "the software dimming slider shows 50");
  say("dimmed 50");

  // A window thread busy elsewhere: the call gives up rather than hang the
  // client, and the thread stays busy until the client has its answer.
  std::atomic<bool> stalling{false}, answered{false};
  theApplication->post([&] {
    stalling = true;
    for (int i = 0; i < 1200 && !answered; i++) Sleep(50);
  });
  until([&] { return stalling.load(); });
  VARIANT name;
  VariantInit(&name);
  const HRESULT stalledHr = rootSimple->GetPropertyValue(UIA_NamePropertyId, &name);
  VariantClear(&name);
  answered = true;
  say("stalled %08lx", static_cast<unsigned long>(stalledHr));
  expect(stalledHr == platform::win32::kUiaTimeout, "a call while the window's thread is busy times out");
  HRESULT afterHr = E_FAIL;
  until([&] {
    VariantInit(&name);
    afterHr = rootSimple->GetPropertyValue(UIA_NamePropertyId, &name);
    VariantClear(&name);
    return SUCCEEDED(afterHr);
  });
  say("after stall %08lx", static_cast<unsigned long>(afterHr));
  expect(SUCCEEDED(afterHr), "once the thread runs again the root answers");

  // Once the script has seen the ramp: the window goes, the fragments stay.
  std::wstring go = base::wide(getenv("VEXO_UIA_GO") ? getenv("VEXO_UIA_GO") : "");
  until([&] { return !go.empty() && GetFileAttributesW(go.c_str()) != INVALID_FILE_ATTRIBUTES; });
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  // Gone, or hidden and kept for the next flyout.
  until([&] { return !IsWindowVisible(hwnd); });
  VARIANT v;
  VariantInit(&v);
  HRESULT rootHr = rootSimple->GetPropertyValue(UIA_NamePropertyId, &v);
  VariantClear(&v);
  HRESULT switchHr = toggle->get_ToggleState(&state);
  say("after window %08lx %08lx", static_cast<unsigned long>(rootHr), static_cast<unsigned long>(switchHr));
  expect(rootHr == kUiaElementNotAvailable && switchHr == kUiaElementNotAvailable,
         "after the window, calls answer UIA_E_ELEMENTNOTAVAILABLE");
}

}  // namespace

int wmain() {
  if (const platform::win32::UiaCore* system = platform::win32::systemUiaCore()) {
    recording = *system;
    recording.clientsAreListening = listening;
    recording.raiseAutomationEvent = raiseEvent;
    recording.raisePropertyChangedEvent = raiseProperty;
    recording.raiseStructureChangedEvent = raiseStructure;
    platform::win32::overrideUiaCore(&recording);
  }
  platform::win32::Application application(app::kPackage);
  theApplication = &application;
  app::Io io{base::standardOutput(), base::standardError()};
  std::thread checks([] {
    client();
    say("client done %d", failures);
  });
  int status = app::main(platform::win32::commandLine(), application, io);
  checks.join();
  return status != 0 ? status : failures != 0;
}
