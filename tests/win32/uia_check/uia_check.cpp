// A UI Automation client in a process of its own, reading vexo.exe's flyout
// through the system's client API (uiautomationcore.dll) for
// tests/e2e/uia_test.sh:
//   uia_check <ready name> [<name> <file>]
//   waits (60 s at most) for a shown flyout whose tree has an element named
//   <ready name>, then prints "root <control type> <name>" and every element,
//   depth first, one line each:
//       element <depth> <control type> <automation id> <focused 0|1> <name>
//   then "runtime <automation id> <ids...>" for the first element. Given a
//   name and a file, it then holds the first element of that name, says
//   "holding <control type>", waits for the file to exist (the script closes
//   the flyout meanwhile) and reads its name again: "after <hr in hex>
//   <variant type>". (It is started before the flyout opens, and reads and
//   holds in one process: under Wine a program starting now and then takes
//   the activation, and the flyout closes on losing it.)
// Exit status 1 when the flyout or the provider cannot be reached; a call
// that has not returned after 30 s prints "stuck <function>" and ends the
// program with status 3 (a hung provider fails the test at once). Console
// program.
//
// The client API of Wine 8 answers properties (no bounding rectangle and no
// pattern properties), navigation and runtime ids, but neither finding by a
// string condition nor any control pattern: the tree is walked here, and
// tests/win32/uia_inprocess_check calls the patterns from inside.
#include <windows.h>
#include <ole2.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>

#include "base/win32/wide.h"

