// One TCP connection to a literal address. Every step takes the request's
// deadline, so connecting, sending and each read all draw on the same budget
// and a peer that drips bytes cannot stretch it.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace mitv {

using Clock = std::chrono::steady_clock;

class Conn {
 public:
  // `host` must already be a validated IP literal (an IPv6 zone allowed): it
  // is converted numerically, never looked up. Errors: "dial tcp <addr>: ...".
  static base::Result<std::unique_ptr<Conn>> dial(const std::string& host, int port, Clock::time_point deadline);

  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  base::Error sendAll(std::string_view data, Clock::time_point deadline);
  // Up to `size` bytes; 0 means the peer closed the connection.
  base::Result<size_t> recv(char* buffer, size_t size, Clock::time_point deadline);

 private:
  explicit Conn(intptr_t socket) : socket_(socket) {}
  intptr_t socket_;
};

// Milliseconds left until `deadline`, rounded up; 0 when it has passed.
int remainingMillis(Clock::time_point deadline);

}  // namespace mitv
