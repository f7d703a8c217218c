// Exercises the Win32 application object where only a real loop can:
//   platform_check serve     holds the lock, prints each hand-over it receives
//                            ("second-instance: <args...> | <cwd>"), quits after one
//   platform_check serve-deaf  the same without a second-instance handler
//   platform_check hand ...  a second start: prints "lock: handed over" and
//                            exits 0, or "lock: <error>" and exits 1
//   platform_check dispatch  run-and-wait from many threads, then after quit
//   platform_check post      posts from many threads and the main one, in
//                            order with run-and-wait, then after quit
//   platform_check squat <event|mutex> <name>
//                            holds a kernel object of that name, prints
//                            "squatting", and waits to be killed: an event
//                            makes CreateMutexW fail; a mutex with no window
//                            is an instance that never answers
// Console program, so its output needs no redirection.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/application.h"

namespace {

const platform::Package kTestPackage{.name = "VexoCheck", .version = "0", .identifier = "local.vexo.check"};

int serve(platform::win32::Application& app, bool listening) {
  auto lock = app.requestSingleInstanceLock({});
  if (!lock || *lock != platform::InstanceLock::kAcquired) {
    std::puts("lock: not acquired");
    return 1;
  }
  if (listening) {
    app.onSecondInstance([&app](std::vector<std::string> args, std::string cwd) {
      std::string line = "second-instance:";
      for (auto& a : args) line += " " + a;
      line += " | " + cwd;
      std::puts(line.c_str());
      std::fflush(stdout);
      app.quit();
    });
  }
  app.whenReady([] {
    std::puts("ready");
    std::fflush(stdout);
  });
  base::Error err = app.run();
  return err.failed() ? 1 : 0;
}

int hand(platform::win32::Application& app, const std::vector<std::string>& args) {
  auto lock = app.requestSingleInstanceLock(args);
  if (!lock) {
    std::printf("lock: %s\n", lock.error().message().c_str());
    return 1;
  }
  if (*lock == platform::InstanceLock::kAcquired) {
    std::puts("lock: acquired");
    return 1;
  }
  std::puts("lock: handed over");
  return 0;
}

int dispatch(platform::win32::Application& app) {
  constexpr int kThreads = 8, kCalls = 200;
  int counter = 0;  // main thread only
  std::atomic<int> done{0};
  std::vector<std::thread> workers;
  app.whenReady([&] {
    for (int t = 0; t < kThreads; ++t) {
      workers.emplace_back([&] {
        for (int i = 0; i < kCalls; ++i) {
          bool onMain = false;
          if (!app.runOnMain([&] {
                onMain = app.onMainThread();
                ++counter;
              }) ||
              !onMain) {
            std::puts("dispatch: call not run on the main thread");
          }
        }
        if (++done == kThreads) app.postQuit();
      });
    }
  });
  base::Error err = app.run();
  for (auto& w : workers) w.join();
  std::printf("dispatch: %d of %d ran\n", counter, kThreads * kCalls);
  bool ran = app.runOnMain([] {});
  // From another thread after the loop: refused at once.
  bool ranElsewhere = true;
  std::thread late([&] { ranElsewhere = app.runOnMain([] {}); });
  late.join();
  std::printf("after quit: main=%s other=%s\n", ran ? "ran" : "refused", ranElsewhere ? "ran" : "refused");
  return err.failed() ? 1 : 0;
}

int post(platform::win32::Application& app) {
  constexpr int kThreads = 8, kPosts = 200;
  std::vector<int> next(kThreads, 0);  // main thread only: each thread's next post
  int offMain = 0, outOfOrder = 0, ran = 0;
  bool mainPostRan = false, ranInline = false, droppedInLoop = false, lateRan = false;
  std::atomic<int> done{0};
  std::vector<std::thread> workers;
  app.whenReady([&] {
    // From the main thread it only queues, behind the work in hand.
    app.post([&] { mainPostRan = true; });
    ranInline = mainPostRan;
    for (int t = 0; t < kThreads; ++t) {
      workers.emplace_back([&, t] {
        for (int i = 0; i < kPosts; ++i) {
          bool accepted = app.post([&, t, i] {
            if (!app.onMainThread()) ++offMain;
            if (next[t] != i) ++outOfOrder;
            next[t] = i + 1;
            ++ran;
          });
          if (!accepted) std::puts("post: refused while running");
        }
        // A waiting call comes after everything this thread posted before it.
        app.runOnMain([&, t] {
          if (next[t] != kPosts) ++outOfOrder;
        });
        if (++done < kThreads) return;
        app.post([&] {
          app.quit();
          droppedInLoop = !app.post([&] { lateRan = true; });
        });
      });
    }
  });
  base::Error err = app.run();
  for (auto& w : workers) w.join();
  std::printf("post: %d of %d ran, %d off the main thread, %d out of order\n", ran, kThreads * kPosts, offMain,
              outOfOrder);
  std::printf("post on the main thread: %s\n", ranInline ? "ran inline" : mainPostRan ? "ran later" : "never ran");
  // After quit: dropped, from the main thread and from another.
  bool mainAccepted = app.post([&] { lateRan = true; });
  bool otherAccepted = true;
  std::thread late([&] { otherAccepted = app.post([&] { lateRan = true; }); });
  late.join();
  std::printf("after quit: in loop=%s main=%s other=%s ran=%s\n", droppedInLoop ? "dropped" : "accepted",
              mainAccepted ? "accepted" : "dropped", otherAccepted ? "accepted" : "dropped", lateRan ? "yes" : "no");
  return err.ok() ? 0 : 1;
}

int squat(const std::string& kind, const std::string& name) {
  std::wstring wide(name.begin(), name.end());
  HANDLE h =
      kind == "event" ? CreateEventW(nullptr, TRUE, FALSE, wide.c_str()) : CreateMutexW(nullptr, FALSE, wide.c_str());
  if (!h) {
    std::printf("squat: error %lu\n", GetLastError());
    return 1;
  }
  std::puts("squatting");
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::wstring w = argv[i];
    args.emplace_back(w.begin(), w.end());  // test arguments are ASCII
  }
  if (args.empty()) return 2;
  platform::win32::Application app(kTestPackage);
  std::string mode = args[0];
  args.erase(args.begin());
  if (mode == "serve") return serve(app, true);
  if (mode == "serve-deaf") return serve(app, false);
  if (mode == "hand") return hand(app, args);
  if (mode == "dispatch") return dispatch(app);
  if (mode == "post") return post(app);
  if (mode == "squat" && args.size() == 2) return squat(args[0], args[1]);
  return 2;
}
