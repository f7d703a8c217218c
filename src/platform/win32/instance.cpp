// What holds, on Windows: the lock and the pipe grant this user alone and
// carry a mandatory label at the lowest level the channel takes (its own or
// medium), so no other user's process, nor a lower one, can open or add to
// them; the pipe is made as its first instance, so one made before (by a
// squatter) stops the start with an error; a lock found in place counts
// only if this user made it for itself alone at no lower a level. Each end
// judges the other by the process id the kernel gives for the pipe's other
// end, and that process's token and image path: a client before it sends
// anything, the instance before it acts on a request. A process of this
// user at that level could still add an instance to the pipe; a start
// refuses it by its path. A client connects at the identification level
// only, so a server cannot act as it.
// Under Wine 8 every process runs as one user at high integrity and labels
// are stored but not enforced: the user and level rules are shown by the
// native table over judgePeer and judgeObject only; end to end, Wine shows
// the path rule, a pipe or lock made first by another program, and that the
// other program receives nothing. Wine does not refuse a second "first"
// instance of a pipe, so a pipe already there is looked for before too.
#include "platform/win32/instance.h"

#include <sddl.h>

#include <aclapi.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "base/win32/system_error.h"
#include "base/win32/wide.h"

namespace platform::win32 {

namespace {

using base::narrow;
using base::wide;

constexpr char kKindHandOver = 'H';
constexpr char kKindCommand = 'C';
constexpr char kReplyAccepted = 'A';
constexpr char kReplyRefused = 'R';

// A command waits for DDC/CI, which is slow: a monitor may take seconds.
constexpr DWORD kCommandAnswerTimeoutMs = 30000;
// Everything else on the channel is quick.
constexpr DWORD kExchangeTimeoutMs = 5000;
// How long a start looks for the channel: the holder of the lock may be
// starting still.
constexpr DWORD kFindChannelMs = 5000;
constexpr DWORD kFindRetryMs = 100;
// Connections served at once; more are closed unanswered.
constexpr size_t kMaxConnections = 16;
constexpr DWORD kPipeBuffer = 64 * 1024;
// A request is a kind byte and a hand-over; a reply a byte and an answer.
constexpr size_t kMaxRequestBytes = 1 + kTokenSize + 1 + kMaxHandOverBytes;
constexpr size_t kMaxReplyBytes = 1 + kMaxAnswerBytes;

const std::string kHandOverWhat = "platform: hand-over to the running instance: ";

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h) CloseHandle(h);
  }
};

std::string sidText(PSID sid) {
  if (!sid || !IsValidSid(sid)) return {};
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  std::string out = narrow(text);
  LocalFree(text);
  return out;
}

std::optional<std::vector<BYTE>> tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS what) {
  DWORD n = 0;
  (void)GetTokenInformation(token, what, nullptr, 0, &n);
  if (n == 0) return std::nullopt;
  std::vector<BYTE> buffer(n);
  if (!GetTokenInformation(token, what, buffer.data(), n, &n)) return std::nullopt;
  return buffer;
}

std::optional<uint32_t> lastPart(PSID sid) {
  if (!sid || !IsValidSid(sid) || *GetSidSubAuthorityCount(sid) == 0) return std::nullopt;
  return *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1);
}

std::string imageOf(HANDLE process) {
  std::wstring path(32768, L'\0');
  DWORD n = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process, 0, path.data(), &n)) return {};
  path.resize(n);
  return narrow(path);
}

// Empty facts for a process that cannot be opened or read: trusted with nothing.
ProcessFacts factsOf(DWORD process) {
  if (process == 0) return {};
  const bool own = process == GetCurrentProcessId();
  Handle opened(own ? nullptr : OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process));
  HANDLE handle = own ? GetCurrentProcess() : opened.h;
  if (!handle) return {};
  ProcessFacts facts;
  facts.executable = imageOf(handle);
  HANDLE token = nullptr;
  if (!OpenProcessToken(handle, TOKEN_QUERY, &token)) return facts;
  Handle tokenHandle(token);
  std::optional<std::vector<BYTE>> user = tokenInformation(token, TokenUser);
  std::optional<std::vector<BYTE>> label = tokenInformation(token, TokenIntegrityLevel);
  if (user) facts.user = sidText(reinterpret_cast<const TOKEN_USER*>(user->data())->User.Sid);
  if (label) facts.integrity = lastPart(reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(label->data())->Label.Sid);
  return facts;
}

