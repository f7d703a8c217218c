// Client of the HTTP remote-control interface that Xiaomi televisions and
// monitors running HyperOS serve on port 6095. It talks only to the literal
// IP address the user typed: no discovery, no name lookup, no retry.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace mitv {

// An input source; also used for the DDC/CI input list, where ID is the
// VCP 60 value.
struct Source {
  int64_t id = 0;
  std::string name;
};

// The device's port and how long one request may take in all: connecting,
// sending and reading the whole answer.
inline constexpr int kDevicePort = 6095;
inline constexpr std::chrono::milliseconds kRequestTimeout{4000};
// A bigger answer is no answer of this device.
inline constexpr size_t kMaxBodyBytes = 1 << 20;

struct HTTPClient {
  int port = kDevicePort;
  std::chrono::milliseconds timeout = kRequestTimeout;
};

using Query = std::vector<std::pair<std::string, std::string>>;
// Decodes the response's "data" member into an operation's record.
using Decoder = std::function<base::Error(const base::json::Value& data)>;

// The client of one device. Immutable once made; safe to use from several
// threads at once, each operation being one independent request.
class Link {
 public:
  // Checks nothing and sends nothing.
  explicit Link(std::string host);

  std::string host;  // exactly as the user entered it

  base::Result<std::string> deviceName() const;
  // In the order the device sent them; an empty list is not an error here.
  base::Result<std::vector<Source>> sources() const;
  base::Error select(int64_t id) const;
  // 0 to 100.
  base::Result<int> volume() const;
  // key: "volumeup" or "volumedown"; one call is one press.
  base::Error press(std::string_view key) const;

  // The request shared by the operations. `decode`, when given, receives the
  // response's data member when it is present.
  base::Error call(std::string_view endpoint, Query query, const Decoder& decode = nullptr) const;

  HTTPClient client;
};

// The URL of one request: brackets around IPv6, its zone escaped as %25,
// the query keys in ascending byte order.
std::string requestURL(std::string_view host, int port, std::string_view endpoint, Query query);

// The address rule of every request: an IP literal that is neither
// unspecified nor multicast (loopback and broadcast pass).
bool acceptableHost(std::string_view host);

// Tests only: while one lives, new Links point at `port` (a fake device
// on an ephemeral loopback port) instead of the device's port.
class ScopedPortForTesting {
 public:
  explicit ScopedPortForTesting(int port);
  ~ScopedPortForTesting();
  ScopedPortForTesting(const ScopedPortForTesting&) = delete;
  ScopedPortForTesting& operator=(const ScopedPortForTesting&) = delete;

 private:
  int previous_;
};

}  // namespace mitv