namespace {

DECLARE_HANDLE(HUIANODE);
enum ConditionType { kConditionTrue = 0 };
struct UiaCondition {
  int conditionType;
};
struct UiaCacheRequest {
  UiaCondition* viewCondition;
  int scope;
  PROPERTYID* properties;
  int propertyCount;
  PATTERNID* patterns;
  int patternCount;
  int elementMode;
};
constexpr int kTreeScopeElement = 1;
constexpr int kElementModeFull = 1;

struct Client {
  HRESULT(WINAPI* nodeFromHandle)(HWND, HUIANODE*) = nullptr;
  HRESULT(WINAPI* getPropertyValue)(HUIANODE, PROPERTYID, VARIANT*) = nullptr;
  HRESULT(WINAPI* getRuntimeId)(HUIANODE, SAFEARRAY**) = nullptr;
  HRESULT(WINAPI* navigate)(HUIANODE, int, UiaCondition*, UiaCacheRequest*, SAFEARRAY**, BSTR*) = nullptr;
  HRESULT(WINAPI* nodeFromVariant)(VARIANT*, HUIANODE*) = nullptr;
  BOOL(WINAPI* nodeRelease)(HUIANODE) = nullptr;
};
Client api;

// The call under way, for the watchdog.
std::atomic<const char*> pendingCall{nullptr};
std::atomic<ULONGLONG> pendingSince{0};
struct Pending {
  explicit Pending(const char* name) {
    pendingSince = GetTickCount64();
    pendingCall = name;
  }
  ~Pending() { pendingCall = nullptr; }
};
DWORD WINAPI watchdog(void*) {
  for (;;) {
    Sleep(500);
    const char* name = pendingCall.load();
    if (name && GetTickCount64() - pendingSince.load() > 30000) {
      std::printf("stuck %s\n", name);
      std::fflush(stdout);
      TerminateProcess(GetCurrentProcess(), 3);
    }
  }
}
HRESULT propertyOf(HUIANODE node, PROPERTYID id, VARIANT* v) {
  Pending p("UiaGetPropertyValue");
  return api.getPropertyValue(node, id, v);
}
void release(HUIANODE node) {
  Pending p("UiaNodeRelease");
  api.nodeRelease(node);
}

template <class F>
void load(HMODULE dll, F& fn, const char* name) {
  fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

std::string text(HUIANODE node, PROPERTYID id) {
  VARIANT v;
  VariantInit(&v);
  std::string s;
  if (SUCCEEDED(propertyOf(node, id, &v)) && v.vt == VT_BSTR && v.bstrVal)
    s = base::narrow(std::wstring_view(v.bstrVal, SysStringLen(v.bstrVal)));
  VariantClear(&v);
  return s;
}
long number(HUIANODE node, PROPERTYID id) {
  VARIANT v;
  VariantInit(&v);
  long n = -1;
  if (SUCCEEDED(propertyOf(node, id, &v))) {
    if (v.vt == VT_I4) n = v.lVal;
    if (v.vt == VT_BOOL) n = v.boolVal ? 1 : 0;
  }
  VariantClear(&v);
  return n;
}

// The node the navigation reaches, or null.
HUIANODE step(HUIANODE from, NavigateDirection direction) {
  UiaCondition all{kConditionTrue};
  UiaCacheRequest request{&all, kTreeScopeElement, nullptr, 0, nullptr, 0, kElementModeFull};
  SAFEARRAY* data = nullptr;
  BSTR tree = nullptr;
  HUIANODE to = nullptr;
  HRESULT hr;
  {
    Pending p("UiaNavigate");
    hr = api.navigate(from, direction, &all, &request, &data, &tree);
  }
  if (SUCCEEDED(hr) && data) {
    LONG at[2] = {0, 0};
    VARIANT v;
    VariantInit(&v);
    Pending p("UiaHUiaNodeFromVariant");
    if (SUCCEEDED(SafeArrayGetElement(data, at, &v))) api.nodeFromVariant(&v, &to);
    VariantClear(&v);
  }
  if (data) SafeArrayDestroy(data);
  SysFreeString(tree);
  return to;
}

// Depth first below `node`; visit returns false to stop, keeping the node
// (the caller releases it).
bool walk(HUIANODE node, int depth, const std::function<bool(HUIANODE, int)>& visit) {
  for (HUIANODE child = step(node, NavigateDirection_FirstChild); child;) {
    if (!visit(child, depth)) return false;
    if (!walk(child, depth + 1, visit)) return false;
    HUIANODE next = step(child, NavigateDirection_NextSibling);
    release(child);
    child = next;
  }
  return true;
}

// The shown flyout (a hidden window of its class may be there too).
HWND flyout() {
  for (const wchar_t* cls : {L"VexoFlyout", L"VexoFlyoutShadow"}) {
    for (HWND h = FindWindowExW(nullptr, nullptr, cls, nullptr); h; h = FindWindowExW(nullptr, h, cls, nullptr)) {
      if (IsWindowVisible(h)) return h;
    }
  }
  return nullptr;
}

void printRuntimeId(HUIANODE node, const std::string& id) {
  SAFEARRAY* ids = nullptr;
  HRESULT hr;
  {
    Pending p("UiaGetRuntimeId");
    hr = api.getRuntimeId(node, &ids);
  }
  if (FAILED(hr) || !ids) return;
  LONG low = 0, high = -1;
  SafeArrayGetLBound(ids, 1, &low);
  SafeArrayGetUBound(ids, 1, &high);
  std::printf("runtime %s", id.c_str());
  for (LONG i = low; i <= high; i++) {
    int part = 0;
    SafeArrayGetElement(ids, &i, &part);
    std::printf(" %d", part);
  }
  std::printf("\n");
  SafeArrayDestroy(ids);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  HMODULE dll = LoadLibraryW(L"uiautomationcore.dll");
  if (!dll) return 1;
  load(dll, api.nodeFromHandle, "UiaNodeFromHandle");
  load(dll, api.getPropertyValue, "UiaGetPropertyValue");
  load(dll, api.getRuntimeId, "UiaGetRuntimeId");
  load(dll, api.navigate, "UiaNavigate");
  load(dll, api.nodeFromVariant, "UiaHUiaNodeFromVariant");
  load(dll, api.nodeRelease, "UiaNodeRelease");
  if (HANDLE t = CreateThread(nullptr, 0, watchdog, nullptr, 0, nullptr)) CloseHandle(t);
  const std::string ready = argc > 1 ? base::narrow(argv[1]) : std::string();
  HUIANODE root = nullptr;
  HRESULT hr = E_HANDLE;
  for (int i = 0; i < 600 && !root; i++) {
    HWND window = flyout();
    if (window) {
      Pending p("UiaNodeFromHandle");
      hr = api.nodeFromHandle(window, &root);
    }
    if (window && SUCCEEDED(hr) && root) {
      bool found = ready.empty();
      walk(root, 0, [&](HUIANODE node, int) { return !(found = found || text(node, UIA_NamePropertyId) == ready); });
      if (found) break;
      release(root);
      root = nullptr;
    }
    Sleep(100);
  }
  if (!root) {
    std::printf("no provider %08lx\n", static_cast<unsigned long>(hr));
    return 1;
  }
  std::printf("root %ld %s\n", number(root, UIA_ControlTypePropertyId), text(root, UIA_NamePropertyId).c_str());
  std::fflush(stdout);
  int status = 0;
  bool first = true;
  walk(root, 0, [&](HUIANODE node, int depth) {
    std::string id = text(node, UIA_AutomationIdPropertyId);
    std::printf("element %d %ld %s %ld %s\n", depth, number(node, UIA_ControlTypePropertyId), id.c_str(),
                number(node, UIA_HasKeyboardFocusPropertyId), text(node, UIA_NamePropertyId).c_str());
    if (first) printRuntimeId(node, id);
    first = false;
    return true;
  });
  if (argc > 3) {
    std::string name = base::narrow(argv[2]);
    HUIANODE held = nullptr;
    walk(root, 0, [&](HUIANODE node, int) {
      if (text(node, UIA_NamePropertyId) != name) return true;
      held = node;
      return false;
    });
    if (!held) {
      std::printf("missing %s\n", name.c_str());
      status = 1;
    } else {
      std::printf("holding %ld\n", number(held, UIA_ControlTypePropertyId));
      std::fflush(stdout);
      for (int i = 0; i < 600 && GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES; i++) Sleep(100);
      VARIANT v;
      VariantInit(&v);
      hr = propertyOf(held, UIA_NamePropertyId, &v);
      std::printf("after %08lx %d\n", static_cast<unsigned long>(hr), v.vt);
      VariantClear(&v);
      release(held);
    }
  }
  std::fflush(stdout);
  release(root);
  Pending p("CoUninitialize");
  CoUninitialize();
  return status;
}