// What a found object's security descriptor says.
std::optional<ObjectFacts> objectFacts(HANDLE object) {
  PSID owner = nullptr;
  PACL dacl = nullptr, sacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(object, SE_KERNEL_OBJECT,
                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION, &owner,
                      nullptr, &dacl, &sacl, &descriptor) != ERROR_SUCCESS)
    return std::nullopt;
  ObjectFacts facts;
  facts.owner = sidText(owner);
  if (dacl) {
    facts.grantees.emplace();
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      ACE_HEADER* ace = nullptr;
      if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) continue;
      // Denials grant nothing; every other kind is counted as a grant.
      if (ace->AceType == ACCESS_DENIED_ACE_TYPE) continue;
      facts.grantees->push_back(ace->AceType == ACCESS_ALLOWED_ACE_TYPE
                                    ? sidText(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart)
                                    : std::string("an entry of kind " + std::to_string(ace->AceType)));
    }
  }
  if (sacl) {
    for (DWORD i = 0; i < sacl->AceCount; ++i) {
      ACE_HEADER* ace = nullptr;
      if (GetAce(sacl, i, reinterpret_cast<void**>(&ace)) && ace->AceType == SYSTEM_MANDATORY_LABEL_ACE_TYPE)
        facts.label = lastPart(&reinterpret_cast<SYSTEM_MANDATORY_LABEL_ACE*>(ace)->SidStart);
    }
  }
  LocalFree(descriptor);
  return facts;
}

base::Error checkFound(HANDLE object, const std::string& what) {
  std::optional<ObjectFacts> facts = objectFacts(object);
  if (!facts) return base::Error::make(what + "its security could not be read");
  Verdict verdict = judgeObject(ownFacts(), *facts);
  if (!verdict.accepted) return base::Error::make(what + verdict.why);
  return {};
}

// A fresh token per command: the answer must carry it back.
std::string randomToken() {
  // RtlGenRandom: the system's random source, in advapi32.
  using GenRandom = BOOLEAN(WINAPI*)(PVOID, ULONG);
  static const auto kGenRandom = reinterpret_cast<GenRandom>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "SystemFunction036")));
  uint8_t bytes[kTokenSize / 2] = {};
  if (!kGenRandom || !kGenRandom(bytes, sizeof bytes)) {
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

// Overlapped I/O on a pipe with a time limit; false on failure, the
// limit, or `stop` being set.
bool finish(HANDLE pipe, OVERLAPPED& io, BOOL started, DWORD& n, DWORD timeoutMs, HANDLE stop) {
  if (!started && GetLastError() != ERROR_IO_PENDING && GetLastError() != ERROR_MORE_DATA) return false;
  HANDLE waits[] = {io.hEvent, stop};
  DWORD waited = WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, timeoutMs);
  if (waited != WAIT_OBJECT_0) {
    CancelIoEx(pipe, &io);
    (void)GetOverlappedResult(pipe, &io, &n, TRUE);
    return false;
  }
  return GetOverlappedResult(pipe, &io, &n, FALSE) != 0;
}

bool writeMessage(HANDLE pipe, const std::string& bytes, DWORD timeoutMs, HANDLE stop) {
  Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event.h) return false;
  OVERLAPPED io{};
  io.hEvent = event.h;
  DWORD n = 0;
  BOOL started = WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &n, &io);
  return finish(pipe, io, started, n, timeoutMs, stop) && n == bytes.size();
}

