// A wbemprox.dll of our own for the end-to-end tests under Wine: the WMI
// locator, serving root\WMI's WmiMonitorBrightness and
// WmiMonitorBrightnessMethods.WmiSetBrightness for one built-in panel
// described in a small text file named by VEXO_TEST_BACKLIGHT:
//
//   instance DISPLAY\Default_Monitor\4&1&0&UID0_0   InstanceName
//   levels 0 10 20 30 40 50 60 70 80 90 100         Level (default 0-100)
//   current 60                                      CurrentBrightness
//   set-fails                                       every WmiSetBrightness fails
//
// The level lives in the process that loaded the DLL, starting at
// "current". When VEXO_TEST_BACKLIGHT_LOG names a file, every query appends
// "query <class>" and every WmiSetBrightness "set <brightness> <timeout>
// <instance>", so a test can tell what the panel was sent.
//
// Covers: CLSID_WbemLocator, ConnectServer (ROOT\WMI only), ExecQuery
// ("SELECT * FROM <class>"), GetObject (semi-synchronous), Get/Put,
// GetMethod, SpawnInstance, ExecMethod (semi-synchronous), the forward-only
// enumerator and the call result. Leaves out: every other class, namespace
// and call (they fail with WBEM_E_NOT_SUPPORTED or WBEM_E_INVALID_CLASS).
#include <windows.h>
#include <wbemcli.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// An unset variable, an empty one and a value too long for the buffer all come back as an empty
// string. For a value that does not fit, GetEnvironmentVariableW returns the size it needs, which
// is 4096 or more here, so the upper bound keeps the unfilled buffer from being read. The longest
// value accepted is 4095 characters.
std::wstring env(const wchar_t* name) {
  wchar_t buffer[4096];
  DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
  return n > 0 && n < 4096 ? std::wstring(buffer, n) : std::wstring();
}

// The one panel that every connection in the process shares. ExecQuery reads it through
// instanceOf, and ExecMethod changes only its current level.
struct Panel {
  std::wstring instance;
  std::vector<int> levels;
  int current = 0;
  bool setFails = false;
};

// Guards the panel's level and keeps each request's log line in step with its effect. ExecQuery
// and ExecMethod hold it for their whole run, so helpers they call must not lock it again: a
// std::mutex is not recursive.
std::mutex mu;

Panel& panel() {
  // The static's initialiser runs once, on the first query or method call, so later edits of the
  // file are not seen by a running process. Without a readable file the panel still exists, with
  // an empty instance name, level 0 and the default levels.
  static Panel p = [] {
    Panel out;
    std::wstring path = env(L"VEXO_TEST_BACKLIGHT");
    FILE* f = path.empty() ? nullptr : _wfopen(path.c_str(), L"rb");
    char line[1024];
    // A line of more than 1023 characters arrives in pieces, and each further piece is parsed as a
    // line of its own.
    while (f && fgets(line, sizeof line, f)) {
      std::string text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      std::istringstream in(text);
      std::string key;
      in >> key;
      if (key == "instance") {
        // Extraction stops at white space, so the instance name cannot contain a space. The char
        // by char widening is right for ASCII names only.
        std::string rest;
        in >> rest;
        out.instance.assign(rest.begin(), rest.end());
      } else if (key == "levels") {
        // Reads until the first word that is not a number. A second "levels" line adds to the list
        // rather than replacing it.
        for (int v; in >> v;) out.levels.push_back(v);
      } else if (key == "current") {
        in >> out.current;
      } else if (key == "set-fails") {
        out.setFails = true;
      }
    }
    if (f) fclose(f);
    // Filled in only after the whole file is read, so that a "levels" line replaces the default
    // instead of extending it. The default has 101 entries, 0 to 100 inclusive.
    if (out.levels.empty())
      for (int v = 0; v <= 100; ++v) out.levels.push_back(v);
    return out;
  }();
  return p;
}

// Opens and closes the file for each line, so a test can read the line as soon as the call
// returns. Binary mode keeps the line ending a bare "\n". Failing to open the log is ignored and
// does not affect the WMI call.
void logLine(const std::wstring& text) {
  std::wstring path = env(L"VEXO_TEST_BACKLIGHT_LOG");
  if (path.empty()) return;
  FILE* f = _wfopen(path.c_str(), L"ab");
  if (!f) return;
  std::string utf8(text.begin(), text.end());  // the texts here are ASCII
  fprintf(f, "%s\n", utf8.c_str());
  fclose(f);
}

