/*
 * Runs an HTTP server on its own thread and answers GET requests from device state that the test
 * sets. The handler logs the request and copies the current failure mode under mu_, then lets
 * respond() choose status and body, and finally delivers that answer whole, dripped, chunked or as
 * a redirect. Failures of content are thus produced in respond(), failures of delivery in the
 * handler. The setters and getters share mu_ with the server's handler, so a change shows in the
 * next answer built.
 */
#include "support/fake_tv.h"

#include <httplib.h>

#include <chrono>

#include "base/json.h"

namespace support {

namespace {

constexpr auto kDripInterval = std::chrono::milliseconds(100);

// Returns the text as a JSON string, so names with quotes or backslashes can be spliced into the
// hand-built bodies.
std::string quote(const std::string& s) {
  std::string out;
  base::json::appendString(out, s);
  return out;
}

}  // namespace

FakeTv::FakeTv(int port) : server_(std::make_unique<httplib::Server>()) {
  sources_ = {{0, "HDMI 1"}, {1, "HDMI 2"}, {23, "DP"}};
  // One request per connection, so no idle kept-alive connection occupies the server between
  // requests.
  server_->set_keep_alive_max_count(1);
  server_->Get(R"(/([A-Za-z0-9]*))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string& target = req.target;  // as it came over the wire
    std::multimap<std::string, std::string> query(req.params.begin(), req.params.end());
    Failure failure;
    {
      // The lock ends with this block: respond() takes the same non-recursive mutex, and the test
      // must still get at the state while a silent answer waits.
      std::lock_guard lock(mu_);
      requests_.push_back(target);
      last_headers_ = std::multimap<std::string, std::string>(req.headers.begin(), req.headers.end());
      failure = failure_;
    }
    if (failure == Failure::kSilent) {
      // Long past any client's deadline, but never past the fake's life.
      for (int i = 0; i < 200 && !stopping_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      res.status = 500;
      return;
    }
    Answer answer = respond(req.path.substr(1), query);
    if (failure == Failure::kSlowDrip && answer.status == 200) {
      // The provider runs after this handler has returned, so the body is shared with the lambda
      // instead of living on the stack.
      auto body = std::make_shared<std::string>(answer.body);
      res.status = 200;
      res.set_content_provider(body->size(), "application/json",
                               [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                                 // Returning false drops the connection, which lets a destructor
                                 // cut a long drip short.
                                 if (stopping_) return false;
                                 std::this_thread::sleep_for(kDripInterval);
                                 return sink.write(body->data() + offset, 1);
                               });
      return;
    }
    if (failure == Failure::kChunked && answer.status == 200) {
      auto body = std::make_shared<std::string>(answer.body);
      res.status = 200;
      res.set_chunked_content_provider("application/json", [body](size_t offset, httplib::DataSink& sink) {
        if (offset >= body->size()) {
          sink.done();
          return true;
        }
        // At most 7 bytes a chunk: a 20-byte body goes out as 7, 7 and 6, and the next call, at
        // offset 20, ends the stream.
        size_t n = std::min<size_t>(7, body->size() - offset);
        return sink.write(body->data() + offset, n);
      });
      return;
    }
    res.status = answer.status;
    if (failure == Failure::kRedirect && answer.status == 302) {
      // A client that follows this shows up in requests_ with "/moved", so a test can tell.
      res.set_header("Location", "http://127.0.0.1:" + std::to_string(port_) + "/moved");
    }
    res.set_content(answer.body, "application/json");
  });
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else {
    port_ = server_->bind_to_port("127.0.0.1", port) ? port : -1;
  }
  // Without a port no thread is started, and the destructor has nothing to join.
  if (port_ <= 0) return;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() is a no-op until the accept loop runs, so a FakeTv destroyed
  // right away would hang in join without this wait.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeTv::~FakeTv() {
  // Set before stop(), so handlers that are sleeping or dripping give up and the join does not
  // wait for them to run their full course.
  stopping_ = true;
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

FakeTv::Answer FakeTv::respond(const std::string& endpoint, const std::multimap<std::string, std::string>& query) {
  auto param = [&](const std::string& key) {
    auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
  };
  std::string action = param("action");
  std::lock_guard lock(mu_);
  // Scripts come before the failure modes and are looked up by action alone, whatever the
  // endpoint. The handler still delivers a scripted answer in the current mode, so kSilent
  // withholds it too.
  if (auto it = scripts_.find(action); it != scripts_.end()) return it->second;
  switch (failure_) {
    case Failure::kRedirect: return {302, ""};
    case Failure::kStatus: return {failure_status_, "{\"msg\":\"error\"}"};
    // Trailing blanks keep the JSON valid, so only the size, one byte over the limit, is wrong
    // with it.
    case Failure::kOversized: return {200, padTo(envelope("null"), mitv::kMaxBodyBytes + 1)};
    case Failure::kMalformedJson: return {200, "{\"msg\":\"success\",\"data\":{\"devicename\":"};
    // The modes not listed either change the fields below or act in the handler.
    default: break;
  }
  std::string msg = failure_ == Failure::kCapitalSuccess ? "Success" : "success";
  bool wrong = failure_ == Failure::kWrongTypes;

  if (endpoint == "request" && action == "isalive") {
    return {200, envelope(wrong ? "{\"devicename\":5}" : "{\"devicename\":" + quote(name_) + "}", msg)};
  }
  if (endpoint != "controller") return {404, "not found"};
  if (action == "getsources") {
    std::string list;
    for (const auto& s : sources_) {
      if (!list.empty()) list += ",";
      std::string id = wrong ? "\"" + std::to_string(s.id) + "\"" : std::to_string(s.id);
      list += "{\"sourceId\":" + id + ",\"sourceName\":" + quote(s.name) + "}";
    }
    return {200, envelope("{\"sourceList\":[" + list + "]}", msg)};
  }
  if (action == "changesource2") {
    // Under kCapitalSuccess the selection stays as it was, and the answer carries the same
    // "Success".
    if (msg == "success") selected_ = std::stoll(param("sourceid"));
    return {200, envelope("null", msg)};
  }
  if (action == "getvolume") {
    std::string v = std::to_string(volume_);
    // Only the volume turns into text; maxVolume stays a number.
    if (wrong) v = "\"" + v + "\"";
    return {200, envelope("{\"volume\":" + v + ",\"maxVolume\":" + std::to_string(max_volume_) + "}", msg)};
  }
  if (action == "keyevent") {
    std::string key = param("keycode");
    if (key != "volumeup" && key != "volumedown") return {200, envelope("null", "unknown key")};
    // Returns before the ignore count is touched, so these presses use none of it up.
    if (msg != "success") return {200, envelope("null", msg)};
    if (ignore_presses_ != 0) {
      // A count of 2 swallows two presses and the third one moves the volume; a negative count
      // never runs down.
      if (ignore_presses_ > 0) --ignore_presses_;
    } else {
      volume_ += key == "volumeup" ? step_ : -step_;
      // Clamped to 0..max_volume_: from 98 with a step of 5, volumeup gives 103 and is cut to 100.
      volume_ = std::max<int64_t>(0, std::min(volume_, max_volume_));
    }
    return {200, envelope("null", msg)};
  }
  return {200, envelope("null", "unknown action")};
}

void FakeTv::setName(std::string name) {
  std::lock_guard lock(mu_);
  name_ = std::move(name);
}

void FakeTv::setSources(std::vector<mitv::Source> sources) {
  std::lock_guard lock(mu_);
  sources_ = std::move(sources);
}

void FakeTv::setVolume(int64_t volume, int64_t maxVolume) {
  std::lock_guard lock(mu_);
  volume_ = volume;
  max_volume_ = maxVolume;
}

void FakeTv::setVolumeStep(int64_t step) {
  std::lock_guard lock(mu_);
  step_ = step;
}

void FakeTv::ignorePresses(int count) {
  std::lock_guard lock(mu_);
  ignore_presses_ = count;
}

int64_t FakeTv::volume() const {
  std::lock_guard lock(mu_);
  return volume_;
}

int64_t FakeTv::selectedSource() const {
  std::lock_guard lock(mu_);
  return selected_;
}

void FakeTv::fail(Failure failure, int status) {
  std::lock_guard lock(mu_);
  failure_ = failure;
  failure_status_ = status;
}

void FakeTv::script(std::string action, std::string body, int status) {
  std::lock_guard lock(mu_);
  // A second script for the same action replaces the first.
  scripts_[std::move(action)] = Answer{status, std::move(body)};
}

void FakeTv::clearScripts() {
  std::lock_guard lock(mu_);
  scripts_.clear();
}

std::vector<std::string> FakeTv::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

size_t FakeTv::requestCount() const {
  std::lock_guard lock(mu_);
  return requests_.size();
}

std::multimap<std::string, std::string> FakeTv::lastHeaders() const {
  std::lock_guard lock(mu_);
  return last_headers_;
}

std::string FakeTv::envelope(const std::string& dataJson, const std::string& msg) {
  return "{\"msg\":" + quote(msg) + ",\"data\":" + dataJson + "}";
}

std::string FakeTv::padTo(std::string body, size_t size) {
  // A body already at or above the size is returned unchanged, never cut.
  if (body.size() < size) body.append(size - body.size(), ' ');
  return body;
}

}  // namespace support