// One whole message of at most `limit` bytes; nullopt for none, a larger
// one, or a failure.
std::optional<std::string> readMessage(HANDLE pipe, size_t limit, DWORD timeoutMs, HANDLE stop) {
  Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event.h) return std::nullopt;
  std::string bytes(limit + 1, '\0');
  OVERLAPPED io{};
  io.hEvent = event.h;
  DWORD n = 0;
  BOOL started = ReadFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &n, &io);
  if (!finish(pipe, io, started, n, timeoutMs, stop) || n > limit) return std::nullopt;
  bytes.resize(n);
  return bytes;
}

// The client's end, its server checked before anything is sent.
base::Result<std::string> exchange(const InstanceNames& names, char kind, const std::string& payload,
                                   DWORD answerTimeoutMs) {
  const std::wstring channel = wide(names.channel);
  Handle pipe;
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    // Identification only: the server may learn who asks, never act as it.
    pipe.h = CreateFileW(channel.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe.h == INVALID_HANDLE_VALUE) pipe.h = nullptr;
    if (pipe.h) break;
    DWORD error = GetLastError();
    ULONGLONG waited = GetTickCount64() - start;
    if (waited >= kFindChannelMs) {
      return base::Error::make(kHandOverWhat + (error == ERROR_FILE_NOT_FOUND ? std::string("its channel was not found")
                                                                              : base::systemErrorText(error)));
    }
    if (error == ERROR_PIPE_BUSY) {
      (void)WaitNamedPipeW(channel.c_str(), static_cast<DWORD>(kFindChannelMs - waited));
    } else if (error == ERROR_FILE_NOT_FOUND) {
      Sleep(kFindRetryMs);  // the holder of the lock is starting still
    } else {
      return base::Error::make(kHandOverWhat + base::systemErrorText(error));
    }
  }
  DWORD mode = PIPE_READMODE_MESSAGE;
  if (!SetNamedPipeHandleState(pipe.h, &mode, nullptr, nullptr))
    return base::Error::make(kHandOverWhat + base::systemErrorText(GetLastError()));
  ULONG server = 0;
  if (!GetNamedPipeServerProcessId(pipe.h, &server)) server = 0;
  Verdict verdict = judgePeer(ownFacts(), factsOf(server), Peer::kInstance);
  if (!verdict.accepted)
    return base::Error::make(kHandOverWhat + "refused the process serving its channel: " + verdict.why);
  // The flyout it opens must become the foreground window, which Windows
  // grants a background process only when the foreground one allows it.
  if (kind == kKindHandOver) (void)AllowSetForegroundWindow(server);
  if (!writeMessage(pipe.h, kind + payload, kExchangeTimeoutMs, nullptr))
    return base::Error::make(kHandOverWhat + "it does not respond");
  std::optional<std::string> reply = readMessage(pipe.h, kMaxReplyBytes, answerTimeoutMs, nullptr);
  if (!reply || reply->empty()) return base::Error::make(kHandOverWhat + "it did not answer in time");
  if ((*reply)[0] == kReplyRefused) {
    std::string why = reply->substr(1);
    return base::Error::make(kHandOverWhat + "it did not accept the " +
                             (kind == kKindHandOver ? "arguments" : "command") + (why.empty() ? "" : ": " + why));
  }
  if ((*reply)[0] != kReplyAccepted) return base::Error::make(kHandOverWhat + "its answer is malformed");
  return reply->substr(1);
}

// A read that the client, which sends nothing after its request, ends only
// by closing its end: its event is set once the client has gone.
class GoneWatch {
 public:
  explicit GoneWatch(HANDLE pipe) : pipe_(pipe) {
    if (!event_.h) return;
    io_.hEvent = event_.h;
    if (!ReadFile(pipe, &byte_, 1, nullptr, &io_) && GetLastError() == ERROR_IO_PENDING) {
      pending_ = true;
      return;
    }
    // Done at once: the end closed already, or bytes no client sends.
    SetEvent(event_.h);
  }
  GoneWatch(const GoneWatch&) = delete;
  GoneWatch& operator=(const GoneWatch&) = delete;
  ~GoneWatch() {
    if (!pending_) return;
    // The read must end before its buffer goes.
    CancelIoEx(pipe_, &io_);
    DWORD n = 0;
    (void)GetOverlappedResult(pipe_, &io_, &n, TRUE);
  }
  // Null when it could not be made: the client is then never seen to go.
  HANDLE event() const { return event_.h; }

