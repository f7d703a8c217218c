// The UI Automation provider: COM objects for the window's fragment root
// and its elements, reading a copy of the latest accessibility tree.
//
// Threading: the provider does not ask for ProviderOptions_UseComThreading
// (Wine 8 honours it but hangs a client navigating into the fragments), so
// calls come on whatever thread the system uses; each is carried to the
// window's thread (platform/call_relay.h, woken by a message posted to a
// message window of the provider's own) and runs there, where the tree copy
// and the Context are used. A client waits at most kCallTimeout for it
// (UIA_E_TIMEOUT after that, so a busy window thread never hangs a screen
// reader), and at most kMaxQueuedCalls wait at once. Calls made on the
// window's thread (events raised there) run at once.
// Lifetime: elements hold a reference to the root and the id of their
// element; the root holds no element, so there are no cycles. Once the
// window is gone the root is detached and every call answers
// UIA_E_ELEMENTNOTAVAILABLE, however long clients hold on to it.
#include "platform/win32/uia_provider.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdio>
#include <mutex>
#include <new>
#include <type_traits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/trace.h"
#include "platform/call_relay.h"
#include "base/win32/wide.h"
#include "platform/win32/system_function.h"
#include "platform/win32/uia_api.h"
#include "platform/win32/window_class.h"

namespace platform::win32 {

using toolkit::AccessibleNode;
using toolkit::Id;
using Role = AccessibleNode::Role;

namespace {
// Null means the system's functions. uiaCore() reads it anew on each call, so an override takes
// effect at the next lookup. Only the pointer is kept, so the table given to overrideUiaCore must
// stay alive while it is set.
std::atomic<const UiaCore*> overridden{nullptr};
}  // namespace

const UiaCore* uiaCore() {
  const UiaCore* core = overridden.load();
  return core ? core : systemUiaCore();
}

void overrideUiaCore(const UiaCore* core) { overridden = core; }

const UiaCore* systemUiaCore() {
  // The static initializer runs once even when several threads arrive together, and its result is
  // final: a failed load is remembered as null and not tried again. The library is not freed, so
  // the function pointers stay valid for the process.
  static const UiaCore* core = []() -> const UiaCore* {
    HMODULE dll = LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dll) return nullptr;
    static UiaCore c;
    // Each pointer is cast to the type of the field it is loaded into. GetProcAddress answers null
    // for a function the library lacks, and the field then stays null for callers to test.
    auto load = [dll](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    };
    load(c.returnRawElementProvider, "UiaReturnRawElementProvider");
    load(c.hostProviderFromHwnd, "UiaHostProviderFromHwnd");
    load(c.clientsAreListening, "UiaClientsAreListening");
    load(c.raiseAutomationEvent, "UiaRaiseAutomationEvent");
    load(c.raisePropertyChangedEvent, "UiaRaiseAutomationPropertyChangedEvent");
    load(c.raiseStructureChangedEvent, "UiaRaiseStructureChangedEvent");
    // returnRawElementProvider is the one function the table cannot do without: answer() and the
    // provider's destructor call it with no null test. An override therefore has to fill it too,
    // while the others may stay null.
    return c.returnRawElementProvider ? &c : nullptr;
  }();
  return core;
}