// Compares names without regard to case, as WMI does. A null on either side is a mismatch, so
// callers can pass a BSTR argument on without checking it first.
bool same(const wchar_t* a, const wchar_t* b) { return a && b && _wcsicmp(a, b) == 0; }

// The COM plumbing every object here shares.
template <class... Interfaces>
class Unknown : public Interfaces... {
 public:
  // Must stay virtual: Release deletes through this base, and the derived destructors free the
  // variants and references the objects hold.
  virtual ~Unknown() = default;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // Works on the decremented value it took, not on a second read of refs_, so that just one of
  // several threads releasing at once sees zero. After the delete nothing may touch the object,
  // hence the local n.
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 protected:
  // The second half of each QueryInterface. The caller casts to the interface first, because a
  // void pointer carries no type from which the address could be adjusted. The reference added
  // here belongs to whoever asked.
  HRESULT answer(void* self, void** out) {
    *out = self;
    AddRef();
    return S_OK;
  }

 private:
  // Starts at 1, so the code that calls new already owns a reference and must hand it on or
  // release it, without a further AddRef.
  std::atomic<ULONG> refs_{1};
};

// An instance, a class or a method's parameters: named variants.
class Object final : public Unknown<IWbemClassObject> {
 public:
  // Owns its variants; the destructor clears them. Keys are matched exactly, so a property put as
  // "Brightness" is not found as "brightness", unlike the class and method names compared with
  // same().
  std::map<std::wstring, VARIANT> props;