 private:
  HANDLE pipe_;
  Handle event_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  OVERLAPPED io_{};
  char byte_ = 0;
  bool pending_ = false;
};

// The first of `events` (nulls left out) set within the time, as its index
// in `events`; -1 when none is.
int waitFirst(std::initializer_list<HANDLE> events, DWORD timeoutMs) {
  HANDLE waits[4];
  int indices[4];
  DWORD n = 0;
  int i = 0;
  for (HANDLE e : events) {
    if (e && n < 4) {
      waits[n] = e;
      indices[n++] = i;
    }
    ++i;
  }
  if (n == 0) return -1;
  DWORD waited = WaitForMultipleObjects(n, waits, FALSE, timeoutMs);
  if (waited >= WAIT_OBJECT_0 + n) return -1;
  return indices[waited - WAIT_OBJECT_0];
}

// A command's answer, set once on the main thread, waited for on the
// connection's; the client may have gone by then, which harms nothing.
struct Pending {
  std::mutex mu;
  bool settled = false;
  std::optional<std::string> answer;  // nullopt: not taken
  Handle ready{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  void settle(std::optional<std::string> a) {
    std::lock_guard<std::mutex> lock(mu);
    if (settled) return;
    settled = true;
    answer = std::move(a);
    SetEvent(ready.h);
  }
};

}  // namespace

const ProcessFacts& ownFacts() {
  static const ProcessFacts kOwn = factsOf(GetCurrentProcessId());
  return kOwn;
}

base::Result<InstanceNames> instanceNames(const std::string& prefix) {
  const ProcessFacts& own = ownFacts();
  DWORD session = 0;
  if (own.user.empty() || !ProcessIdToSessionId(GetCurrentProcessId(), &session))
    return base::Error::make("platform: single-instance lock: this process's user could not be read");
  return InstanceNames{"Local\\" + prefix, "\\\\.\\pipe\\" + prefix + "." + own.user + "." + std::to_string(session)};
}

