// The single-instance lock and the channel a second start and a command start
// reach the running instance by: a named mutex and a named pipe, each made
// with a security descriptor for this user alone; either end checks the
// process at the other from what the kernel reports before it trusts it
// (platform/instance_trust.h). The pipe's server runs on threads of its own
// and hands each request to the main thread.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "platform/handover.h"
#include "platform/instance_trust.h"
#include "platform/platform.h"

namespace platform::win32 {

// What the kernel reports of this process (cached: it does not change).
const ProcessFacts& ownFacts();

// One package's objects in this user's logon session.
struct InstanceNames {
  std::string lock;     // Local\<prefix>
  std::string channel;  // \\.\pipe\<prefix>.<user's SID>.<session>
};
// Error when this process's own user cannot be read.
base::Result<InstanceNames> instanceNames(const std::string& prefix);

// This user alone, labelled at the lowest integrity level the channel takes.
class OwnerOnly {
 public:
  static base::Result<std::unique_ptr<OwnerOnly>> make();
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  OwnerOnly() = default;
  std::vector<BYTE> user_, dacl_, label_, sacl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

struct HeldLock {
  HANDLE mutex = nullptr;
  bool ours = false;  // made by this process: it is the instance
};
// The lock, made for this user alone; one already there is another Vexo's
// only if it was made so too (else an error, "another program made it").
base::Result<HeldLock> takeInstanceLock(const InstanceNames& names);
// Whether an instance holds the lock, for a command (nothing is made).
base::Result<bool> instanceRunning(const InstanceNames& names);

// A second start: the running instance took the arguments, or an error.
base::Error handOverTo(const InstanceNames& names, const HandOver& handOver);
// A command start: the running instance's answer, or an error.
base::Result<std::string> sendCommandTo(const InstanceNames& names, const HandOver& handOver);

class InstanceServer {
 public:
  struct Handlers {
    // On the main thread. False: not taken.
    std::function<bool(HandOver)> handOver;
    std::function<bool(platform::Application::CommandId, std::vector<std::string>, platform::Application::Reply)>
        command;
    // The client of a command not answered yet closed its end.
    std::function<void(platform::Application::CommandId)> abandoned;
  };
  // Makes the channel: an error when it is there already ("another program
  // made it first") or cannot be made. The holder of the lock only.
  static base::Result<std::unique_ptr<InstanceServer>> start(const InstanceNames& names, platform::Dispatcher& main,
                                                             Handlers handlers);
  // The instance is quitting: what is asked from now on, and every command
  // still unanswered, is answered "the running instance is quitting" at
  // once. Waits a little for the answers in hand to be written, as the
  // process may end right after (the end of the session). Call once the
  // main thread no longer runs posted work.
  void quit();
  // Stops taking connections and waits for those in hand; call once the
  // main thread no longer runs posted work.
  ~InstanceServer();

 private:
  struct Connection {
    std::thread thread;
    std::shared_ptr<bool> done;  // under mu_
  };

  InstanceServer(const InstanceNames& names, platform::Dispatcher& main, Handlers handlers);
  void listen(HANDLE pipe);
  void serve(HANDLE pipe);
  // Empty: the client went before its answer.
  std::string answer(const std::string& request, const ProcessFacts& client, HANDLE clientGone);
  bool quitting() const;

  InstanceNames names_;
  platform::Dispatcher& main_;
  std::shared_ptr<Handlers> handlers_;
  std::unique_ptr<OwnerOnly> security_;
  HANDLE stop_ = nullptr;      // manual-reset: set once, at the end
  HANDLE quitting_ = nullptr;  // manual-reset: set once, by quit()
  std::thread listener_;
  std::mutex mu_;
  std::list<Connection> connections_;            // under mu_
  int inHand_ = 0;                               // under mu_: requests read and not answered yet
  std::condition_variable answered_;             // inHand_ went down
  platform::Application::CommandId lastId_ = 0;  // under mu_
};

}  // namespace platform::win32