  ~Object() override {
    for (auto& [name, v] : props) VariantClear(&v);
  }
  // Stores a deep copy, so the caller still owns its value and must clear it. A new name gets a
  // zeroed slot, which is VT_EMPTY and can be cleared like an old value.
  void set(const wchar_t* name, const VARIANT& value) {
    VARIANT& slot = props[name];
    VariantClear(&slot);
    VariantCopy(&slot, const_cast<VARIANT*>(&value));
  }
  void setText(const wchar_t* name, const std::wstring& text) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text.c_str());
    set(name, v);
    // Frees the string allocated above; set() has stored a copy of its own.
    VariantClear(&v);
  }
  // Starts from a 32-bit integer and lets OLE convert it to the type wanted, so one helper serves
  // bytes, integers and booleans. The types used here own no memory, so the local variant needs no
  // clearing.
  void setNumber(const wchar_t* name, VARTYPE type, long value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    VariantChangeType(&v, &v, 0, type);
    set(name, v);
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IWbemClassObject) return answer(static_cast<IWbemClassObject*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG, VARIANT* value, CIMTYPE*, LONG*) override {
    auto it = props.find(name);
    if (it == props.end()) return WBEM_E_NOT_FOUND;
    // A null value is allowed and only tests whether the property exists. Otherwise the caller
    // gets a copy to clear, and whatever the variant held before is overwritten without being
    // freed. The type and flavor outputs are not written.
    if (value) {
      VariantInit(value);
      VariantCopy(value, &it->second);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Put(LPCWSTR name, LONG, VARIANT* value, CIMTYPE) override {
    if (!value) return WBEM_E_INVALID_PARAMETER;
    set(name, *value);
    return S_OK;
  }
  // The new object is empty and takes nothing over from this one. The caller fills it with Put and
  // passes it to ExecMethod as the parameters.
  HRESULT STDMETHODCALLTYPE SpawnInstance(LONG, IWbemClassObject** out) override {
    *out = new Object;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMethod(LPCWSTR name, LONG, IWbemClassObject** in, IWbemClassObject** out) override {
    // The answer does not depend on which object is asked, so the blank one from GetObject will
    // do. The in-parameters object is blank too, and the out one is null because ExecMethod
    // produces no output.
    if (!same(name, L"WmiSetBrightness")) return WBEM_E_NOT_FOUND;
    if (in) *in = new Object;
    if (out) *out = nullptr;
    return S_OK;
  }

  // From here to the end of the class are the calls that are not served. IWbemClassObject declares
  // them pure virtual, so each needs a body before an Object can be created. They fail without
  // writing their outputs.
  HRESULT STDMETHODCALLTYPE GetQualifierSet(IWbemQualifierSet**) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE Delete(LPCWSTR) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE BeginEnumeration(LONG) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE Next(LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE EndEnumeration() override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE Clone(IWbemClassObject**) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetObjectText(LONG, BSTR*) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE SpawnDerivedClass(LONG, IWbemClassObject**) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE CompareTo(LONG, IWbemClassObject*) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetPropertyOrigin(LPCWSTR, BSTR*) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE InheritsFrom(LPCWSTR) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE PutMethod(LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DeleteMethod(LPCWSTR) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE BeginMethodEnumeration(LONG) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE NextMethod(LONG, BSTR*, IWbemClassObject**, IWbemClassObject**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE EndMethodEnumeration() override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE GetMethodOrigin(LPCWSTR, BSTR*) override { return WBEM_E_NOT_SUPPORTED; }
};

// Builds the object path that a query puts in __PATH and that ExecMethod expects back. Backslashes
// and quotes in the name are escaped, so DISPLAY\Default_Monitor becomes DISPLAY\\Default_Monitor
// between the quotes. Both sides use this function, so a change to the format stays consistent.
std::wstring methodsPath(const Panel& p) {
  std::wstring escaped;
  for (wchar_t c : p.instance) {
    if (c == L'\\' || c == L'"') escaped += L'\\';
    escaped += c;
  }
  return L"\\\\.\\root\\wmi:WmiMonitorBrightnessMethods.InstanceName=\"" + escaped + L"\"";
}

// The panel's instance of `wmiClass` (the caller holds mu).
Object* instanceOf(const std::wstring& wmiClass) {
  // The result is a snapshot: a later WmiSetBrightness shows up only in objects from a new query.
  // The caller receives the single reference of the new object.
  Panel& p = panel();
  auto* o = new Object;
  o->setText(L"InstanceName", p.instance);
  // -1 converted to VT_BOOL is VARIANT_TRUE.
  o->setNumber(L"Active", VT_BOOL, -1);
  if (same(wmiClass.c_str(), L"WmiMonitorBrightness")) {
    o->setNumber(L"CurrentBrightness", VT_UI1, p.current);
    // The number of entries in the Level array, not the highest level: the default list gives 101.
    o->setNumber(L"Levels", VT_I4, static_cast<long>(p.levels.size()));
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(p.levels.size()));
    for (LONG i = 0; i < static_cast<LONG>(p.levels.size()); ++i) {
      // SafeArrayPutElement copies as many bytes as the array's element type has, so the source
      // has to be a one-byte variable and not the int from the list.
      unsigned char b = static_cast<unsigned char>(p.levels[i]);
      SafeArrayPutElement(array, &i, &b);
    }
    VARIANT v;
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = array;
    o->set(L"Level", v);
    // Destroys the array made above, since the variant owns it; set() has copied the whole array
    // into the object.
    VariantClear(&v);
  } else {
    // Reached for WmiMonitorBrightnessMethods only, as ExecQuery turns other classes away first.
    // The caller takes this path to ExecMethod.
    o->setText(L"__PATH", methodsPath(p));
  }
  return o;
}

class Enumerator final : public Unknown<IEnumWbemClassObject> {
 public:
  // Takes over one reference to each object, so the caller must not release them.
  explicit Enumerator(std::vector<IWbemClassObject*> objects) : objects_(std::move(objects)) {}
  ~Enumerator() override {
    // Releases only what Next has not delivered. Objects before next_ belong to the client that
    // received them.
    for (; next_ < objects_.size(); ++next_) objects_[next_]->Release();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IEnumWbemClassObject)
      return answer(static_cast<IEnumWbemClassObject*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Moves references to the caller without an AddRef. The timeout is ignored because the results
  // are already there. With the single instance of a query, asking for one object gives
  // WBEM_S_NO_ERROR and a count of 1, and asking again gives WBEM_S_FALSE and 0. The count is
  // written each time, so it must not be null.
  HRESULT STDMETHODCALLTYPE Next(LONG, ULONG count, IWbemClassObject** objects, ULONG* returned) override {
    ULONG n = 0;
    while (n < count && next_ < objects_.size()) objects[n++] = objects_[next_++];
    *returned = n;
    return n == count ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE NextAsync(ULONG, IWbemObjectSink*) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumWbemClassObject**) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE Skip(LONG, ULONG) override { return WBEM_E_NOT_SUPPORTED; }

 private:
  std::vector<IWbemClassObject*> objects_;
  size_t next_ = 0;
};

// A finished semi-synchronous call: its status and its object, if any.
class CallResult final : public Unknown<IWbemCallResult> {
 public:
  // Takes over the caller's reference to the object, which may be null for a call that yields only
  // a status.
  CallResult(HRESULT status, IWbemClassObject* object) : status_(status), object_(object) {}
  ~CallResult() override {
    if (object_) object_->Release();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IWbemCallResult) return answer(static_cast<IWbemCallResult*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE GetResultObject(LONG, IWbemClassObject** out) override {
    // A successful call without an object, such as WmiSetBrightness, also gets an error here. Its
    // outcome has to be read with GetCallStatus.
    if (!object_) return status_ == S_OK ? HRESULT(WBEM_E_FAILED) : status_;
    // The result keeps its own reference until it is destroyed, so the object can be fetched more
    // than once.
    object_->AddRef();
    *out = object_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetResultString(LONG, BSTR*) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetResultServices(LONG, IWbemServices**) override { return WBEM_E_NOT_SUPPORTED; }
  // Two results are kept apart: the return value says that the status could be read, and the
  // status says how the call itself went. No waiting is needed, as the work was done before this
  // object was made.
  HRESULT STDMETHODCALLTYPE GetCallStatus(LONG, LONG* status) override {
    *status = status_;
    return S_OK;
  }

 private:
  HRESULT status_;
  IWbemClassObject* object_;
};

// Ends a semi-synchronous call. It returns S_OK even for a failed status, because the failure
// travels in the call result and not in the return value. The object's reference passes to the
// result, or is released when the caller wants no result.
HRESULT handOut(IWbemCallResult** call, HRESULT status, IWbemClassObject* object = nullptr) {
  if (call) {
    *call = new CallResult(status, object);
  } else if (object) {
    object->Release();
  }
  return S_OK;
}

class Services final : public Unknown<IWbemServices> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IWbemServices) return answer(static_cast<IWbemServices*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ExecQuery(const BSTR language, const BSTR query, LONG, IWbemContext*,
                                      IEnumWbemClassObject** out) override {
    std::lock_guard<std::mutex> lock(mu);
    // The class name is whatever follows the first 14 characters, the length of the prefix, so
    // "SELECT * FROM WmiMonitorBrightness" gives "WmiMonitorBrightness". A WHERE clause would stay
    // part of the name and end in WBEM_E_INVALID_CLASS. A null or shorter query gives an empty
    // name.
    std::wstring text = query ? query : L"";
    const std::wstring prefix = L"SELECT * FROM ";
    std::wstring wmiClass = text.size() > prefix.size() ? text.substr(prefix.size()) : L"";
    // Logged before the checks, so rejected queries appear in the log as well.
    logLine(L"query " + wmiClass);
    if (!same(language, L"WQL") || _wcsnicmp(text.c_str(), prefix.c_str(), prefix.size()) != 0)
      return WBEM_E_INVALID_QUERY;
    if (!same(wmiClass.c_str(), L"WmiMonitorBrightness") && !same(wmiClass.c_str(), L"WmiMonitorBrightnessMethods"))
      return WBEM_E_INVALID_CLASS;
    *out = new Enumerator({instanceOf(wmiClass)});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetObject(const BSTR path, LONG, IWbemContext*, IWbemClassObject** object,
                                      IWbemCallResult** call) override {
    // Only the methods class can be fetched this way. The panel is not touched, so no lock is
    // taken.
    if (!same(path, L"WmiMonitorBrightnessMethods")) return WBEM_E_INVALID_CLASS;
    // Each way out gets an object of its own, so neither depends on the other's reference.
    if (object) *object = new Object;
    return handOut(call, S_OK, new Object);
  }
  HRESULT STDMETHODCALLTYPE ExecMethod(const BSTR path, const BSTR method, LONG, IWbemContext*, IWbemClassObject* in,
                                       IWbemClassObject** out, IWbemCallResult** call) override {
    std::lock_guard<std::mutex> lock(mu);
    Panel& p = panel();
    if (out) *out = nullptr;
    // A wrong method, path or parameter is reported in the return value, with nothing logged and
    // no call result made. Only the "set-fails" failure goes through the call result.
    if (!same(method, L"WmiSetBrightness")) return WBEM_E_INVALID_METHOD;
    // An exact comparison, case and escaping included, so the client has to send back __PATH as
    // the query gave it.
    if (!path || methodsPath(p) != path) return WBEM_E_NOT_FOUND;
    VARIANT brightness, timeout, b, t;
    VariantInit(&brightness);
    VariantInit(&timeout);
    VariantInit(&b);
    VariantInit(&t);
    // Clients may put the numbers in whatever variant type suits them. Converting both to VT_I4
    // makes lVal valid below, and b and t then own nothing that needs clearing.
    if (!in || FAILED(in->Get(L"Brightness", 0, &brightness, nullptr, nullptr)) ||
        FAILED(in->Get(L"Timeout", 0, &timeout, nullptr, nullptr)) ||
        FAILED(VariantChangeType(&b, &brightness, 0, VT_I4)) || FAILED(VariantChangeType(&t, &timeout, 0, VT_I4)))
      return WBEM_E_INVALID_METHOD_PARAMETERS;
    // Comes before the set-fails check, so a test sees what was sent even when the panel rejects
    // it.
    logLine(L"set " + std::to_wstring(b.lVal) + L" " + std::to_wstring(t.lVal) + L" " + p.instance);
    VariantClear(&brightness);
    VariantClear(&timeout);
    if (p.setFails) return handOut(call, WBEM_E_FAILED);
    // Kept as sent, without matching it against the list of levels. The next query reports it as
    // CurrentBrightness.
    p.current = b.lVal;
    return handOut(call, S_OK);
  }

  // The rest of IWbemServices, defined only so that the class can be instantiated. Each call fails
  // at once and leaves its outputs alone.
  HRESULT STDMETHODCALLTYPE OpenNamespace(const BSTR, LONG, IWbemContext*, IWbemServices**,
                                          IWbemCallResult**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE CancelAsyncCall(IWbemObjectSink*) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE QueryObjectSink(LONG, IWbemObjectSink**) override { return WBEM_E_NOT_SUPPORTED; }
  HRESULT STDMETHODCALLTYPE GetObjectAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE PutClass(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE PutClassAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DeleteClass(const BSTR, LONG, IWbemContext*, IWbemCallResult**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DeleteClassAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE CreateClassEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE CreateClassEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE PutInstance(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE PutInstanceAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DeleteInstance(const BSTR, LONG, IWbemContext*, IWbemCallResult**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DeleteInstanceAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE CreateInstanceEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE CreateInstanceEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE ExecQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE ExecNotificationQuery(const BSTR, const BSTR, LONG, IWbemContext*,
                                                  IEnumWbemClassObject**) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE ExecNotificationQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*,
                                                       IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE ExecMethodAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                                            IWbemObjectSink*) override {
    return WBEM_E_NOT_SUPPORTED;
  }
};

class Locator final : public Unknown<IWbemLocator> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IWbemLocator) return answer(static_cast<IWbemLocator*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR ns, const BSTR, const BSTR, const BSTR, LONG, const BSTR,
                                          IWbemContext*, IWbemServices** services) override {
    // The namespace is matched in any case but only in this short form. User, password and the
    // other arguments are ignored. Services objects hold no state, so all connections see the same
    // panel.
    if (!same(ns, L"ROOT\\WMI")) return WBEM_E_INVALID_NAMESPACE;
    *services = new Services;
    return S_OK;
  }
};

// Hands out locators. It does no reference counting, because its one instance is a static in
// DllGetClassObject; the fixed counts from AddRef and Release only have to be nonzero.
class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // static: never freed
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* locator = new Locator;
    // The locator starts with one reference and QueryInterface adds the client's. The Release
    // below drops the first, which leaves the client as sole owner, or destroys the locator if the
    // interface was not supported.
    HRESULT hr = locator->QueryInterface(riid, out);
    locator->Release();
    return hr;
  }
  // Nothing needs counting, since DllCanUnloadNow refuses to unload in any case.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace

// COM's way in. From the factory a client goes on to the locator, then ConnectServer, then a query
// for the instance path, and finally ExecMethod with that path.
extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  static Factory factory;
  if (clsid != CLSID_WbemLocator) {
    *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return factory.QueryInterface(riid, out);
}

// Refusing keeps the DLL loaded when COM frees unused libraries, so the panel's level lasts as
// long as the process uses it and live objects need not be counted.
extern "C" HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }
