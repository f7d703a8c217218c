/*
 * Reads and sets panel brightness through WMI's ROOT\WMI namespace. Both public functions open
 * their own connection, run a WQL query whose objects go one by one to a callback, and return an
 * HRESULT as a plain integer. Setting takes two stages: the query finds the object path of the
 * matching instance, then the method's signature is fetched from its class, filled in and executed
 * on that path. Small owning wrappers release COM pointers, strings and variants on every early
 * return.
 */
#include "display/win32/wmi.h"

#include <objbase.h>
#include <oleauto.h>
#include <wbemcli.h>

#include "base/text.h"

namespace display::win32 {

namespace {

// Each WMI call waits this long at most (a busy or wedged WMI service).
constexpr LONG kTimeoutMs = 5000;

// A COM interface pointer released on scope exit.
template <class T>
class Ref {
 public:
  Ref() = default;
  ~Ref() {
    if (p_) p_->Release();
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  // For out-parameters. A pointer already held is overwritten without a Release, so pass only an
  // empty Ref.
  T** put() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

class Bstr {
 public:
  explicit Bstr(const wchar_t* text) : s_(SysAllocString(text)) {}
  // Takes the length from the string instead of stopping at the first null character.
  explicit Bstr(const std::u16string& text)
      : s_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()))) {}
  ~Bstr() { SysFreeString(s_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return s_; }

 private:
  BSTR s_;
};

// Owns what a property read puts in it: a string or array reached through it is valid only while
// the Variant lives.
class Variant {
 public:
  Variant() { VariantInit(&v_); }
  ~Variant() { VariantClear(&v_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  VARIANT* get() { return &v_; }
  const VARIANT& operator*() const { return v_; }

 private:
  VARIANT v_;
};

// COM in the multithreaded apartment, once per thread for the thread's life
// (a thread already in an apartment keeps it: COM is usable there too).
HRESULT comReady() {
  // A failure is remembered as well: later calls on this thread return it without trying again.
  thread_local HRESULT status = [] {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    return hr == RPC_E_CHANGED_MODE ? S_OK : hr;
  }();
  // Folds S_FALSE, returned when the thread had already initialised COM, into S_OK.
  return FAILED(status) ? status : S_OK;
}

HRESULT connect(Ref<IWbemServices>& services) {
  if (HRESULT hr = comReady(); FAILED(hr)) return hr;
  Ref<IWbemLocator> locator;
  HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(locator.put()));
  if (FAILED(hr)) return hr;
  Bstr ns(L"ROOT\\WMI");
  // The flag bounds the wait by WMI's own connection limit; kTimeoutMs plays no part here.
  hr = locator->ConnectServer(ns.get(), nullptr, nullptr, nullptr, WBEM_FLAG_CONNECT_USE_MAX_WAIT, nullptr, nullptr,
                              services.put());
  if (FAILED(hr)) return hr;
  // The provider acts as the caller; a stand-in without a proxy refuses, harmlessly.
  CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                    RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  return S_OK;
}

// Every instance of `wmiClass`, handed to `each`; fails on the first error.
template <class Each>
HRESULT forEach(IWbemServices* services, const wchar_t* query, Each each) {
  Bstr language(L"WQL"), text(query);
  Ref<IEnumWbemClassObject> found;
  // Returns before the results are ready, so an error in the query itself may only surface from
  // Next below.
  HRESULT hr = services->ExecQuery(language.get(), text.get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                   nullptr, found.put());
  if (FAILED(hr)) return hr;
  for (;;) {
    // A fresh Ref each turn releases the previous object; `each` must not keep the pointer beyond
    // its call.
    Ref<IWbemClassObject> object;
    ULONG returned = 0;
    // The time-out applies to each object, not to the whole enumeration.
    hr = found->Next(kTimeoutMs, 1, object.put(), &returned);
    // A time-out is a success code with nothing returned. Unless tested first, it would pass for
    // the end of the list.
    if (hr == WBEM_S_TIMEDOUT) return WBEM_E_TIMED_OUT;
    if (FAILED(hr)) return hr;
    if (returned == 0) return S_OK;  // WBEM_S_FALSE: the end
    each(object.get());
  }
}

// Empty when the property is missing, null or not a string.
std::string textOf(IWbemClassObject* object, const wchar_t* name) {
  Variant v;
  if (FAILED(object->Get(name, 0, v.get(), nullptr, nullptr)) || (*v).vt != VT_BSTR || !(*v).bstrVal) return {};
  return base::utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>((*v).bstrVal), SysStringLen((*v).bstrVal)));
}

// An integer property of any integer or boolean variant type; `fallback` otherwise.
long numberOf(IWbemClassObject* object, const wchar_t* name, long fallback) {
  Variant v, as;
  if (FAILED(object->Get(name, 0, v.get(), nullptr, nullptr))) return fallback;
  // A true boolean converts to -1, not 1, so callers compare with 0. A null property fails to
  // convert and gives the fallback.
  if (FAILED(VariantChangeType(as.get(), v.get(), 0, VT_I4))) return fallback;
  return (*as).lVal;
}

// Keeps the array's order and drops values outside 0 to 255; a property that is not an array gives
// an empty list.
std::vector<uint8_t> levelsOf(IWbemClassObject* object) {
  std::vector<uint8_t> out;
  Variant v;
  if (FAILED(object->Get(L"Level", 0, v.get(), nullptr, nullptr)) || !((*v).vt & VT_ARRAY) || !(*v).parray) return out;
  SAFEARRAY* array = (*v).parray;
  VARTYPE type = (*v).vt & VT_TYPEMASK;
  // These starting bounds make the loop empty if neither bound can be read.
  LONG low = 0, high = -1;
  SafeArrayGetLBound(array, 1, &low);
  SafeArrayGetUBound(array, 1, &high);
  for (LONG i = low; i <= high; ++i) {
    // Large enough for any integer element.
    LONGLONG element = 0;
    if (type != VT_UI1 && type != VT_I1 && type != VT_UI2 && type != VT_I2 && type != VT_UI4 && type != VT_I4) break;
    if (FAILED(SafeArrayGetElement(array, &i, &element))) break;
    // The read fills only the element's own low bytes, so the type decides the sign: byte 0xFF is
    // -1 as VT_I1 and dropped, but 255 as VT_UI1 and kept.
    long value = type == VT_I1    ? static_cast<signed char>(element)
                 : type == VT_I2  ? static_cast<short>(element)
                 : type == VT_I4  ? static_cast<long>(static_cast<int32_t>(element))
                 : type == VT_UI1 ? static_cast<uint8_t>(element)
                 : type == VT_UI2 ? static_cast<uint16_t>(element)
                                  : static_cast<long>(static_cast<uint32_t>(element));
    if (value >= 0 && value <= 255) out.push_back(static_cast<uint8_t>(value));
  }
  return out;
}

}  // namespace

