// Winsock: non-blocking connect, select() against the deadline. (select and
// not WSAPoll: WSAPoll did not report a refused connect before Windows 10
// 2004.)
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <mutex>

#include "base/strings.h"
#include "base/text.h"
#include "base/win32/system_error.h"
#include "mitv/conn.h"

namespace mitv {

namespace {

// Winsock must be started before any other socket call in the process. dial() does this first, and
// call_once makes concurrent dials wait until the startup has finished.
void startWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);  // a failure shows up in socket()
  });
}

std::string addrText(const std::string& host, int port) {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string wsaText(int code) { return base::systemErrorText(static_cast<uint32_t>(code)); }

// An IPv4-mapped IPv6 address (::ffff:a.b.c.d) is dialled as plain IPv4: an
// AF_INET6 socket is IPv6-only by default here and cannot reach it.
struct Target {
  sockaddr_storage addr{};
  int len = 0;
};
Target unmapped(const ADDRINFOW& info) {
  Target t;
  if (info.ai_family == AF_INET6 &&
      IN6_IS_ADDR_V4MAPPED(&reinterpret_cast<const sockaddr_in6*>(info.ai_addr)->sin6_addr)) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(info.ai_addr);
    auto* in = reinterpret_cast<sockaddr_in*>(&t.addr);
    in->sin_family = AF_INET;
    in->sin_port = in6->sin6_port;
    std::memcpy(&in->sin_addr, in6->sin6_addr.s6_addr + 12, 4);
    t.len = sizeof(sockaddr_in);
    return t;
  }
  std::memcpy(&t.addr, info.ai_addr, info.ai_addrlen);
  t.len = static_cast<int>(info.ai_addrlen);
  return t;
}

// One select() is enough here, as its timeout covers all the time left. `write` picks which of the
// two sets the socket is watched in.
base::Error wait(SOCKET s, bool write, Clock::time_point deadline, const char* op) {
  int ms = remainingMillis(deadline);
  if (ms == 0) return base::errorf("%s: i/o timeout", op);
  fd_set fds, errs;
  FD_ZERO(&fds);
  FD_ZERO(&errs);
  FD_SET(s, &fds);
  // Winsock reports a failed non-blocking connect in the exception set, not the write set. Without
  // this a refused connect would sit until the deadline and come back as a timeout.
  FD_SET(s, &errs);
  // Split into seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  // Winsock ignores the first argument, and a null set is simply not watched.
  int n = ::select(0, write ? nullptr : &fds, write ? &fds : nullptr, &errs, &tv);
  if (n == 0) return base::errorf("%s: i/o timeout", op);
  if (n == SOCKET_ERROR) return base::errorf("%s: %s", op, wsaText(WSAGetLastError()).c_str());
  return {};
}

}  // namespace

base::Result<std::unique_ptr<Conn>> Conn::dial(const std::string& host, int port, Clock::time_point deadline) {
  startWinsock();
  std::string prefix = "dial tcp " + addrText(host, port) + ": ";
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;  // no name service, ever
  ADDRINFOW* info = nullptr;
  // wchar_t is 16 bits wide on Windows, as char16_t is, which is what the pointer casts below rely
  // on.
  std::u16string whost = base::utf8ToUtf16(host);
  std::u16string wport = base::utf8ToUtf16(std::to_string(port));
  if (int rc = GetAddrInfoW(reinterpret_cast<const wchar_t*>(whost.c_str()),
                            reinterpret_cast<const wchar_t*>(wport.c_str()), &hints, &info);
      rc != 0 || !info)
    return base::Error::make(prefix + wsaText(rc));
  // The lambda wraps FreeAddrInfoW because that function's calling convention differs from a plain
  // function pointer's on 32-bit x86.
  std::unique_ptr<ADDRINFOW, void (*)(ADDRINFOW*)> hold(info, [](ADDRINFOW* p) { FreeAddrInfoW(p); });

  Target target = unmapped(*info);
  // The flag keeps child processes from inheriting the socket, which would hold the connection
  // open after this side closes it.
  SOCKET s = ::WSASocketW(target.addr.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return base::Error::make(prefix + "socket: " + wsaText(WSAGetLastError()));
  // The Conn owns the socket from here, so the failures below close it by returning.
  std::unique_ptr<Conn> conn(new Conn(static_cast<intptr_t>(s)));
  // This has to come before connect(), which would otherwise block for the system's own timeout
  // instead of the caller's deadline.
  u_long nonblocking = 1;
  if (::ioctlsocket(s, FIONBIO, &nonblocking) != 0) return base::Error::make(prefix + wsaText(WSAGetLastError()));
  if (::connect(s, reinterpret_cast<const sockaddr*>(&target.addr), target.len) != 0) {
    // The code is saved at once, since a later call could overwrite it.
    int err = WSAGetLastError();
    if (err != WSAEWOULDBLOCK) return base::Error::make(prefix + "connect: " + wsaText(err));
    if (base::Error e = wait(s, true, deadline, "connect"); e.failed()) return base::Error::prefix(prefix, e);
    // wait() returns success for the exception set as well as the write set, so SO_ERROR has to
    // tell a refused connect from an established one.
    int soError = 0;
    int len = sizeof soError;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len) != 0)
      soError = WSAGetLastError();
    if (soError != 0) return base::Error::make(prefix + "connect: " + wsaText(soError));
  }
  return conn;
}

Conn::~Conn() { ::closesocket(static_cast<SOCKET>(socket_)); }

base::Error Conn::sendAll(std::string_view data, Clock::time_point deadline) {
  SOCKET s = static_cast<SOCKET>(socket_);
  while (!data.empty()) {
    // send() takes an int length, so each call is capped at 1 MiB to keep the cast in range. A 2.5
    // MiB buffer takes at least three passes.
    int chunk = data.size() > (1u << 20) ? 1 << 20 : static_cast<int>(data.size());
    int n = ::send(s, data.data(), chunk, 0);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    int err = WSAGetLastError();
    if (n == SOCKET_ERROR && err == WSAEWOULDBLOCK) {
      TRY_ERR(wait(s, true, deadline, "write"));
      continue;
    }
    return base::errorf("write: %s", wsaText(err).c_str());
  }
  return {};
}

base::Result<size_t> Conn::recv(char* buffer, size_t size, Clock::time_point deadline) {
  SOCKET s = static_cast<SOCKET>(socket_);
  // The same cap as in sendAll(). Asking for less than `size` is fine because callers must accept
  // short reads anyway.
  int want = size > (1u << 20) ? 1 << 20 : static_cast<int>(size);
  while (true) {
    int n = ::recv(s, buffer, want, 0);
    if (n >= 0) return static_cast<size_t>(n);
    int err = WSAGetLastError();
    if (err != WSAEWOULDBLOCK) return base::errorf("read: %s", wsaText(err).c_str());
    TRY_ERR(wait(s, false, deadline, "read"));
  }
}

}  // namespace mitv