namespace {

constexpr const wchar_t* kCallClassName = L"VexoUiaCalls";

// The final return serves plain groups: one with a menu is presented as a button, one without as a
// group. A role missing from the switch would end there as well.
int controlTypeOf(const AccessibleNode& n) {
  switch (n.role) {
    case Role::kText: return kUiaText;
    case Role::kButton:
    case Role::kSwitch: return kUiaButton;
    case Role::kSlider: return kUiaSlider;
    case Role::kTextInput:
    case Role::kTimeInput: return kUiaEdit;
    case Role::kSelect: return kUiaComboBox;
    case Role::kSpinner: return kUiaProgressBar;
    case Role::kTabList: return kUiaTab;
    case Role::kTab: return kUiaTabItem;
    case Role::kGroup: break;
  }
  return n.hasMenu ? kUiaButton : kUiaGroup;
}

bool hasValuePattern(Role r) { return r == Role::kTextInput || r == Role::kTimeInput || r == Role::kSelect; }
bool hasInvokePattern(const AccessibleNode& n) {
  // A switch acts through Toggle and a tab through SelectionItem.
  return (n.actions & AccessibleNode::kInvoke) && n.role != Role::kSwitch && n.role != Role::kTab;
}

// VARIANT_TRUE is -1, not 1, so a C++ bool cannot be stored in boolVal directly.
void setBool(VARIANT* v, bool b) {
  v->vt = VT_BOOL;
  v->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}
void setInt(VARIANT* v, int i) {
  v->vt = VT_I4;
  v->lVal = i;
}
void setDouble(VARIANT* v, double d) {
  v->vt = VT_R8;
  v->dblVal = d;
}
// The BSTR belongs to the variant, and whoever receives the variant frees it with VariantClear.
// The length is passed explicitly, so an empty string still gives a valid, empty BSTR.
void setString(VARIANT* v, const std::wstring& s) {
  v->vt = VT_BSTR;
  v->bstrVal = SysAllocStringLen(s.data(), UINT(s.size()));
}

// The automation id in lower-case hex without padding: 255 becomes "ff". A 64-bit id takes at most
// 16 digits, so with its terminator it fits the 24 characters.
std::wstring hexOf(Id id) {
  wchar_t buf[24];
  std::swprintf(buf, 24, L"%llx", static_cast<unsigned long long>(id));
  return buf;
}

// The windows of this process that have a provider, for uiaProviderOf.
std::mutex registryMutex;
// Used only with registryMutex held. The entries are plain pointers without a reference, so a
// provider has to take its entry out before it releases the root.
std::vector<std::pair<HWND, UiaRoot*>>& registry() {
  static std::vector<std::pair<HWND, UiaRoot*>> r;
  return r;
}

// How long a client's call waits for the window's thread: a frame takes
// milliseconds, a menu or a mode switch's prompt a little more.
constexpr std::chrono::milliseconds kCallTimeout{2000};
// Clients ask one element at a time; more than this waiting is a stall.
constexpr size_t kMaxQueuedCalls = 64;

UINT callMessage() {
  // A registered message has a number no other registered string shares, and it lies outside the
  // WM_USER and WM_APP ranges.
  static const UINT kMsg = RegisterWindowMessageW(L"VexoUiaCall");
  return kMsg;
}

// The one answer given by both the root and the elements. It touches no window state, so it needs
// no trip to the window's thread.
HRESULT serverSide(ProviderOptions* out) {
  if (!out) return E_POINTER;
  *out = ProviderOptions_ServerSideProvider;
  return S_OK;
}

LRESULT CALLBACK callWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The relay lives in the root, which outlives this window (detach()
  // destroys it first), so a message still queued finds it or nothing.
  if (msg == callMessage() && lp) {
    reinterpret_cast<CallRelay*>(lp)->runQueued();
    return 1;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Wine 8's RPC server can miss the end of the last call on an interface it
// unregisters (RpcServerUnregisterIf then waits forever), and COM holds its
// interface lock meanwhile: no object in the process could be marshalled
// again, so every client call and the window's next WM_GETOBJECT would hang.
// Wine's UI Automation unregisters its node and provider interfaces whenever
// their last stub goes, after nearly every client call; a table-strong marshal
// of each, kept for the process, keeps them registered.
class WineUiaAnchor final : public IUnknown {
 public:
  static constexpr IID kIids[] = {
      {0x57865755, 0x6c05, 0x4522, {0x98, 0xdf, 0x4c, 0xa6, 0x58, 0xb7, 0x68, 0xef}},  // IWineUiaProvider
      {0xbccb6799, 0xd831, 0x4057, {0xbd, 0x50, 0x64, 0x25, 0x82, 0x3f, 0xf1, 0xa3}},  // IWineUiaNode
  };
  // Never called through: nobody unmarshals the kept streams.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Both Wine interfaces are answered with this same IUnknown pointer, which is enough for
    // marshalling because their methods are not called. No reference is counted, as the object is
    // static.
    if (iid != IID_IUnknown && iid != kIids[0] && iid != kIids[1]) return E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  // Fixed counts, because the anchor is a function's static object that nobody may delete. They
  // only have to be non-zero.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

void keepWineUiaInterfacesRegistered() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!underWine()) return;
    static WineUiaAnchor anchor;
    int64_t index = 0;
    for (const IID& iid : WineUiaAnchor::kIids) {
      IStream* stream = nullptr;
      HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
      if (SUCCEEDED(hr)) hr = CoMarshalInterface(stream, iid, &anchor, MSHCTX_LOCAL, nullptr, MSHLFLAGS_TABLESTRONG);
      if (FAILED(hr) && stream) stream->Release();
      base::traceMark("uia-kept", {index++, int64_t(uint32_t(hr))});
    }
  });
}

}  // namespace

class UiaElement;

// The provider's COM objects go when their last reference does.
template <class T>
ULONG releaseOf(T* self, std::atomic<ULONG>& refs) {
  // The new count is taken from the decrement itself into a local. The counter is a member of
  // self, so reading it again could touch an object that another thread has just deleted.
  ULONG left = --refs;
  if (left == 0) delete self;
  return left;
}

