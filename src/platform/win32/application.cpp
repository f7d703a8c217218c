#include "platform/win32/application.h"

#include <objbase.h>
#include <shellapi.h>

#include <cstdint>
#include <utility>

#include "base/strings.h"
#include "platform/handover.h"
#include "base/text.h"
#include "base/win32/system_error.h"
#include "base/win32/wide.h"
#include "platform/win32/displays.h"
#include "platform/win32/flyout_window.h"
#include "platform/win32/tray_icon.h"
#include "platform/win32/window_class.h"

namespace platform::win32 {

namespace {

constexpr UINT kMsgReady = WM_APP + 1;
constexpr UINT kMsgTasks = WM_APP + 2;
constexpr UINT kMsgQuit = WM_APP + 3;
constexpr UINT kMsgSecondInstance = WM_APP + 4;
constexpr UINT kMsgCommands = WM_APP + 5;
constexpr UINT_PTR kWakeTimer = 1;
constexpr ULONG_PTR kCopyDataArgs = 0x56584F41;     // 'VXOA': a second start's arguments
constexpr ULONG_PTR kCopyDataCommand = 0x56584F43;  // 'VXOC': a command start's token and arguments
constexpr ULONG_PTR kCopyDataAnswer = 0x56584F52;   // 'VXOR': the running instance's answer

// A command waits for DDC/CI, which is slow: a monitor may take seconds.
constexpr DWORD kCommandAnswerTimeoutMs = 30000;
// Commands taken but not yet started, at most; more are refused.
constexpr size_t kMaxCommandsIn = 16;

// How long a second start looks for the first one's window: the first may
// hold the lock but still be starting up.
constexpr int kHandOverAttempts = 50;
constexpr DWORD kHandOverRetryMs = 100;
constexpr UINT kHandOverTimeoutMs = 5000;

const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

using base::narrow;
using base::wide;

std::string narrow(const wchar_t* text, size_t n) { return base::narrow(std::wstring_view(text, n)); }

std::wstring modulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string currentDirectory() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return {};
  std::wstring dir(n, L'\0');
  n = GetCurrentDirectoryW(n, dir.data());
  dir.resize(n);
  return narrow(dir);
}

std::string_view bytesOf(const COPYDATASTRUCT& data) {
  if (!data.lpData) return {};
  return std::string_view(static_cast<const char*>(data.lpData), data.cbData);
}

std::wstring classOf(HWND hwnd) {
  wchar_t name[256];
  int n = GetClassNameW(hwnd, name, 256);
  return n > 0 ? std::wstring(name, static_cast<size_t>(n)) : std::wstring();
}

std::wstring imageOf(DWORD process) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
  if (!h) return {};
  std::wstring path(32768, L'\0');
  DWORD n = static_cast<DWORD>(path.size());
  BOOL ok = QueryFullProcessImageNameW(h, 0, path.data(), &n);
  CloseHandle(h);
  if (!ok) return {};
  path.resize(n);
  return path;
}

// What the channel needs of a process's access token.
struct ProcessToken {
  platform::ChannelToken facts;
  std::vector<BYTE> user;  // the user's SID
};

std::optional<std::vector<BYTE>> tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS what) {
  DWORD n = 0;
  (void)GetTokenInformation(token, what, nullptr, 0, &n);
  if (n == 0) return std::nullopt;
  std::vector<BYTE> buffer(n);
  if (!GetTokenInformation(token, what, buffer.data(), n, &n)) return std::nullopt;
  return buffer;
}

std::optional<ProcessToken> readToken(HANDLE token) {
  TOKEN_ELEVATION elevation{};
  DWORD n = 0;
  if (!GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &n)) return std::nullopt;
  std::optional<std::vector<BYTE>> label = tokenInformation(token, TokenIntegrityLevel);
  std::optional<std::vector<BYTE>> user = tokenInformation(token, TokenUser);
  if (!label || !user) return std::nullopt;
  PSID level = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(label->data())->Label.Sid;
  PSID sid = reinterpret_cast<const TOKEN_USER*>(user->data())->User.Sid;
  if (!IsValidSid(level) || *GetSidSubAuthorityCount(level) == 0 || !IsValidSid(sid)) return std::nullopt;
  const auto* bytes = static_cast<const BYTE*>(sid);
  return ProcessToken{{elevation.TokenIsElevated != 0, *GetSidSubAuthority(level, *GetSidSubAuthorityCount(level) - 1)},
                      std::vector<BYTE>(bytes, bytes + GetLengthSid(sid))};
}