int32_t wmiMonitorBrightness(std::vector<WmiBrightness>& instances) {
  Ref<IWbemServices> services;
  if (HRESULT hr = connect(services); FAILED(hr)) return hr;
  // Collected apart, so that a failure halfway leaves the caller's list untouched.
  std::vector<WmiBrightness> found;
  HRESULT hr = forEach(services.get(), L"SELECT * FROM WmiMonitorBrightness", [&](IWbemClassObject* object) {
    found.push_back(WmiBrightness{.instanceName = textOf(object, L"InstanceName"),
                                  .active = numberOf(object, L"Active", 1) != 0,
                                  .currentBrightness = static_cast<uint8_t>(numberOf(object, L"CurrentBrightness", 0)),
                                  .level = levelsOf(object)});
  });
  if (FAILED(hr)) return hr;
  instances = std::move(found);
  return S_OK;
}

int32_t wmiSetBrightness(const std::string& instanceName, uint32_t timeout, uint8_t brightness) {
  Ref<IWbemServices> services;
  if (HRESULT hr = connect(services); FAILED(hr)) return hr;
  // The methods instance of the panel, by the path WMI gives it.
  std::string path;
  HRESULT hr = forEach(services.get(), L"SELECT * FROM WmiMonitorBrightnessMethods", [&](IWbemClassObject* object) {
    // The first exact, case-sensitive match wins; the enumeration still runs to its end, and an
    // error there fails the call.
    if (path.empty() && textOf(object, L"InstanceName") == instanceName) path = textOf(object, L"__PATH");
  });
  if (FAILED(hr)) return hr;
  if (path.empty()) return WBEM_E_NOT_FOUND;

  Bstr className(L"WmiMonitorBrightnessMethods"), method(L"WmiSetBrightness");
  Ref<IWbemCallResult> classCall;
  // Method signatures are available from the class definition, not from an instance.
  hr = services->GetObject(className.get(), WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, nullptr, classCall.put());
  if (FAILED(hr)) return hr;
  Ref<IWbemClassObject> definition;
  hr = classCall->GetResultObject(kTimeoutMs, definition.put());
  if (hr == WBEM_S_TIMEDOUT) return WBEM_E_TIMED_OUT;
  // Success without an object becomes an error, so the caller never takes it for a change made.
  if (FAILED(hr) || !definition) return FAILED(hr) ? hr : HRESULT(WBEM_E_FAILED);
  Ref<IWbemClassObject> signature, in;
  hr = definition->GetMethod(method.get(), 0, signature.put(), nullptr);
  if (FAILED(hr) || !signature) return FAILED(hr) ? hr : HRESULT(WBEM_E_FAILED);
  if (FAILED(hr = signature->SpawnInstance(0, in.put()))) return hr;
  // uint32 travels as VT_I4 and uint8 as VT_UI1, as WMI expects.
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  // The bits are kept: a timeout of 0xFFFFFFFF travels as -1.
  value.lVal = static_cast<LONG>(timeout);
  if (FAILED(hr = in->Put(L"Timeout", 0, &value, 0))) return hr;
  value.vt = VT_UI1;
  value.bVal = brightness;
  if (FAILED(hr = in->Put(L"Brightness", 0, &value, 0))) return hr;

  Bstr object(base::utf8ToUtf16(path));
  Ref<IWbemCallResult> call;
  hr = services->ExecMethod(object.get(), method.get(), WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, in.get(), nullptr,
                            call.put());
  if (FAILED(hr)) return hr;
  LONG status = 0;
  // The returned code tells whether the call finished in time; `status` holds the outcome of the
  // call itself, so both matter.
  hr = call->GetCallStatus(kTimeoutMs, &status);
  if (hr == WBEM_S_TIMEDOUT) return WBEM_E_TIMED_OUT;
  if (FAILED(hr)) return hr;
  return status;
}

}  // namespace display::win32