base::Result<std::unique_ptr<OwnerOnly>> OwnerOnly::make() {
  const std::string what = "platform: owner-only security: ";
  const ProcessFacts& own = ownFacts();
  PSID user = nullptr;
  if (own.user.empty() || !own.integrity || !ConvertStringSidToSidW(wide(own.user).c_str(), &user))
    return base::Error::make(what + "this process's token could not be read");
  std::unique_ptr<OwnerOnly> sd(new OwnerOnly());
  const auto* userBytes = static_cast<const BYTE*>(user);
  sd->user_.assign(userBytes, userBytes + GetLengthSid(user));
  LocalFree(user);
  PSID me = sd->user_.data();

  sd->dacl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(me));
  auto* dacl = reinterpret_cast<PACL>(sd->dacl_.data());
  if (!InitializeAcl(dacl, static_cast<DWORD>(sd->dacl_.size()), ACL_REVISION) ||
      !AddAccessAllowedAce(dacl, ACL_REVISION, GENERIC_ALL, me))
    return base::Error::make(what + base::systemErrorText(GetLastError()));

  SID_IDENTIFIER_AUTHORITY authority = SECURITY_MANDATORY_LABEL_AUTHORITY;
  sd->label_.resize(GetSidLengthRequired(1));
  if (!InitializeSid(sd->label_.data(), &authority, 1))
    return base::Error::make(what + base::systemErrorText(GetLastError()));
  *GetSidSubAuthority(sd->label_.data(), 0) = lowestTrusted(*own.integrity);
  sd->sacl_.resize(sizeof(ACL) + sizeof(SYSTEM_MANDATORY_LABEL_ACE) + GetLengthSid(sd->label_.data()));
  auto* sacl = reinterpret_cast<PACL>(sd->sacl_.data());
  if (!InitializeAcl(sacl, static_cast<DWORD>(sd->sacl_.size()), ACL_REVISION) ||
      !AddMandatoryAce(sacl, ACL_REVISION, 0, SYSTEM_MANDATORY_LABEL_NO_WRITE_UP, sd->label_.data()))
    return base::Error::make(what + base::systemErrorText(GetLastError()));

  // Protected: nothing inherited from the namespace joins the one entry.
  if (!InitializeSecurityDescriptor(&sd->descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorOwner(&sd->descriptor_, me, FALSE) ||
      !SetSecurityDescriptorDacl(&sd->descriptor_, TRUE, dacl, FALSE) ||
      !SetSecurityDescriptorSacl(&sd->descriptor_, TRUE, sacl, FALSE) ||
      !SetSecurityDescriptorControl(&sd->descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    return base::Error::make(what + base::systemErrorText(GetLastError()));
  sd->attributes_ = {sizeof(SECURITY_ATTRIBUTES), &sd->descriptor_, FALSE};
  return sd;
}

base::Result<HeldLock> takeInstanceLock(const InstanceNames& names) {
  const std::string what = "platform: single-instance lock " + names.lock + ": ";
  std::unique_ptr<OwnerOnly> security = TRY(OwnerOnly::make());
  // Only what a lower level may still ask of one an elevated instance made.
  HANDLE mutex = CreateMutexExW(security->attributes(), wide(names.lock).c_str(), 0, SYNCHRONIZE | READ_CONTROL);
  DWORD created = GetLastError();
  // No mutex at all (the name taken by another kind of object, or by another
  // user's process we may not open) says nothing about a running instance.
  if (!mutex) return base::Error::make(what + base::systemErrorText(created));
  if (created != ERROR_ALREADY_EXISTS) return HeldLock{mutex, true};
  if (base::Error err = checkFound(mutex, what); err.failed()) {
    CloseHandle(mutex);
    return err;
  }
  return HeldLock{mutex, false};
}

base::Result<bool> instanceRunning(const InstanceNames& names) {
  const std::string what = "platform: single-instance lock " + names.lock + ": ";
  Handle mutex(OpenMutexW(SYNCHRONIZE | READ_CONTROL, FALSE, wide(names.lock).c_str()));
  if (!mutex.h) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return false;
    return base::Error::make(what + base::systemErrorText(error));
  }
  TRY_ERR(checkFound(mutex.h, what));
  return true;
}

base::Error handOverTo(const InstanceNames& names, const HandOver& handOver) {
  base::Result<std::string> reply = exchange(names, kKindHandOver, packHandOver(handOver), kExchangeTimeoutMs);
  if (!reply) return reply.error();
  return {};
}

base::Result<std::string> sendCommandTo(const InstanceNames& names, const HandOver& handOver) {
  CommandRequest request{randomToken(), handOver};
  std::string payload = packCommandRequest(request);
  // The running instance refuses what it could not take; say why here.
  if (base::Result<CommandRequest> own = unpackCommandRequest(payload); !own)
    return base::Error::make(kHandOverWhat + own.error().message());
  std::string reply = TRY(exchange(names, kKindCommand, payload, kCommandAnswerTimeoutMs + kExchangeTimeoutMs));
  base::Result<CommandAnswer> answer = unpackCommandAnswer(reply);
  if (!answer || answer->token != request.token) return base::Error::make(kHandOverWhat + "its answer is malformed");
  return std::move(answer->body);
}

// ---- the server ---------------------------------------------------------

InstanceServer::InstanceServer(const InstanceNames& names, platform::Dispatcher& main, Handlers handlers)
    : names_(names), main_(main), handlers_(std::make_shared<Handlers>(std::move(handlers))) {}

base::Result<std::unique_ptr<InstanceServer>> InstanceServer::start(const InstanceNames& names,
                                                                    platform::Dispatcher& main, Handlers handlers) {
  const std::string what = "platform: instance channel " + names.channel + ": ";
  std::unique_ptr<InstanceServer> server(new InstanceServer(names, main, std::move(handlers)));
  server->security_ = TRY(OwnerOnly::make());
  const std::wstring channel = wide(names.channel);
  // Wine makes a "first" instance beside another program's, so look first.
  if (WaitNamedPipeW(channel.c_str(), 1) || GetLastError() != ERROR_FILE_NOT_FOUND)
    return base::Error::make(what + "another program made it first");
  HANDLE pipe =
      CreateNamedPipeW(channel.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                       PIPE_UNLIMITED_INSTANCES, kPipeBuffer, kPipeBuffer, 0, server->security_->attributes());
  if (pipe == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY)
      return base::Error::make(what + "another program made it first");
    return base::Error::make(what + base::systemErrorText(error));
  }
  server->stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  server->quitting_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!server->stop_ || !server->quitting_) {
    DWORD error = GetLastError();
    CloseHandle(pipe);
    return base::Error::make(what + base::systemErrorText(error));
  }
  server->listener_ = std::thread([s = server.get(), pipe] { s->listen(pipe); });
  return server;
}

