// The parts of the UI Automation provider API that mingw-w64's headers lack:
// the control pattern interfaces, the identifiers of control types and events,
// and the functions of uiautomationcore.dll, loaded on first use (its API
// header does not compile as C++, and no import library ships).
#pragma once

#include <windows.h>
#include <ole2.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

namespace platform::win32 {

constexpr LONG kUiaRootObjectId = -25;
constexpr int kUiaAppendRuntimeId = 3;
constexpr HRESULT kUiaElementNotEnabled = HRESULT(0x80040200);
constexpr HRESULT kUiaElementNotAvailable = HRESULT(0x80040201);
constexpr HRESULT kUiaInvalidOperation = HRESULT(0x80131509);
constexpr HRESULT kUiaTimeout = HRESULT(0x80131505);  // UIA_E_TIMEOUT

// Control types.
constexpr int kUiaButton = 50000;
constexpr int kUiaComboBox = 50003;
constexpr int kUiaEdit = 50004;
constexpr int kUiaProgressBar = 50012;
constexpr int kUiaSlider = 50015;
constexpr int kUiaTab = 50018;
constexpr int kUiaTabItem = 50019;
constexpr int kUiaText = 50020;
constexpr int kUiaGroup = 50026;
constexpr int kUiaPane = 50033;

// Events.
constexpr int kUiaStructureChangedEvent = 20002;
constexpr int kUiaFocusChangedEvent = 20005;
constexpr int kUiaInvokedEvent = 20009;
constexpr int kUiaChildrenInvalidated = 2;  // StructureChangeType

// Pattern states.
constexpr int kUiaToggleOff = 0;
constexpr int kUiaToggleOn = 1;
constexpr int kUiaCollapsed = 0;  // ExpandCollapseState

// The pattern interfaces, in the order of UIAutomationCore.idl, with
// Windows' names.
// NOLINTBEGIN(readability-identifier-naming)
MIDL_INTERFACE("54fcb24b-e18e-47a2-b4d3-eccbe77599a2")
IInvokeProvider : public IUnknown { virtual HRESULT STDMETHODCALLTYPE Invoke() = 0; };
MIDL_INTERFACE("56d00bd0-c4f4-433c-a836-1a52a57e0892")
IToggleProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Toggle() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ToggleState(int* state) = 0;
};
MIDL_INTERFACE("36dc7aef-33e6-4691-afe1-2be7274b3d33")
IRangeValueProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetValue(double value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Value(double* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL * readOnly) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Maximum(double* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Minimum(double* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LargeChange(double* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SmallChange(double* value) = 0;
};
MIDL_INTERFACE("c7935180-6fb3-4201-b174-7df73adbf64a")
IValueProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR * value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL * readOnly) = 0;
};
MIDL_INTERFACE("2acad808-b2d4-452d-a407-91ff1ad167b2")
ISelectionItemProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Select() = 0;
  virtual HRESULT STDMETHODCALLTYPE AddToSelection() = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFromSelection() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsSelected(BOOL * selected) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectionContainer(IRawElementProviderSimple * *container) = 0;
};
MIDL_INTERFACE("fb8b03af-3bdf-48d4-bd36-1a65793be168")
ISelectionProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY * *selection) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanSelectMultiple(BOOL * multiple) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsSelectionRequired(BOOL * required) = 0;
};
MIDL_INTERFACE("d847d3a5-cab0-4a98-8c32-ecb45c59ad24")
IExpandCollapseProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Expand() = 0;
  virtual HRESULT STDMETHODCALLTYPE Collapse() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ExpandCollapseState(int* state) = 0;
};
// NOLINTEND(readability-identifier-naming)

// uiautomationcore.dll's provider functions; any may be null where the
// system lacks it.
struct UiaCore {
  LRESULT(WINAPI* returnRawElementProvider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*) = nullptr;
  HRESULT(WINAPI* hostProviderFromHwnd)(HWND, IRawElementProviderSimple**) = nullptr;
  BOOL(WINAPI* clientsAreListening)() = nullptr;
  HRESULT(WINAPI* raiseAutomationEvent)(IRawElementProviderSimple*, EVENTID) = nullptr;
  HRESULT(WINAPI* raisePropertyChangedEvent)(IRawElementProviderSimple*, PROPERTYID, VARIANT, VARIANT) = nullptr;
  HRESULT(WINAPI* raiseStructureChangedEvent)(IRawElementProviderSimple*, int, int*, int) = nullptr;
};
// Loads the library on the first call (from a window procedure: no loader
// lock is held); null when it cannot be loaded.
const UiaCore* uiaCore();
// The system's functions, whatever overrideUiaCore set.
const UiaCore* systemUiaCore();
// For in-process checks: the functions the provider uses from now on
// (null: the system's again).
void overrideUiaCore(const UiaCore* core);

}  // namespace platform::win32

__CRT_UUID_DECL(platform::win32::IInvokeProvider, 0x54fcb24b, 0xe18e, 0x47a2, 0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75, 0x99,
                0xa2)
__CRT_UUID_DECL(platform::win32::IToggleProvider, 0x56d00bd0, 0xc4f4, 0x433c, 0xa8, 0x36, 0x1a, 0x52, 0xa5, 0x7e, 0x08,
                0x92)
__CRT_UUID_DECL(platform::win32::IRangeValueProvider, 0x36dc7aef, 0x33e6, 0x4691, 0xaf, 0xe1, 0x2b, 0xe7, 0x27, 0x4b,
                0x3d, 0x33)
__CRT_UUID_DECL(platform::win32::IValueProvider, 0xc7935180, 0x6fb3, 0x4201, 0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6,
                0x4a)
__CRT_UUID_DECL(platform::win32::ISelectionItemProvider, 0x2acad808, 0xb2d4, 0x452d, 0xa4, 0x07, 0x91, 0xff, 0x1a, 0xd1,
                0x67, 0xb2)
__CRT_UUID_DECL(platform::win32::ISelectionProvider, 0xfb8b03af, 0x3bdf, 0x48d4, 0xbd, 0x36, 0x1a, 0x65, 0x79, 0x3b,
                0xe1, 0x68)
__CRT_UUID_DECL(platform::win32::IExpandCollapseProvider, 0xd847d3a5, 0xcab0, 0x4a98, 0x8c, 0x32, 0xec, 0xb4, 0x5c,
                0x59, 0xad, 0x24)