class UiaRoot final : public IRawElementProviderSimple,
                      public IRawElementProviderFragment,
                      public IRawElementProviderFragmentRoot {
 public:
  // Has to run on the window's thread: thread_ records it, and a window's messages are handled on
  // the thread that created it. The count starts at one, which belongs to the UiaProvider.
  UiaRoot(HWND hwnd, toolkit::Context& ctx, std::function<void()> requestFrame)
      : hwnd_(hwnd), ctx_(&ctx), requestFrame_(std::move(requestFrame)), thread_(GetCurrentThreadId()) {
    // If the class or the window cannot be made, calls_ stays null: calls from other threads then
    // answer that the element is not available, while those on the window's thread still work.
    if (registerWindowClass(kCallClassName, callWindowProc, "UI Automation call window").ok())
      calls_ = CreateWindowExW(0, kCallClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                               nullptr);
  }

  // -- On the window's thread --
  void detach() {
    ctx_ = nullptr;
    nodes_.clear();
    index_.clear();
    HWND calls = calls_.exchange(nullptr);
    if (calls) DestroyWindow(calls);
    relay_.close();
  }
  void update(std::span<const AccessibleNode> nodes, float scale, bool events = true);

  // Runs f (returning an HRESULT) on the window's thread while the window is there.
  template <class F>
  HRESULT run(F&& f) {
    auto guarded = [this, &f]() -> HRESULT { return ctx_ ? f() : kUiaElementNotAvailable; };
    if (GetCurrentThreadId() == thread_) return guarded();
    HWND calls = calls_.load();
    if (!calls) return kUiaElementNotAvailable;
    HRESULT result = kUiaElementNotAvailable;
    const std::function<void()> body = [&] { result = guarded(); };
    // Fails when the message window went before it took the call.
    auto wake = [this, calls] { return PostMessageW(calls, callMessage(), 0, reinterpret_cast<LPARAM>(&relay_)) != 0; };
    switch (relay_.call(body, kCallTimeout, wake)) {
      case CallRelay::Outcome::kDone: return result;
      case CallRelay::Outcome::kTimedOut: return kUiaTimeout;
      case CallRelay::Outcome::kRefused: break;
    }
    // A full queue is a stall too; a window gone is no element.
    return calls_.load() ? kUiaTimeout : kUiaElementNotAvailable;
  }
  // In run() only.
  int indexOf(Id id) const {
    auto it = index_.find(id);
    return it == index_.end() ? -1 : it->second;
  }
  const std::vector<AccessibleNode>& nodes() const { return nodes_; }
  toolkit::Context& ctx() { return *ctx_; }
  void requestFrame() {
    if (requestFrame_) requestFrame_();
  }
  UiaRect screenRect(const toolkit::Rect& r) const {
    POINT origin{0, 0};
    ClientToScreen(hwnd_, &origin);
    return {origin.x + r.x * scale_, origin.y + r.y * scale_, r.w * scale_, r.h * scale_};
  }
  // A new element object for nodes_[i], one reference, as interface I.
  template <class I>
  I* element(int i);
  IRawElementProviderFragment* fragmentAt(int i);
  void raise(int event, int i);

  // -- IUnknown --
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // Each base has its own address within the object, so the cast has to name the interface asked
    // for. IUnknown always goes through IRawElementProviderSimple, because COM compares that
    // pointer to tell whether two objects are the same.
    if (iid == IID_IUnknown || iid == __uuidof(IRawElementProviderSimple))
      *out = static_cast<IRawElementProviderSimple*>(this);
    else if (iid == __uuidof(IRawElementProviderFragment))
      *out = static_cast<IRawElementProviderFragment*>(this);
    else if (iid == __uuidof(IRawElementProviderFragmentRoot))
      *out = static_cast<IRawElementProviderFragmentRoot*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return releaseOf(this, refs_); }

  // -- IRawElementProviderSimple --
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* out) override { return serverSide(out); }
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID, IUnknown** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Null with S_OK is how a provider says that it does not support a pattern; the root supports
    // none.
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID id, VARIANT* out) override {
    if (!out) return E_POINTER;
    // A property that the switch does not set stays VT_EMPTY, which tells UI Automation that this
    // provider has no value of its own for it.
    VariantInit(out);
    return run([&] {
      switch (id) {
        case UIA_ControlTypePropertyId: setInt(out, kUiaPane); break;
        case UIA_NamePropertyId: {
          wchar_t title[256];
          // A title longer than 255 characters is cut to fit the buffer. An empty one, or a
          // failure, leaves the name unset.
          int n = GetWindowTextW(hwnd_, title, 256);
          if (n > 0) setString(out, std::wstring(title, n));
          break;
        }
        case UIA_FrameworkIdPropertyId: setString(out, L"Vexo"); break;
        case UIA_ProviderDescriptionPropertyId: setString(out, L"Vexo flyout"); break;
        default: break;
      }
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return run([&] {
      const UiaCore* core = uiaCore();
      // The host provider describes the window itself, and UI Automation merges it with this root.
      // Without the function the answer is null, still with S_OK.
      return core && core->hostProviderFromHwnd ? core->hostProviderFromHwnd(hwnd_, out) : S_OK;
    });
  }

  // -- IRawElementProviderFragment --
  HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction, IRawElementProviderFragment** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return run([&] {
      // The parent and siblings of the root are the host's.
      int found = -1;
      // Top-level nodes have parent -1. For parents -1, 0, -1 the first child is node 0, where the
      // loop stops, and the last is node 2, which overwrites the earlier match because the loop
      // runs on.
      for (int i = 0; i < int(nodes_.size()); i++) {
        if (nodes_[i].parent != -1) continue;
        if (direction == NavigateDirection_LastChild) found = i;
        if (direction == NavigateDirection_FirstChild) {
          found = i;
          break;
        }
      }
      if (found >= 0) *out = fragmentAt(found);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;  // the host's
    // The empty body still does something: run() answers S_OK while the window is there and "not
    // available" once the root is detached.
    return run([] { return S_OK; });
  }
  HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* out) override {
    if (!out) return E_POINTER;
    *out = {};  // the host's
    return run([] { return S_OK; });
  }
  HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetFocus() override {
    return run([] { return S_OK; });
  }
  HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override {
    if (!out) return E_POINTER;
    *out = this;
    AddRef();
    return S_OK;
  }

  // -- IRawElementProviderFragmentRoot --
  HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return run([&] {
      // The reverse of screenRect: with the client area at (100, 200) and scale 1.5, the screen
      // point (130, 245) becomes (20, 30). A point in no element leaves null, which stands for the
      // root itself.
      POINT origin{0, 0};
      ClientToScreen(hwnd_, &origin);
      const float px = float((x - origin.x) / scale_), py = float((y - origin.y) / scale_);
      // Depth first: the last element holding the point is the innermost.
      int found = -1;
      for (int i = 0; i < int(nodes_.size()); i++) {
        const toolkit::Rect& b = nodes_[i].bounds;
        // Left and top edges count as inside, right and bottom edges do not, so a point on the
        // border of two adjoining elements belongs to only one of them.
        if (px >= b.x && px < b.right() && py >= b.y && py < b.y + b.h) found = i;
      }
      if (found >= 0) *out = fragmentAt(found);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return run([&] {
      for (int i = 0; i < int(nodes_.size()); i++)
        if (nodes_[i].focused) *out = fragmentAt(i);
      return S_OK;
    });
  }

 private:
  friend ULONG releaseOf<UiaRoot>(UiaRoot*, std::atomic<ULONG>&);
  // The UiaProvider detaches the root before it gives up its reference, so calls_ is normally null
  // by now, whichever thread drops the last reference.
  ~UiaRoot() {
    if (HWND calls = calls_.exchange(nullptr)) DestroyWindow(calls);
  }

  HWND hwnd_;
  toolkit::Context* ctx_;  // null once detached
  std::function<void()> requestFrame_;
  const DWORD thread_;
  std::atomic<HWND> calls_{nullptr};
  CallRelay relay_{kMaxQueuedCalls};
  std::atomic<ULONG> refs_{1};
  std::vector<AccessibleNode> nodes_;
  std::unordered_map<Id, int> index_;
  float scale_ = 1;
};

class UiaElement final : public IRawElementProviderSimple,
                         public IRawElementProviderFragment,
                         public IInvokeProvider,
                         public IToggleProvider,
                         public IRangeValueProvider,
                         public IValueProvider,
                         public ISelectionItemProvider,
                         public ISelectionProvider,
                         public IExpandCollapseProvider {
 public:
  // The id is kept rather than the index, because an index holds only until the next update. The
  // reference on the root lets the element be called safely after the window has gone.
  UiaElement(UiaRoot* root, Id id) : root_(root), id_(id) { root_->AddRef(); }

  // -- IUnknown --
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // This answers for each interface the class implements, whatever the element's role. Which
    // patterns an element offers is decided in GetPatternProvider.
    if (iid == IID_IUnknown || iid == __uuidof(IRawElementProviderSimple))
      *out = static_cast<IRawElementProviderSimple*>(this);
    else if (iid == __uuidof(IRawElementProviderFragment))
      *out = static_cast<IRawElementProviderFragment*>(this);
    else if (iid == __uuidof(IInvokeProvider))
      *out = static_cast<IInvokeProvider*>(this);
    else if (iid == __uuidof(IToggleProvider))
      *out = static_cast<IToggleProvider*>(this);
    else if (iid == __uuidof(IRangeValueProvider))
      *out = static_cast<IRangeValueProvider*>(this);
    else if (iid == __uuidof(IValueProvider))
      *out = static_cast<IValueProvider*>(this);
    else if (iid == __uuidof(ISelectionItemProvider))
      *out = static_cast<ISelectionItemProvider*>(this);
    else if (iid == __uuidof(ISelectionProvider))
      *out = static_cast<ISelectionProvider*>(this);
    else if (iid == __uuidof(IExpandCollapseProvider))
      *out = static_cast<IExpandCollapseProvider*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return releaseOf(this, refs_); }

  // -- IRawElementProviderSimple --
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* out) override { return serverSide(out); }
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return withNode([&](const AccessibleNode& n, int) {
      // Each case casts through its own pattern interface, since the class inherits IUnknown many
      // times over and a direct cast would be ambiguous. A pattern that does not fit the element
      // leaves null with S_OK.
      IUnknown* p = nullptr;
      switch (pattern) {
        case UIA_InvokePatternId:
          if (hasInvokePattern(n)) p = static_cast<IInvokeProvider*>(this);
          break;
        case UIA_TogglePatternId:
          if (n.role == Role::kSwitch) p = static_cast<IToggleProvider*>(this);
          break;
        case UIA_RangeValuePatternId:
          if (n.role == Role::kSlider) p = static_cast<IRangeValueProvider*>(this);
          break;
        case UIA_ValuePatternId:
          if (hasValuePattern(n.role)) p = static_cast<IValueProvider*>(this);
          break;
        case UIA_SelectionItemPatternId:
          if (n.selectable) p = static_cast<ISelectionItemProvider*>(this);
          break;
        case UIA_SelectionPatternId:
          if (n.role == Role::kTabList) p = static_cast<ISelectionProvider*>(this);
          break;
        case UIA_ExpandCollapsePatternId:
          if (n.role == Role::kSelect) p = static_cast<IExpandCollapseProvider*>(this);
          break;
        default: break;
      }
      if (p) {
        // This reference is the caller's to release.
        p->AddRef();
        *out = p;
      }
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID id, VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    return withNode([&](const AccessibleNode& n, int) {
      switch (id) {
        case UIA_NamePropertyId:
          if (!n.label.empty()) setString(out, base::wide(n.label));
          break;
        case UIA_ControlTypePropertyId: setInt(out, controlTypeOf(n)); break;
        case UIA_LocalizedControlTypePropertyId:
          // UI Automation has no switch: a toggle button that says what it is.
          if (n.role == Role::kSwitch) setString(out, L"开关");
          break;
        case UIA_AutomationIdPropertyId: setString(out, hexOf(n.id)); break;
        case UIA_HasKeyboardFocusPropertyId: setBool(out, n.focused); break;
        case UIA_IsKeyboardFocusablePropertyId: setBool(out, n.focusable); break;
        // These three are true for every listed element, whatever its role or actions.
        case UIA_IsEnabledPropertyId:
        case UIA_IsControlElementPropertyId:
        case UIA_IsContentElementPropertyId: setBool(out, true); break;
        case UIA_FrameworkIdPropertyId: setString(out, L"Vexo"); break;
        case UIA_ProviderDescriptionPropertyId: setString(out, L"Vexo flyout"); break;
        // The patterns' own properties, for clients that read them directly.
        case UIA_RangeValueValuePropertyId:
          if (n.role == Role::kSlider) setDouble(out, n.number);
          break;
        case UIA_ValueValuePropertyId:
          if (hasValuePattern(n.role)) setString(out, base::wide(n.value));
          break;
        case UIA_ToggleToggleStatePropertyId:
          if (n.role == Role::kSwitch) setInt(out, n.on ? kUiaToggleOn : kUiaToggleOff);
          break;
        case UIA_SelectionItemIsSelectedPropertyId:
          if (n.selectable) setBool(out, n.selected);
          break;
        default: break;
      }
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
  }

  // -- IRawElementProviderFragment --
  HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction, IRawElementProviderFragment** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return withNode([&](const AccessibleNode& n, int self) {
      const auto& nodes = root_->nodes();
      const int count = int(nodes.size());
      int found = -1;
      switch (direction) {
        case NavigateDirection_Parent:
          // The root is not in the node list, so a top-level element's parent is handed out
          // directly, with a reference added for the caller.
          if (n.parent < 0) {
            *out = root_;
            root_->AddRef();
            return S_OK;
          }
          found = n.parent;
          break;
        case NavigateDirection_NextSibling:
          // Siblings share a parent index, and the loop ends at the first match. With parents -1,
          // 0, 0, -1, node 1 is followed by node 2, and node 0 by node 3.
          for (int i = self + 1; i < count && found < 0; i++)
            if (nodes[i].parent == n.parent) found = i;
          break;
        case NavigateDirection_PreviousSibling:
          for (int i = self - 1; i >= 0 && found < 0; i--)
            if (nodes[i].parent == n.parent) found = i;
          break;
        case NavigateDirection_FirstChild:
          // Searching after self is enough, as children come later in the list than their parent.
          // With parents -1, 0, 0, -1, node 0 has first child 1 and last child 2.
          for (int i = self + 1; i < count && found < 0; i++)
            if (nodes[i].parent == self) found = i;
          break;
        case NavigateDirection_LastChild:
          for (int i = self + 1; i < count; i++)
            if (nodes[i].parent == self) found = i;
          break;
      }
      if (found >= 0) *out = root_->fragmentAt(found);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return withNode([&](const AccessibleNode&, int) {
      // The leading kUiaAppendRuntimeId makes UI Automation put the window's own id in front. The
      // rest is the 64-bit id, low half first: 0x100000002 gives 3, 2, 1. Clients compare these to
      // recognise an element, because each lookup makes a new object.
      const int parts[] = {kUiaAppendRuntimeId, int(uint32_t(id_)), int(uint32_t(id_ >> 32))};
      SAFEARRAY* ids = SafeArrayCreateVector(VT_I4, 0, 3);
      if (!ids) return E_OUTOFMEMORY;
      for (LONG i = 0; i < 3; i++) SafeArrayPutElement(ids, &i, const_cast<int*>(&parts[i]));
      *out = ids;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* out) override {
    if (!out) return E_POINTER;
    *out = {};
    return withNode([&](const AccessibleNode& n, int) {
      *out = root_->screenRect(n.bounds);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetFocus() override {
    return act([&](const AccessibleNode&) { return root_->ctx().focus(id_); });
  }
  HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override {
    if (!out) return E_POINTER;
    *out = root_;
    root_->AddRef();
    return S_OK;
  }

  // -- IInvokeProvider --
  HRESULT STDMETHODCALLTYPE Invoke() override {
    return act([&](const AccessibleNode&) {
      if (!root_->ctx().invoke(id_)) return false;
      // The index is looked up again after the invocation instead of reusing the one from before
      // it. If the element has left the tree by then, indexOf gives -1 and raise() does nothing.
      root_->raise(kUiaInvokedEvent, root_->indexOf(id_));
      return true;
    });
  }

  // -- IToggleProvider --
  HRESULT STDMETHODCALLTYPE Toggle() override {
    return act([&](const AccessibleNode&) { return root_->ctx().toggle(id_); });
  }
  HRESULT STDMETHODCALLTYPE get_ToggleState(int* out) override {
    if (!out) return E_POINTER;
    return withNode([&](const AccessibleNode& n, int) {
      *out = n.on ? kUiaToggleOn : kUiaToggleOff;
      return S_OK;
    });
  }

  // -- IRangeValueProvider --
  HRESULT STDMETHODCALLTYPE SetValue(double value) override {
    return withNode([&](const AccessibleNode& n, int) -> HRESULT {
      // Written as a negated "in range" test so that NaN is refused too, since every comparison
      // with it is false. Both ends are allowed: with a range of 0 to 100, 100 passes and 100.5 is
      // an error, not clamped.
      if (!(value >= n.minimum && value <= n.maximum)) return E_INVALIDARG;
      // A value the Context does not take is reported as an element that is not enabled, and no
      // frame is requested.
      if (!root_->ctx().setValue(id_, value)) return kUiaElementNotEnabled;
      root_->requestFrame();
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_Value(double* out) override { return number(out, &AccessibleNode::number); }
  HRESULT STDMETHODCALLTYPE get_Maximum(double* out) override { return number(out, &AccessibleNode::maximum); }
  HRESULT STDMETHODCALLTYPE get_Minimum(double* out) override { return number(out, &AccessibleNode::minimum); }
  HRESULT STDMETHODCALLTYPE get_LargeChange(double* out) override { return number(out, &AccessibleNode::largeChange); }
  HRESULT STDMETHODCALLTYPE get_SmallChange(double* out) override { return number(out, &AccessibleNode::smallChange); }
  // Both the range's and the text's: whether the element takes a new value.
  HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* out) override {
    if (!out) return E_POINTER;
    return withNode([&](const AccessibleNode& n, int) {
      *out = !(n.actions & (AccessibleNode::kSetValue | AccessibleNode::kSetText));
      return S_OK;
    });
  }

  // -- IValueProvider --
  HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR text) override {
    if (!text) return E_INVALIDARG;
    return withNode([&](const AccessibleNode&, int) -> HRESULT {
      // No role is checked here: whether the element takes text is left to the Context, whose
      // refusal becomes the error.
      if (!root_->ctx().setText(id_, base::narrow(text))) return kUiaElementNotEnabled;
      root_->requestFrame();
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_Value(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return withNode([&](const AccessibleNode& n, int) {
      std::wstring w = base::wide(n.value);
      *out = SysAllocStringLen(w.data(), UINT(w.size()));
      // An empty value gives an empty BSTR, not null, so null can only mean that memory ran out.
      return *out ? S_OK : E_OUTOFMEMORY;
    });
  }

  // -- ISelectionItemProvider --
  HRESULT STDMETHODCALLTYPE Select() override {
    // Selecting the selected tab succeeds without invoking it again, so its action does not run a
    // second time.
    return act([&](const AccessibleNode& n) { return n.selected || root_->ctx().invoke(id_); });
  }
  HRESULT STDMETHODCALLTYPE AddToSelection() override {
    // One selection at a time: adding is selecting what is already selected.
    return withNode([](const AccessibleNode& n, int) { return n.selected ? S_OK : kUiaInvalidOperation; });
  }
  HRESULT STDMETHODCALLTYPE RemoveFromSelection() override {
    // The counterpart of AddToSelection: the selected item cannot be dropped, as a selection is
    // required, while dropping an unselected one has nothing to do and succeeds.
    return withNode([](const AccessibleNode& n, int) { return n.selected ? kUiaInvalidOperation : S_OK; });
  }
  HRESULT STDMETHODCALLTYPE get_IsSelected(BOOL* out) override {
    if (!out) return E_POINTER;
    return withNode([&](const AccessibleNode& n, int) {
      *out = n.selected;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_SelectionContainer(IRawElementProviderSimple** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return withNode([&](const AccessibleNode& n, int) {
      const auto& nodes = root_->nodes();
      // Climbs from the parent to the nearest tab list, so groups between a tab and its list do
      // not matter. Without a tab list above it the answer stays null.
      for (int i = n.parent; i >= 0; i = nodes[i].parent) {
        if (nodes[i].role != Role::kTabList) continue;
        *out = root_->element<IRawElementProviderSimple>(i);
        break;
      }
      return S_OK;
    });
  }

  // -- ISelectionProvider (a tab list) --
  HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return withNode([&](const AccessibleNode&, int self) {
      const auto& nodes = root_->nodes();
      std::vector<int> chosen;
      // Descendants come after their ancestor, so the search starts at self + 1. isWithin then
      // rules out later nodes that belong to other branches. Nothing selected gives an empty
      // array, not null.
      for (int i = self + 1; i < int(nodes.size()); i++)
        if (nodes[i].selected && isWithin(i, self)) chosen.push_back(i);
      SAFEARRAY* items = SafeArrayCreateVector(VT_UNKNOWN, 0, ULONG(chosen.size()));
      if (!items) return E_OUTOFMEMORY;
      for (LONG k = 0; k < LONG(chosen.size()); k++) {
        IRawElementProviderSimple* item = root_->element<IRawElementProviderSimple>(chosen[k]);
        SafeArrayPutElement(items, &k, item);  // takes its own reference
        // element() returned one reference and the array added another. Ours is dropped here, so
        // that destroying the array frees the item.
        item->Release();
      }
      *out = items;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_CanSelectMultiple(BOOL* out) override {
    if (!out) return E_POINTER;
    *out = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsSelectionRequired(BOOL* out) override {
    if (!out) return E_POINTER;
    *out = TRUE;
    return S_OK;
  }

  // -- IExpandCollapseProvider (a select opening its menu) --
  HRESULT STDMETHODCALLTYPE Expand() override {
    // Opening the menu is the select's ordinary invocation, followed by a requested frame as for
    // every act().
    return act([&](const AccessibleNode&) { return root_->ctx().invoke(id_); });
  }
  HRESULT STDMETHODCALLTYPE Collapse() override {
    // The open menu is the system's own, closing by itself.
    return withNode([](const AccessibleNode&, int) { return S_OK; });
  }
  HRESULT STDMETHODCALLTYPE get_ExpandCollapseState(int* out) override {
    if (!out) return E_POINTER;
    return withNode([&](const AccessibleNode&, int) {
      *out = kUiaCollapsed;
      return S_OK;
    });
  }

 private:
  friend ULONG releaseOf<UiaElement>(UiaElement*, std::atomic<ULONG>&);
  ~UiaElement() { root_->Release(); }

  // f(node, index) on the window's thread, for an element still listed.
  template <class F>
  HRESULT withNode(F&& f) {
    // The lookup and f run within one call on the window's thread, so the index matches the list.
    // The node is a reference into that list and must not be kept, since an update replaces the
    // list.
    return root_->run([&]() -> HRESULT {
      int i = root_->indexOf(id_);
      return i < 0 ? kUiaElementNotAvailable : f(root_->nodes()[i], i);
    });
  }
  // A request to the Context (f returns whether it was taken), then a frame
  // for it to act in.
  template <class F>
  HRESULT act(F&& f) {
    return withNode([&](const AccessibleNode& n, int) -> HRESULT {
      // Only a request that was taken asks for a frame; a refused one changes nothing and is
      // reported to the client.
      if (!f(n)) return kUiaElementNotEnabled;
      root_->requestFrame();
      return S_OK;
    });
  }
  HRESULT number(double* out, double AccessibleNode::*field) {
    if (!out) return E_POINTER;
    return withNode([&](const AccessibleNode& n, int) {
      *out = n.*field;
      return S_OK;
    });
  }
  bool isWithin(int i, int ancestor) const {
    const auto& nodes = root_->nodes();
    // Follows the parent indexes up to -1. A node does not count as being within itself.
    for (int p = nodes[i].parent; p >= 0; p = nodes[p].parent)
      if (p == ancestor) return true;
    return false;
  }

  UiaRoot* root_;  // one reference, ours
  const Id id_;
  std::atomic<ULONG> refs_{1};
};

template <class I>
I* UiaRoot::element(int i) {
  // The new object's single reference passes to the caller, who has to release it or hand it on.
  // The index must be valid, as it is not checked.
  return static_cast<I*>(new UiaElement(this, nodes_[i].id));
}

IRawElementProviderFragment* UiaRoot::fragmentAt(int i) { return element<IRawElementProviderFragment>(i); }

void UiaRoot::raise(int event, int i) {
  const UiaCore* core = uiaCore();
  // Checked before an element is made, so an event costs little when no client listens. A negative
  // index, meaning an element that has left the tree, is ignored.
  if (i < 0 || !core || !core->raiseAutomationEvent || !core->clientsAreListening || !core->clientsAreListening())
    return;
  IRawElementProviderSimple* el = element<IRawElementProviderSimple>(i);
  core->raiseAutomationEvent(el, event);
  el->Release();
}

void UiaRoot::update(std::span<const AccessibleNode> nodes, float scale, bool events) {
  scale_ = scale;
  // The old tree is moved aside for comparison and the new one is in place before any event goes
  // out, so a client that calls back from an event reads the new state.
  std::vector<AccessibleNode> before = std::move(nodes_);
  std::unordered_map<Id, int> beforeIndex = std::move(index_);
  nodes_.assign(nodes.begin(), nodes.end());
  index_.clear();
  // emplace keeps the first entry when an id occurs twice.
  for (int i = 0; i < int(nodes_.size()); i++) index_.emplace(nodes_[i].id, i);
  const UiaCore* core = uiaCore();
  if (!events || !core || !core->clientsAreListening || !core->clientsAreListening()) return;

  // Equal sizes are not enough: from A, B to A, C the count stays 2, but C is not found below and
  // clears the flag. From A, B to A the size alone shows it. A mere change of order does not
  // count.
  bool sameSet = before.size() == nodes_.size();
  Id focusBefore = 0, focusNow = 0;
  for (const AccessibleNode& n : before)
    if (n.focused) focusBefore = n.id;
  for (int i = 0; i < int(nodes_.size()); i++) {
    const AccessibleNode& n = nodes_[i];
    if (n.focused) focusNow = n.id;
    auto it = beforeIndex.find(n.id);
    if (it == beforeIndex.end()) {
      sameSet = false;
      continue;
    }
    const AccessibleNode& was = before[it->second];
    if (!core->raisePropertyChangedEvent) continue;
    // Only numbers are stored in these, so they need no VariantClear. For a slider moved from 0.3
    // to 0.5, from holds 0.3 and to holds 0.5.
    VARIANT from, to;
    VariantInit(&from);
    VariantInit(&to);
    PROPERTYID changed = 0;
    if (n.role == Role::kSlider && n.number != was.number) {
      changed = UIA_RangeValueValuePropertyId;
      setDouble(&from, was.number);
      setDouble(&to, n.number);
    } else if (n.role == Role::kSwitch && n.on != was.on) {
      changed = UIA_ToggleToggleStatePropertyId;
      setInt(&from, was.on ? kUiaToggleOn : kUiaToggleOff);
      setInt(&to, n.on ? kUiaToggleOn : kUiaToggleOff);
    }
    if (changed) {
      IRawElementProviderSimple* el = element<IRawElementProviderSimple>(i);
      core->raisePropertyChangedEvent(el, changed, from, to);
      el->Release();
    }
  }
  // One event on the root tells clients to read all children again, instead of one event for each
  // element that came or went.
  if (!sameSet && core->raiseStructureChangedEvent)
    core->raiseStructureChangedEvent(this, kUiaChildrenInvalidated, nullptr, 0);
  // Raised only when focus arrives at another element. When focus is simply lost, focusNow stays 0
  // and nothing is sent.
  if (focusNow && focusNow != focusBefore) raise(kUiaFocusChangedEvent, indexOf(focusNow));
}

UiaProvider::UiaProvider(HWND hwnd, toolkit::Context& ctx, float scale, std::function<void()> requestFrame)
    : hwnd_(hwnd), root_(new UiaRoot(hwnd, ctx, std::move(requestFrame))) {
  keepWineUiaInterfacesRegistered();  // before the first answer marshals anything
  // The first tree raises no events: compared with an empty one, every element would count as new.
  root_->update(ctx.accessibility(), scale, false);
  std::lock_guard lock(registryMutex);
  // Registered last, once the root has its tree, so uiaProviderOf cannot hand out an empty one.
  registry().emplace_back(hwnd, root_);
}

UiaProvider::~UiaProvider() {
  {
    std::lock_guard lock(registryMutex);
    // Taken out before the root is released. uiaProviderOf adds its reference under the same lock,
    // so it either gets a live root or does not find it.
    std::erase_if(registry(), [this](const auto& entry) { return entry.second == root_; });
  }
  root_->detach();
  // The system lets go of what it holds for the window.
  if (const UiaCore* core = uiaCore()) core->returnRawElementProvider(hwnd_, 0, 0, nullptr);
  // Gives up the provider's own reference. The root is deleted now, or later when the last client
  // or element lets go.
  root_->Release();
}

// Only the low 32 bits are compared, because the id may arrive without sign extension: 0xFFFFFFE7
// in a 64-bit lParam is -25 as a LONG.
bool UiaProvider::asked(LPARAM lp) { return LONG(lp) == kUiaRootObjectId; }

LRESULT UiaProvider::answer(WPARAM wp, LPARAM lp) {
  const UiaCore* core = uiaCore();
  // Without the library the answer is 0, the same as for a window that offers no object.
  return core ? core->returnRawElementProvider(hwnd_, wp, lp, root_) : 0;
}

void UiaProvider::update(std::span<const AccessibleNode> nodes, float scale) { root_->update(nodes, scale); }

IRawElementProviderSimple* uiaProviderOf(HWND hwnd) {
  std::lock_guard lock(registryMutex);
  for (const auto& [window, root] : registry()) {
    if (window != hwnd) continue;
    // The reference is added while the lock still keeps the entry registered, and it is the
    // caller's to release. A window without a provider gives null.
    root->AddRef();
    return root;
  }
  return nullptr;
}

}  // namespace platform::win32