bool InstanceServer::quitting() const { return WaitForSingleObject(quitting_, 0) == WAIT_OBJECT_0; }

void InstanceServer::quit() {
  SetEvent(quitting_);
  // Long enough for a thread to write what it has; the session's end
  // leaves a few seconds.
  constexpr auto kFlushWait = std::chrono::seconds(2);
  std::unique_lock<std::mutex> lock(mu_);
  answered_.wait_for(lock, kFlushWait, [this] { return inHand_ == 0; });
}

InstanceServer::~InstanceServer() {
  if (stop_) SetEvent(stop_);
  if (listener_.joinable()) listener_.join();
  std::list<Connection> left;
  {
    std::lock_guard<std::mutex> lock(mu_);
    left.swap(connections_);
  }
  for (Connection& c : left) c.thread.join();
  if (stop_) CloseHandle(stop_);
  if (quitting_) CloseHandle(quitting_);
}

void InstanceServer::listen(HANDLE pipe) {
  const std::wstring channel = wide(names_.channel);
  Handle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  while (pipe && connected.h) {
    ResetEvent(connected.h);
    OVERLAPPED io{};
    io.hEvent = connected.h;
    BOOL ok = ConnectNamedPipe(pipe, &io);
    DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    bool client = ok || error == ERROR_PIPE_CONNECTED;
    if (!client && error == ERROR_IO_PENDING) {
      DWORD n = 0;
      client = finish(pipe, io, FALSE, n, INFINITE, stop_);
    }
    if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) break;
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (auto it = connections_.begin(); it != connections_.end();) {
        if (*it->done) {
          it->thread.join();
          it = connections_.erase(it);
        } else {
          ++it;
        }
      }
      if (client && connections_.size() < kMaxConnections) {
        auto done = std::make_shared<bool>(false);
        connections_.push_back({std::thread([this, pipe, done] {
                                  serve(pipe);
                                  std::lock_guard<std::mutex> l(mu_);
                                  *done = true;
                                }),
                                done});
        pipe = nullptr;
      }
    }
    // Not handed on: a client that came and went, or one too many.
    if (pipe) {
      DisconnectNamedPipe(pipe);
      CloseHandle(pipe);
    }
    // The next instance: the name is ours, so no longer the first.
    pipe = CreateNamedPipeW(channel.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                            PIPE_UNLIMITED_INSTANCES, kPipeBuffer, kPipeBuffer, 0, security_->attributes());
    if (pipe == INVALID_HANDLE_VALUE) pipe = nullptr;
  }
  if (pipe) CloseHandle(pipe);
}