// Nullopt when the token cannot be read: such a process is trusted with nothing.
std::optional<ProcessToken> tokenOf(DWORD process) {
  const bool own = process == GetCurrentProcessId();
  HANDLE handle = own ? GetCurrentProcess() : OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
  if (!handle) return std::nullopt;
  HANDLE token = nullptr;
  BOOL opened = OpenProcessToken(handle, TOKEN_QUERY, &token);
  if (!own) CloseHandle(handle);
  if (!opened) return std::nullopt;
  std::optional<ProcessToken> facts = readToken(token);
  CloseHandle(token);
  return facts;
}

const std::optional<ProcessToken>& ownToken() {
  static const std::optional<ProcessToken> kOwn = tokenOf(GetCurrentProcessId());
  return kOwn;
}

// Only an elevated process needs its window to hear lower integrity levels.
void letLowerLevelsIn(HWND window) {
  const std::optional<ProcessToken>& own = ownToken();
  // Without UIPI there is nothing to let through, so a failure is moot.
  if (own && platform::letsLowerLevelsIn(own->facts))
    (void)ChangeWindowMessageFilterEx(window, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
}

// Whether a request naming `from` as its sender's window is taken: that
// window's process must be this user's, at no lower a level than ours or
// medium.
bool trustsSender(HWND from) {
  DWORD process = 0;
  if (!from || !IsWindow(from) || !GetWindowThreadProcessId(from, &process) || process == 0) return false;
  const std::optional<ProcessToken>& own = ownToken();
  std::optional<ProcessToken> caller = tokenOf(process);
  const bool sameUser = own && caller && EqualSid(const_cast<BYTE*>(own->user.data()), caller->user.data());
  return platform::trustsCaller(own ? std::optional(own->facts) : std::nullopt,
                                caller ? std::optional(caller->facts) : std::nullopt, sameUser);
}

// The lock holder publishes its process id under this name, beside the lock.
std::wstring holderRecordName(const std::string& lockName) { return wide(lockName + ".process"); }

base::Result<HANDLE> publishHolder(const std::string& lockName) {
  const std::string what = "platform: single-instance lock " + lockName + ": ";
  HANDLE record = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD),
                                     holderRecordName(lockName).c_str());
  if (!record) return base::Error::make(what + base::systemErrorText(GetLastError()));
  // One already there is the last holder's, kept open by a second start
  // still reading it: the lock is ours now, and so is the record.
  void* view = MapViewOfFile(record, FILE_MAP_WRITE, 0, 0, sizeof(DWORD));
  if (!view) {
    base::Error err = base::Error::make(what + base::systemErrorText(GetLastError()));
    CloseHandle(record);
    return err;
  }
  *static_cast<volatile DWORD*>(view) = GetCurrentProcessId();
  UnmapViewOfFile(view);
  return record;
}

// The running instance: the window of its class that the lock holder's
// process owns. Another program may make a window of that class too.
struct Running {
  HWND window = nullptr;
  DWORD process = 0;
};

Running findRunning(const std::string& lockName, const std::wstring& cls) {
  HANDLE record = OpenFileMappingW(FILE_MAP_READ, FALSE, holderRecordName(lockName).c_str());
  if (!record) return {};  // the holder is still starting, or there is none
  DWORD holder = 0;
  if (const void* view = MapViewOfFile(record, FILE_MAP_READ, 0, 0, sizeof(DWORD))) {
    holder = *static_cast<const volatile DWORD*>(view);
    UnmapViewOfFile(view);
  }
  CloseHandle(record);
  if (holder == 0) return {};
  for (HWND w = FindWindowExW(HWND_MESSAGE, nullptr, cls.c_str(), nullptr); w;
       w = FindWindowExW(HWND_MESSAGE, w, cls.c_str(), nullptr)) {
    DWORD process = 0;
    if (GetWindowThreadProcessId(w, &process) && process == holder) return {w, holder};
  }
  return {};
}

