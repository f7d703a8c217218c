// A networked display on the loopback interface: an HTTP server on
// 127.0.0.1 and an ephemeral port that speaks the device's remote-control
// protocol (names, sources, volume, key presses) and, on request, each of
// the ways a real device or the network can misbehave.
//
//   support::FakeTv tv;
//   tv.setVolume(7, 15);
//   mitv::ScopedPortForTesting port(tv.port());
//   mitv::Link link = mitv::Link(tv.host());
//
// Every setter may be called while requests are in flight.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mitv/mitv.h"

namespace httplib {
class Server;
}

namespace support {

class FakeTv {
 public:
  // How every answer goes wrong until set back to kNone.
  enum class Failure {
    kNone,
    kRedirect,        // 302 with a Location on this same device
    kStatus,          // the status given to Fail (500 unless told)
    kSlowDrip,        // a correct answer, one byte every 100 ms
    kSilent,          // takes the request and never answers
    kOversized,       // 200 with a body of one mebibyte and one byte
    kMalformedJson,   // 200 with a body cut off mid-object
    kCapitalSuccess,  // "msg": "Success"
    kWrongTypes,      // texts where the protocol has integers and back
    kChunked,         // a correct answer in several chunks (not a failure)
  };

  // port 0: an ephemeral one.
  explicit FakeTv(int port = 0);
  ~FakeTv();
  FakeTv(const FakeTv&) = delete;
  FakeTv& operator=(const FakeTv&) = delete;

  std::string host() const { return "127.0.0.1"; }
  // 0 or less when the port could not be bound.
  int port() const { return port_; }

  // The device's state.
  void setName(std::string name);
  void setSources(std::vector<mitv::Source> sources);
  void setVolume(int64_t volume, int64_t maxVolume);
  // Volume change per accepted key press (the device's own step).
  void setVolumeStep(int64_t step);
  // The next `count` presses are answered "success" but change nothing
  // (-1: every press).
  void ignorePresses(int count);
  int64_t volume() const;
  int64_t selectedSource() const;  // -1 until a changesource2 arrives

  void fail(Failure failure, int status = 500);
  // Answers one action (e.g. "getvolume") with exactly this status and body,
  // ahead of the device logic and of Fail.
  void script(std::string action, std::string body, int status = 200);
  void clearScripts();

  // Every request seen, as "/endpoint?query" in arrival order.
  std::vector<std::string> requests() const;
  size_t requestCount() const;
  // The headers of the last request (names as sent).
  std::multimap<std::string, std::string> lastHeaders() const;

  // The usual envelope around a data member, and the same text padded with
  // trailing blanks to exactly `size` bytes.
  static std::string envelope(const std::string& dataJson, const std::string& msg = "success");
  static std::string padTo(std::string body, size_t size);

 private:
  struct Answer {
    int status = 200;
    std::string body;
  };
  Answer respond(const std::string& endpoint, const std::multimap<std::string, std::string>& query);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};

  mutable std::mutex mu_;
  std::string name_ = "Xiaomi TV";
  std::vector<mitv::Source> sources_;
  int64_t volume_ = 10, max_volume_ = 100, step_ = 1;
  int ignore_presses_ = 0;
  int64_t selected_ = -1;
  Failure failure_ = Failure::kNone;
  int failure_status_ = 500;
  std::map<std::string, Answer> scripts_;
  std::vector<std::string> requests_;
  std::multimap<std::string, std::string> last_headers_;
};

}  // namespace support