void InstanceServer::serve(HANDLE pipe) {
  ULONG client = 0;
  if (!GetNamedPipeClientProcessId(pipe, &client)) client = 0;
  const ProcessFacts facts = factsOf(client);
  if (std::optional<std::string> request = readMessage(pipe, kMaxRequestBytes, kExchangeTimeoutMs, stop_)) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++inHand_;
    }
    GoneWatch gone(pipe);
    std::string reply = answer(*request, facts, gone.event());
    const bool written = !reply.empty() && writeMessage(pipe, reply, kExchangeTimeoutMs, stop_);
    {
      std::lock_guard<std::mutex> lock(mu_);
      --inHand_;
    }
    answered_.notify_all();
    // Closed only once the client has read it: a disconnect would drop it.
    if (written) (void)waitFirst({gone.event(), stop_}, kExchangeTimeoutMs);
  }
  // Closed, not disconnected: a reply the client has not read yet stays.
  CloseHandle(pipe);
}

std::string InstanceServer::answer(const std::string& request, const ProcessFacts& client, HANDLE clientGone) {
  const std::string refusedAll(1, kReplyRefused);
  const std::string refusedQuitting = refusedAll + "the running instance is quitting";
  if (request.empty() || (request[0] != kKindHandOver && request[0] != kKindCommand)) return refusedAll;
  const bool command = request[0] == kKindCommand;
  Verdict verdict = judgePeer(ownFacts(), client, command ? Peer::kCommandSender : Peer::kSender);
  if (!verdict.accepted) return refusedAll + "refused: " + verdict.why;
  if (quitting()) return refusedQuitting;
  const std::string_view body = std::string_view(request).substr(1);
  if (!command) {
    base::Result<HandOver> handOver = unpackHandOver(body);
    if (!handOver) return refusedAll + handOver.error().message();
    bool taken = false;
    std::shared_ptr<Handlers> handlers = handlers_;
    if (!main_.runOnMain([&] { taken = handlers->handOver && handlers->handOver(std::move(*handOver)); }))
      return refusedQuitting;
    // Declined once quitting began (it is set by then), or with no receiver.
    if (!taken && quitting()) return refusedQuitting;
    return taken ? std::string(1, kReplyAccepted) : refusedAll;
  }
  base::Result<CommandRequest> parsed = unpackCommandRequest(body);
  if (!parsed) return refusedAll + parsed.error().message();
  auto pending = std::make_shared<Pending>();
  if (!pending->ready.h) return refusedAll + "the running instance is busy";
  platform::Application::CommandId id = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    id = ++lastId_;
  }
  const bool posted =
      main_.post([handlers = handlers_, pending, id, args = std::move(parsed->handOver.args)]() mutable {
        platform::Application::Reply reply = [pending](std::string a) { pending->settle(std::move(a)); };
        if (!handlers->command || !handlers->command(id, std::move(args), std::move(reply)))
          pending->settle(std::nullopt);
      });
  if (!posted) return refusedQuitting;
  // The answer first: one given as the instance quits or the client goes
  // still counts.
  switch (waitFirst({pending->ready.h, stop_, quitting_, clientGone}, kCommandAnswerTimeoutMs)) {
    case 0: break;
    case 1:
    case 2: return refusedQuitting;
    case 3:
      // Posted after the command itself, so it comes after it.
      (void)main_.post([handlers = handlers_, id] {
        if (handlers->abandoned) handlers->abandoned(id);
      });
      return {};
    default: return refusedAll + "it did not answer in time";
  }
  std::optional<std::string> reply;
  {
    std::lock_guard<std::mutex> lock(pending->mu);
    reply = std::move(pending->answer);
  }
  if (!reply) return quitting() ? refusedQuitting : refusedAll;
  if (reply->size() > kMaxAnswerBytes - kTokenSize - 1) reply->resize(kMaxAnswerBytes - kTokenSize - 1);
  return std::string(1, kReplyAccepted) + packCommandAnswer({parsed->token, std::move(*reply)});
}

}  // namespace platform::win32