Running waitForRunning(const std::string& lockName, const std::wstring& cls) {
  // The holder may have the lock but be starting still.
  for (int attempt = 0; attempt < kHandOverAttempts; ++attempt) {
    if (Running running = findRunning(lockName, cls); running.window) return running;
    Sleep(kHandOverRetryMs);
  }
  return {};
}

// A fresh token per command: an answer that does not carry it is not ours.
std::string randomToken() {
  // RtlGenRandom: the system's random source, in advapi32.
  using GenRandom = BOOLEAN(WINAPI*)(PVOID, ULONG);
  static const auto kGenRandom = reinterpret_cast<GenRandom>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "SystemFunction036")));
  uint8_t bytes[platform::kTokenSize / 2] = {};
  if (!kGenRandom || !kGenRandom(bytes, sizeof bytes)) {
    // Without it the token still tells answers apart, if not from a forger.
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    uint64_t mix = static_cast<uint64_t>(t.QuadPart) ^ (uint64_t{GetCurrentProcessId()} << 32);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(mix = mix * 6364136223846793005ULL + 1442695040888963407ULL);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (uint8_t b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 0xF];
  }
  return token;
}

// What a command start's reply window does: keeps the one answer that comes
// from the instance it asked and carries its token. A second start's window
// has no token and takes no answer: it only names the sender.
struct ReplyBox {
  HWND instance = nullptr;
  DWORD process = 0;  // the instance's
  std::string token;
  std::optional<std::string> answer;
};

LRESULT CALLBACK replyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* box = reinterpret_cast<ReplyBox*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg != WM_COPYDATA || !box) return DefWindowProcW(hwnd, msg, wp, lp);
  auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
  DWORD from = 0;
  if (!data || data->dwData != kCopyDataAnswer || reinterpret_cast<HWND>(wp) != box->instance || box->answer ||
      !GetWindowThreadProcessId(box->instance, &from) || from != box->process)
    return FALSE;
  base::Result<platform::CommandAnswer> answer = platform::unpackCommandAnswer(bytesOf(*data));
  if (!answer || answer->token != box->token) return FALSE;
  box->answer = std::move(answer->body);
  return TRUE;
}

base::Error systemError(std::string_view what, LSTATUS status) {
  return base::Error::make(std::string(what) + ": " + base::systemErrorText(static_cast<uint32_t>(status)));
}

}  // namespace

std::vector<std::string> commandLine() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; argv && i < argc; ++i) {
    std::string a = narrow(argv[i], wcslen(argv[i]));
    if (a == kLoginMarker) continue;
    args.push_back(std::move(a));
  }
  if (argv) LocalFree(argv);
  return args;
}

Application::Application(platform::Package package)
    : package_(std::move(package)), name_(package_.name), mainThread_(GetCurrentThreadId()) {}

Application::~Application() {
  abandonTasks();
  unregisterAllShortcuts();
  if (sessionWindow_) DestroyWindow(sessionWindow_);
  if (window_) DestroyWindow(window_);
  if (holderRecord_) CloseHandle(holderRecord_);
  if (instanceMutex_) CloseHandle(instanceMutex_);
}

std::string Application::lockName() const { return "Local\\" + package_.identifier + "." + package_.name; }

std::wstring Application::replyClassName() const { return wide(package_.identifier + "." + package_.name + ".reply"); }

std::wstring Application::instanceClassName() const {
  return wide(package_.identifier + "." + package_.name + ".instance");
}

