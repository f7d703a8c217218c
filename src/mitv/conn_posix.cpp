// POSIX sockets: non-blocking connect, poll() against the deadline.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/strings.h"
#include "mitv/conn.h"

namespace mitv {

namespace {

// An IPv6 literal is bracketed to keep its colons apart from the port's: ::1 and 80 give [::1]:80.
std::string addrText(const std::string& host, int port) {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Waits for `events`; false with a timeout when the deadline passes first.
base::Error wait(int fd, short events, Clock::time_point deadline, const char* op) {
  // The time left is worked out anew on each pass, so a poll() cut short by a signal resumes with
  // what remains of the budget instead of starting over.
  while (true) {
    int ms = remainingMillis(deadline);
    if (ms == 0) return base::errorf("%s: i/o timeout", op);
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, ms);
    // Error and hang-up conditions count as ready too; the caller's next call on the socket brings
    // out the actual error.
    if (n > 0) return {};
    if (n < 0 && errno != EINTR) return base::errorf("%s: %s", op, std::strerror(errno));
  }
}

// An IPv4-mapped IPv6 address (::ffff:a.b.c.d) is dialled as plain IPv4, as
// on Windows: it then works whatever net.ipv6.bindv6only says, and without
// IPv6 at all.
struct Target {
  sockaddr_storage addr{};
  socklen_t len = 0;
};
Target unmapped(const addrinfo& info) {
  Target t;
  if (info.ai_family == AF_INET6 &&
      IN6_IS_ADDR_V4MAPPED(&reinterpret_cast<const sockaddr_in6*>(info.ai_addr)->sin6_addr)) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(info.ai_addr);
    auto* in = reinterpret_cast<sockaddr_in*>(&t.addr);
    in->sin_family = AF_INET;
    in->sin_port = in6->sin6_port;
    // The IPv4 address is the last 4 of the 16 bytes. Like the port, it is already in network
    // order, so neither is swapped.
    std::memcpy(&in->sin_addr, in6->sin6_addr.s6_addr + 12, 4);
    t.len = sizeof(sockaddr_in);
    return t;
  }
  // The whole structure is copied, so the scope id of an IPv6 zone comes along.
  std::memcpy(&t.addr, info.ai_addr, info.ai_addrlen);
  t.len = info.ai_addrlen;
  return t;
}

}  // namespace

base::Result<std::unique_ptr<Conn>> Conn::dial(const std::string& host, int port, Clock::time_point deadline) {
  std::string prefix = "dial tcp " + addrText(host, port) + ": ";
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;  // no name service, ever
  addrinfo* info = nullptr;
  std::string service = std::to_string(port);
  if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &info); rc != 0 || !info)
    return base::Error::make(prefix + ::gai_strerror(rc));
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> hold(info, ::freeaddrinfo);

  Target target = unmapped(*info);
  // The family comes from the target, not from info: unmapped() may have turned AF_INET6 into
  // AF_INET.
  int fd = ::socket(target.addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return base::Error::make(prefix + "socket: " + std::strerror(errno));
  // From here on the Conn owns the descriptor, so each early return below closes it.
  std::unique_ptr<Conn> conn(new Conn(fd));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&target.addr), target.len) != 0) {
    // A connect() interrupted by a signal carries on in the background, so EINTR is waited out
    // just like EINPROGRESS.
    if (errno != EINPROGRESS && errno != EINTR) return base::Error::make(prefix + "connect: " + std::strerror(errno));
    if (base::Error e = wait(fd, POLLOUT, deadline, "connect"); e.failed()) return base::Error::prefix(prefix, e);
    // Becoming writable only says that the attempt has ended; SO_ERROR tells whether it succeeded.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) return base::Error::make(prefix + "connect: " + std::strerror(err));
  }
  return conn;
}

Conn::~Conn() { ::close(static_cast<int>(socket_)); }

base::Error Conn::sendAll(std::string_view data, Clock::time_point deadline) {
  int fd = static_cast<int>(socket_);
  while (!data.empty()) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // by default ends the process.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The send buffer is full: wait for room, then retry with the part of data that is still
    // unsent.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      TRY_ERR(wait(fd, POLLOUT, deadline, "write"));
      continue;
    }
    return base::errorf("write: %s", std::strerror(errno));
  }
  return {};
}

base::Result<size_t> Conn::recv(char* buffer, size_t size, Clock::time_point deadline) {
  int fd = static_cast<int>(socket_);
  while (true) {
    ssize_t n = ::recv(fd, buffer, size, 0);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return base::errorf("read: %s", std::strerror(errno));
    // Readiness returns no bytes itself; the loop goes back to recv() to fetch them.
    TRY_ERR(wait(fd, POLLIN, deadline, "read"));
  }
}

}  // namespace mitv