base::Error Application::ensureWindow() {
  if (window_) return {};
  HINSTANCE instance = GetModuleHandleW(nullptr);
  std::wstring cls = instanceClassName();
  TRY_ERR(registerWindowClass(cls.c_str(), &Application::windowProc, "register window class"));
  window_ = CreateWindowExW(0, cls.c_str(), wide(name_).c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
  if (!window_) return base::Error::make("platform: create window: " + base::systemErrorText(GetLastError()));
  // An elevated instance would otherwise never hear from a normal second
  // start: UIPI drops WM_COPYDATA from lower integrity levels. Who may then
  // send is decided per message.
  letLowerLevelsIn(window_);
  return ensureSessionWindow();
}

base::Error Application::ensureSessionWindow() {
  if (sessionWindow_) return {};
  HINSTANCE instance = GetModuleHandleW(nullptr);
  std::wstring cls = wide(package_.identifier + "." + package_.name + ".session");
  TRY_ERR(registerWindowClass(cls.c_str(), &Application::windowProc, "register window class"));
  // Never shown. Top-level, because WM_DISPLAYCHANGE, WM_POWERBROADCAST and
  // the end-of-session messages go only to top-level windows.
  sessionWindow_ = CreateWindowExW(WS_EX_TOOLWINDOW, cls.c_str(), wide(name_).c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                                   nullptr, instance, this);
  if (!sessionWindow_) return base::Error::make("platform: create window: " + base::systemErrorText(GetLastError()));
  return {};
}

base::Result<InstanceLock> Application::requestSingleInstanceLock(const std::vector<std::string>& args) {
  if (ownsInstance_) return InstanceLock::kAcquired;
  std::string name = lockName();
  instanceMutex_ = CreateMutexW(nullptr, FALSE, wide(name).c_str());
  DWORD created = GetLastError();
  // No mutex at all (the name taken by another kind of object, or by another
  // user's process we may not open) says nothing about a running instance.
  if (!instanceMutex_)
    return base::Error::make("platform: single-instance lock " + name + ": " + base::systemErrorText(created));
  if (created != ERROR_ALREADY_EXISTS) {
    ownsInstance_ = true;
    // Before the window: senders look for the window of this process only.
    holderRecord_ = TRY(publishHolder(name));
    // The hand-over window must exist before a second start looks for it.
    TRY_ERR(ensureWindow());
    return InstanceLock::kAcquired;
  }
  CloseHandle(instanceMutex_);
  instanceMutex_ = nullptr;
  TRY_ERR(handOver(args));
  return InstanceLock::kHandedOver;
}

base::Error Application::handOver(const std::vector<std::string>& args) {
  std::string payload = packHandOver({currentDirectory(), args});
  const std::string what = "platform: hand-over to the running instance: ";
  // The instance judges the sender by this window's process.
  std::wstring replyClass = replyClassName();
  TRY_ERR(registerWindowClass(replyClass.c_str(), &replyProc, "register window class"));
  ReplyBox box;
  HWND own = CreateWindowExW(0, replyClass.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleW(nullptr), &box);
  if (!own) return base::Error::make("platform: create window: " + base::systemErrorText(GetLastError()));
  struct Closer {
    HWND h;
    ~Closer() { DestroyWindow(h); }
  } closer{own};

  Running running = waitForRunning(lockName(), instanceClassName());
  if (!running.window) return base::Error::make(what + "its window was not found");
  // The flyout it opens must become the foreground window, which Windows
  // grants a background process only when the foreground one allows it.
  (void)AllowSetForegroundWindow(running.process);
  COPYDATASTRUCT data{kCopyDataArgs, static_cast<DWORD>(payload.size()), payload.data()};
  DWORD_PTR accepted = FALSE;
  if (!SendMessageTimeoutW(running.window, WM_COPYDATA, reinterpret_cast<WPARAM>(own), reinterpret_cast<LPARAM>(&data),
                           SMTO_ABORTIFHUNG, kHandOverTimeoutMs, &accepted)) {
    DWORD error = GetLastError();
    return base::Error::make(
        what + (error == ERROR_SUCCESS ? std::string("it does not respond") : base::systemErrorText(error)));
  }
  if (accepted != TRUE) return base::Error::make(what + "it did not accept the arguments");
  return {};
}

base::Result<std::optional<std::string>> Application::sendCommand(const std::vector<std::string>& args) {
  const std::string name = lockName();
  const std::string what = "platform: hand-over to the running instance: ";
  if (HANDLE running = OpenMutexW(SYNCHRONIZE, FALSE, wide(name).c_str())) {
    CloseHandle(running);
  } else {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return std::optional<std::string>();
    return base::Error::make("platform: single-instance lock " + name + ": " + base::systemErrorText(error));
  }
  CommandRequest request{randomToken(), {currentDirectory(), args}};
  std::string payload = packCommandRequest(request);
  // The running instance refuses what it could not take; say why here.
  if (base::Result<CommandRequest> own = unpackCommandRequest(payload); !own)
    return base::Error::make(what + own.error().message());

  HINSTANCE instance = GetModuleHandleW(nullptr);
  std::wstring replyClass = replyClassName();
  TRY_ERR(registerWindowClass(replyClass.c_str(), &replyProc, "register window class"));
  ReplyBox box{.token = request.token};
  HWND reply = CreateWindowExW(0, replyClass.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, &box);
  if (!reply) return base::Error::make("platform: create window: " + base::systemErrorText(GetLastError()));
  // An unelevated instance answering an elevated start.
  letLowerLevelsIn(reply);
  struct Closer {
    HWND h;
    ~Closer() { DestroyWindow(h); }
  } closer{reply};

  Running running = waitForRunning(name, instanceClassName());
  box.instance = running.window;
  box.process = running.process;
  if (!box.instance) return base::Error::make(what + "its window was not found");
  COPYDATASTRUCT data{kCopyDataCommand, static_cast<DWORD>(payload.size()), payload.data()};
  DWORD_PTR accepted = FALSE;
  if (!SendMessageTimeoutW(box.instance, WM_COPYDATA, reinterpret_cast<WPARAM>(reply), reinterpret_cast<LPARAM>(&data),
                           SMTO_ABORTIFHUNG, kHandOverTimeoutMs, &accepted)) {
    DWORD error = GetLastError();
    return base::Error::make(
        what + (error == ERROR_SUCCESS ? std::string("it does not respond") : base::systemErrorText(error)));
  }
  if (accepted != TRUE) return base::Error::make(what + "it did not accept the command");

  // The answer comes as a sent message to the reply window, which a wait
  // for any input dispatches.
  const ULONGLONG start = GetTickCount64();
  while (!box.answer) {
    ULONGLONG waited = GetTickCount64() - start;
    if (waited >= kCommandAnswerTimeoutMs) return base::Error::make(what + "it did not answer in time");
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(kCommandAnswerTimeoutMs - waited), QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return box.answer;
}

bool Application::takeCommand(HWND reply, const COPYDATASTRUCT& data) {
  if (!command_ || commandsIn_.size() >= kMaxCommandsIn) return false;
  base::Result<CommandRequest> request = unpackCommandRequest(bytesOf(data));
  if (!request) return false;
  // Answers go only to a reply window of this program's own kind, in a
  // process running this same executable, of a caller trusted to ask.
  DWORD process = 0;
  if (!trustsSender(reply) || classOf(reply) != replyClassName() || !GetWindowThreadProcessId(reply, &process) ||
      process == 0)
    return false;
  std::wstring image = imageOf(process);
  if (image.empty() || CompareStringOrdinal(image.c_str(), -1, modulePath().c_str(), -1, TRUE) != CSTR_EQUAL)
    return false;
  commandsIn_.push_back({reply, process, std::move(request->token), std::move(request->handOver.args)});
  return true;
}

void Application::runCommands() {
  auto commands = std::move(commandsIn_);
  commandsIn_.clear();
  for (CommandIn& c : commands) {
    if (!command_) continue;
    HWND from = window_;
    std::wstring replyClass = replyClassName();
    Reply reply = [from, to = c.reply, process = c.process, token = c.token, replyClass](std::string answer) {
      // The asker may have gone, and its handle gone to another window.
      DWORD owner = 0;
      if (!IsWindow(to) || !GetWindowThreadProcessId(to, &owner) || owner != process || classOf(to) != replyClass)
        return;
      if (answer.size() > kMaxAnswerBytes - kTokenSize - 1) answer.resize(kMaxAnswerBytes - kTokenSize - 1);
      std::string payload = packCommandAnswer({token, std::move(answer)});
      COPYDATASTRUCT data{kCopyDataAnswer, static_cast<DWORD>(payload.size()), payload.data()};
      DWORD_PTR taken = FALSE;
      (void)SendMessageTimeoutW(to, WM_COPYDATA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&data),
                                SMTO_ABORTIFHUNG, kHandOverTimeoutMs, &taken);
    };
    command_(std::move(c.args), std::move(reply));
  }
}

void Application::onSecondInstance(std::function<void(std::vector<std::string>, std::string)> handler) {
  secondInstance_ = std::move(handler);
}

void Application::whenReady(std::function<void()> fn) { ready_.push_back(std::move(fn)); }

void Application::wakeIn(std::optional<std::chrono::steady_clock::duration> in) {
  if (!in) {
    if (window_) KillTimer(window_, kWakeTimer);
    return;
  }
  // Before the loop has made it (a failure shows when the loop starts).
  if (ensureWindow().failed()) return;
  // Whole milliseconds rounded up, so that it never comes early but for a
  // wait beyond the longest the system takes.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*in).count();
  const UINT elapse = ms <= USER_TIMER_MINIMUM   ? USER_TIMER_MINIMUM
                      : ms >= USER_TIMER_MAXIMUM ? USER_TIMER_MAXIMUM
                                                 : static_cast<UINT>(ms);
  // The same id again replaces the time.
  SetTimer(window_, kWakeTimer, elapse, nullptr);
}

base::Error Application::run() {
  if (base::Error err = ensureWindow(); err.failed()) return err;
  PostMessageW(window_, kMsgReady, 0, 0);
  MSG msg;
  base::Error result;
  for (;;) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) break;
    if (got == -1) {
      result = base::Error::make("platform: event loop: " + base::systemErrorText(GetLastError()));
      break;
    }
    if (msg.hwnd == nullptr && msg.message == kMsgQuit) {
      PostQuitMessage(0);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  finishQuitting();
  abandonTasks();
  return result;
}

void Application::finishQuitting() {
  if (quittingRan_) return;
  quittingRan_ = true;
  if (quitting_) quitting_();
  unregisterAllShortcuts();
}

void Application::quit() {
  if (!onMainThread()) return postQuit();
  {
    std::lock_guard<std::mutex> lock(mu_);
    accepting_ = false;
  }
  PostQuitMessage(0);
}

void Application::postQuit() {
  if (window_) {
    PostMessageW(window_, kMsgQuit, 0, 0);
  } else {
    PostThreadMessageW(mainThread_, kMsgQuit, 0, 0);
  }
}

bool Application::runOnMain(std::function<void()> fn) {
  if (onMainThread()) {
    fn();
    return true;
  }
  base::ResultSlot<bool> done;
  if (!enqueue(Task{std::move(fn), done})) return false;
  return done.receive();
}

bool Application::post(std::function<void()> fn) { return enqueue(Task{std::move(fn), std::nullopt}); }

bool Application::enqueue(Task task) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!accepting_ || !window_) return false;
  tasks_.push_back(std::move(task));
  // A full message queue refuses the wake-up: the task would wait unseen.
  if (!PostMessageW(window_, kMsgTasks, 0, 0)) {
    tasks_.pop_back();
    return false;
  }
  return true;
}

void Application::runTasks() {
  for (;;) {
    Task task;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task.fn();
    if (task.done) task.done->send(true);
  }
}

void Application::abandonTasks() {
  std::deque<Task> left;
  {
    std::lock_guard<std::mutex> lock(mu_);
    accepting_ = false;
    left.swap(tasks_);
  }
  for (Task& t : left)
    if (t.done) t.done->send(false);
}

LRESULT CALLBACK Application::windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Application*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  // Once shut down (the end of the session may come before the loop ends),
  // what still arrives from the system or other programs is not acted on.
  if (self->quittingRan_ && (msg == WM_DISPLAYCHANGE || msg == WM_POWERBROADCAST || msg == WM_HOTKEY ||
                             msg == WM_COPYDATA || msg == kMsgSecondInstance))
    return msg == WM_POWERBROADCAST ? TRUE : 0;
  switch (msg) {
    case kMsgReady: {
      auto ready = std::move(self->ready_);
      self->ready_.clear();
      for (auto& fn : ready) fn();
      return 0;
    }
    case kMsgTasks: self->runTasks(); return 0;
    case WM_TIMER: {
      if (wp != kWakeTimer) break;
      // Once per arming; the handler may arm it again.
      KillTimer(hwnd, kWakeTimer);
      std::function<void()> wake = self->wake_;
      if (wake) wake();
      return 0;
    }
    case kMsgCommands: self->runCommands(); return 0;
    case kMsgQuit: self->quit(); return 0;
    case kMsgSecondInstance: {
      auto handOvers = std::move(self->handOvers_);
      self->handOvers_.clear();
      for (auto& [args, cwd] : handOvers)
        if (self->secondInstance_) self->secondInstance_(std::move(args), std::move(cwd));
      return 0;
    }
    case WM_DISPLAYCHANGE:
      if (self->displaysChanged_) self->displaysChanged_();
      return 0;
    case WM_POWERBROADCAST: {
      PowerEvent event = wp == PBT_APMSUSPEND           ? PowerEvent::kSuspend
                         : wp == PBT_APMRESUMEAUTOMATIC ? PowerEvent::kResumeAutomatic
                         : wp == PBT_APMRESUMESUSPEND   ? PowerEvent::kResumeSuspend
                                                        : PowerEvent::kOther;
      if (self->resume_.resumes(event) && self->powerResume_) self->powerResume_();
      return TRUE;
    }
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
      // The process may be ended as soon as this returns, without a quit
      // message: Shut-down runs now. A menu open at the time ends once
      // this returns; what its loop still uses stays until then.
      if (wp) {
        EndMenu();
        self->finishQuitting();
        self->quit();
      }
      return 0;
    case WM_HOTKEY: {
      auto found = self->shortcuts_.find(static_cast<int>(wp));
      if (found == self->shortcuts_.end()) return 0;
      // The callback may unregister the shortcuts.
      std::function<void()> callback = found->second.callback;
      if (callback) callback();
      return 0;
    }
    case WM_COPYDATA: {
      auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      if (data && data->dwData == kCopyDataCommand) {
        if (!self->takeCommand(reinterpret_cast<HWND>(wp), *data)) return FALSE;
        PostMessageW(hwnd, kMsgCommands, 0, 0);
        return TRUE;
      }
      // Without a handler the arguments would be lost: the second start must
      // not take that for a hand-over.
      if (!data || data->dwData != kCopyDataArgs || !self->secondInstance_ || !trustsSender(reinterpret_cast<HWND>(wp)))
        return FALSE;
      base::Result<HandOver> handOver = unpackHandOver(bytesOf(*data));
      if (!handOver) return FALSE;
      self->handOvers_.emplace_back(std::move(handOver->args), std::move(handOver->cwd));
      // Handled after SendMessage returns, so the second start never waits on it.
      PostMessageW(hwnd, kMsgSecondInstance, 0, 0);
      return TRUE;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

base::Error Application::setOpenAtLogin(bool on) {
  std::wstring value = wide(package_.identifier);
  if (!on) {
    LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, value.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return systemError("remove login item", status);
    return {};
  }
  std::wstring path = modulePath();
  if (path.empty()) return base::Error::make("add login item: " + base::systemErrorText(GetLastError()));
  std::wstring command = L"\"" + path + L"\" " + wide(kLoginMarker);
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return systemError("add login item", status);
  status = RegSetValueExW(key, value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                          static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return systemError("add login item", status);
  return {};
}

bool Application::openAtLogin() {
  std::wstring value = wide(package_.identifier);
  DWORD size = 0;
  LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kRunKey, value.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size);
  return status == ERROR_SUCCESS && size > sizeof(wchar_t);
}

namespace {

// What the shell opens for a user: a URI, a document or a program. No error
// dialog of the shell's own: the caller tells the user.
base::Error shellOpen(std::string_view file, std::string_view parameters) {
  // Handlers may be COM objects; an apartment this thread already has stays.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::wstring wideFile = wide(file), wideParameters = wide(parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = wideFile.c_str();
  info.lpParameters = wideParameters.empty() ? nullptr : wideParameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  BOOL opened = ShellExecuteExW(&info);
  DWORD code = opened ? ERROR_SUCCESS : GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (!opened) return base::Error::make("platform: " + base::systemErrorText(code));
  return {};
}

}  // namespace

base::Error Application::openURI(std::string_view uri) { return shellOpen(uri, {}); }

base::Error Application::startProgram(std::string_view program, std::string_view arguments) {
  return shellOpen(program, arguments);
}

// ---- the tray shell's pieces ------------------------------------------------

base::Result<std::unique_ptr<TrayIcon>> Application::createTrayIcon(std::string_view png, std::string tooltip) {
  std::unique_ptr<NotifyIcon> icon = TRY(NotifyIcon::create(png, std::move(tooltip)));
  return std::unique_ptr<TrayIcon>(std::move(icon));
}

base::Result<std::shared_ptr<Flyout>> Application::createFlyout(TrayIcon& anchor, FlyoutOptions options) {
  auto* icon = dynamic_cast<NotifyIcon*>(&anchor);
  if (!icon) return base::Error::make("platform: a flyout needs a tray icon of this application");
  std::shared_ptr<TrayAnchor> kept = icon->anchor();
  FlyoutHost host{
      .anchorBounds = [kept] { return kept->bounds(); },
      .displayNearest = [](int x, int y) { return win32::displayNearest(x, y); },
      .closedByDeactivation = [kept] { kept->swallowNextClick(); },
      .deactivationCloseEnded = [kept] { kept->closeEnded(); },
  };
  return flyouts_.create(std::move(host), std::move(options));
}

Display Application::primaryDisplay() { return win32::primaryDisplay(); }
Display Application::displayNearest(int x, int y) { return win32::displayNearest(x, y); }
void Application::onDisplaysChanged(std::function<void()> handler) { displaysChanged_ = std::move(handler); }
void Application::onPowerResume(std::function<void()> handler) { powerResume_ = std::move(handler); }
void Application::onQuitting(std::function<void()> handler) { quitting_ = std::move(handler); }

base::Error Application::registerShortcut(std::string_view accelerator, std::function<void()> callback) {
  Accelerator combination = TRY(parseGlobalShortcut(accelerator));
  for (const auto& [id, shortcut] : shortcuts_)
    if (shortcut.accelerator == combination)
      // The caller shows the text it passed beside this.
      return base::Error::make("platform: this program has registered the same combination already");
  TRY_ERR(ensureSessionWindow());
  int id = nextShortcutId_++;
  // MOD_NOREPEAT: a held key is one press, not a stream of them.
  if (!RegisterHotKey(sessionWindow_, id, combination.modifiers | MOD_NOREPEAT, combination.key))
    return base::Error::make("platform: " + base::systemErrorText(GetLastError()));
  shortcuts_.emplace(id, Shortcut{combination, std::move(callback)});
  return {};
}

void Application::unregisterAllShortcuts() {
  // Fails only for an id the system no longer holds.
  for (const auto& [id, shortcut] : shortcuts_) (void)UnregisterHotKey(sessionWindow_, id);
  shortcuts_.clear();
}

}  // namespace platform::win32
