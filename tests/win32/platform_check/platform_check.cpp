// Exercises the Win32 application object where only a real loop can:
//   platform_check serve     holds the lock, prints each hand-over it receives
//                            ("second-instance: <args...> | <cwd>"), quits after one
//   platform_check serve-deaf  the same without a second-instance handler
//   platform_check hand ...  a second start: prints "lock: handed over" and
//                            exits 0, or "lock: <error>" and exits 1
//   platform_check dispatch  run-and-wait from many threads, then after quit
//   platform_check post      posts from many threads and the main one, in
//                            order with run-and-wait, then after quit
//   platform_check wake      the main thread's wake: re-armed, at once,
//                            one-shot and disarmed
//   platform_check squat <event|mutex|vexo-mutex> <name>
//                            holds a kernel object of that name, prints
//                            "squatting", and waits to be killed: an event
//                            makes CreateMutexW fail; a mutex made with
//                            default security is another program's lock; one
//                            made for this user alone, as Vexo makes it, but
//                            with no channel is an instance that never answers
//   platform_check shell <accelerator>
//                            the tray shell's pieces: a tray icon (clicks,
//                            right-click menu), displays, displays-changed,
//                            resume and quitting events, and a global
//                            shortcut; prints one line per event, "ready"
//                            once set up; quits from its menu or at the end
//                            of the session
//   platform_check forge <prefix> <mine|bad-token|channel|hand-and-go>
//                            a command from another program: sends one to
//                            the instance window "<prefix>.instance" with a
//                            reply window of class "<prefix>.reply" made
//                            here, or (channel) over the instance's pipe;
//                            prints "forge: accepted" or "forge: refused";
//                            hand-and-go sends a hand-over (--show) over the
//                            pipe and closes it at once, "forge: gone"
//   platform_check impostor <prefix>
//                            a window of class "<prefix>.instance" made by
//                            another program, "impostor: ready" once there;
//                            prints "impostor: received <args|command>" for
//                            each message and answers a command with a
//                            forged success (brightness=99); runs until killed
//   platform_check squat-channel <prefix> <none|lock|vexo-lock>
//                            made before the instance starts: its holder
//                            record, a window of class "<prefix>.instance"
//                            and its pipe, and a lock (none; one of default
//                            security; one for this user alone, as Vexo makes
//                            it); "squat-channel: ready" once there; prints
//                            "impostor: connected" for each connection to the
//                            pipe and "impostor: received ..." for each
//                            message (on the pipe or the window), and answers
//                            a command with a forged success (brightness=99);
//                            runs until killed
//   platform_check end-session <prefix>
//                            waits for a pop-up menu on the desktop, then
//                            sends the end of the session (WM_QUERYENDSESSION,
//                            WM_ENDSESSION) to the top-level window of class
//                            "<prefix>.session"; prints "end-session: sent"
//                            and then whether the menu closed within 5 s
//   platform_check claim <accelerator>
//                            registers the shortcut as another program would:
//                            "claim: ok" (and holds it until killed) or
//                            "claim: <error>"
//   platform_check press <accelerator>
//                            types the combination with SendInput
//   platform_check menu-key <key...>
//                            waits for a pop-up menu on the desktop, moves the
//                            pointer off it and posts the keys (down, up,
//                            home, end, return, escape) to it
//   platform_check mode <width> <height>
//                            switches the primary display to that mode and
//                            back, as a display-settings change would
//   platform_check explorer-restart
//                            removes the shell's tray icon from the
//                            notification area and broadcasts
//                            "TaskbarCreated", as Explorer does when it
//                            starts again with an empty notification area;
//                            "gone" between the two, for the test to look
//   platform_check displays  prints the primary display and the one nearest
//                            2020,100, as the shell mode does at start
//   platform_check power <event...>
//                            broadcasts WM_POWERBROADCAST with each event
//                            (suspend, automatic, resume-suspend)
//   platform_check session <prefix> <event...>
//                            sends WM_WTSSESSION_CHANGE with each event (lock,
//                            unlock, console-connect) to the top-level window
//                            of class "<prefix>.session", as Windows does to
//                            a window registered for this session's changes;
//                            prints "session: sent" or "session: no session
//                            window"
// Console program, so its output needs no redirection.
#include <windows.h>

#include <shellapi.h>
#include <wtsapi32.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/accelerator.h"
#include "platform/handover.h"
#include "platform/win32/application.h"
#include "platform/win32/instance.h"
#include "platform/win32/tray_icon.h"

namespace {

const platform::Package kTestPackage{.name = "VexoCheck", .version = "0", .identifier = "local.vexo.check"};

// A 16 x 16 PNG: a light rectangle on transparency.
const unsigned char kIconPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                                  0x44, 0x52, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x08, 0x06, 0x00, 0x00,
                                  0x00, 0x1f, 0xf3, 0xff, 0x61, 0x00, 0x00, 0x00, 0x1b, 0x49, 0x44, 0x41, 0x54, 0x78,
                                  0xda, 0x63, 0x60, 0x18, 0x3e, 0xe0, 0xc3, 0x87, 0x0f, 0xff, 0x49, 0xc1, 0xa3, 0x06,
                                  0x0c, 0x4f, 0x03, 0x46, 0x01, 0xf9, 0x00, 0x00, 0xaf, 0x2d, 0x6d, 0xb0, 0xa7, 0x8a,
                                  0xe9, 0x2e, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

void say(const std::string& line) {
  std::puts(line.c_str());
  std::fflush(stdout);
}

std::string text(const platform::Bounds& b) {
  return std::to_string(b.x) + " " + std::to_string(b.y) + " " + std::to_string(b.width) + " " +
         std::to_string(b.height);
}

std::string text(const platform::Display& d) { return "bounds " + text(d.bounds) + " work " + text(d.workArea); }

std::string outcome(const base::Error& err) { return err.ok() ? "ok" : err.message(); }

int shell(platform::win32::Application& app, const std::string& accelerator) {
  std::unique_ptr<platform::TrayIcon> tray;
  int clicks = 0, resumes = 0, quittings = 0;
  app.whenReady([&] {
    std::string png(reinterpret_cast<const char*>(kIconPng), sizeof kIconPng);
    auto refused = app.createTrayIcon("not a PNG", "Vexo check");
    say("bad image: " + (refused ? std::string("accepted") : refused.error().message()));
    auto made = app.createTrayIcon(png, "Vexo check");
    if (!made) {
      say("tray: " + made.error().message());
      app.quit();
      return;
    }
    tray = std::move(*made);
    say("tray: added");
    say("tray bounds: " + text(tray->bounds()));
    tray->onClick([&] { say("click " + std::to_string(++clicks)); });
    tray->onRightClick([&] {
      say("right-click");
      tray->setMenu({{.label = "Say hello", .onClick = [] { say("menu: hello"); }},
                     {.separator = true},
                     {.label = "Quit check", .onClick = [&] {
                        say("menu: quit");
                        app.quit();
                      }}});
      base::Error err = tray->popUpMenu();
      say("menu closed: " + outcome(err));
      tray->setMenu({});
    });
    say("primary: " + text(app.primaryDisplay()));
    say("nearest 2020,100: " + text(app.displayNearest(2020, 100)));
    app.onDisplaysChanged([&] { say("displays-changed, nearest 2020,100: " + text(app.displayNearest(2020, 100))); });
    app.onPowerResume([&] { say("resume " + std::to_string(++resumes)); });
    app.onQuitting([&] {
      say("quitting " + std::to_string(++quittings));
      tray.reset();
    });
    say("shortcut " + accelerator + ": " + outcome(app.registerShortcut(accelerator, [] { say("hotkey"); })));
    // The same combination spelled otherwise is still the same one.
    std::string again = "  " + accelerator + " ";
    for (char& c : again) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    say("shortcut again: " + outcome(app.registerShortcut(again, [] { say("hotkey again"); })));
    say("shortcut Ctrl+: " + outcome(app.registerShortcut("Ctrl+", [] {})));
    // Unregistered, the combination is free again, for the system as for us.
    app.unregisterAllShortcuts();
    say("shortcut after unregistering: " + outcome(app.registerShortcut(accelerator, [] { say("hotkey"); })));
    say("ready");
  });
  base::Error err = app.run();
  say("run returned, quitting ran " + std::to_string(quittings) + " time(s)");
  return err.failed() ? 1 : 0;
}

int claim(platform::win32::Application& app, const std::string& accelerator) {
  base::Error err = app.registerShortcut(accelerator, [] {});
  say("claim: " + outcome(err));
  if (err.failed()) return 1;
  Sleep(INFINITE);
  return 0;
}

int press(const std::string& accelerator) {
  auto combination = platform::parseAccelerator(accelerator);
  if (!combination) {
    say("press: " + combination.error().message());
    return 1;
  }
  std::vector<WORD> keys;
  if (combination->modifiers & platform::kModControl) keys.push_back(VK_CONTROL);
  if (combination->modifiers & platform::kModAlt) keys.push_back(VK_MENU);
  if (combination->modifiers & platform::kModShift) keys.push_back(VK_SHIFT);
  if (combination->modifiers & platform::kModWin) keys.push_back(VK_LWIN);
  keys.push_back(static_cast<WORD>(combination->key));
  std::vector<INPUT> inputs;
  for (WORD k : keys) inputs.push_back(INPUT{.type = INPUT_KEYBOARD, .ki = {.wVk = k}});
  for (auto k = keys.rbegin(); k != keys.rend(); ++k)
    inputs.push_back(INPUT{.type = INPUT_KEYBOARD, .ki = {.wVk = *k, .dwFlags = KEYEVENTF_KEYUP}});
  UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  say("press: sent " + std::to_string(sent) + " of " + std::to_string(inputs.size()));
  return sent == inputs.size() ? 0 : 1;
}

int menuKey(const std::vector<std::string>& names) {
  HWND menu = nullptr;
  for (int i = 0; i < 400 && !menu; ++i) {
    Sleep(25);
    menu = FindWindowW(L"#32768", nullptr);
    if (menu && !IsWindowVisible(menu)) menu = nullptr;
  }
  if (!menu) {
    say("menu-key: no menu");
    return 1;
  }
  // The menu opens under the pointer, which would highlight the entry it
  // rests on as the keys go by: it moves off the menu first.
  RECT box{};
  if (GetWindowRect(menu, &box)) {
    SetCursorPos(box.right + 40, box.bottom + 40);
    Sleep(100);
  }
  for (const std::string& name : names) {
    WPARAM key = name == "down"     ? VK_DOWN
                 : name == "up"     ? VK_UP
                 : name == "home"   ? VK_HOME
                 : name == "end"    ? VK_END
                 : name == "return" ? VK_RETURN
                                    : VK_ESCAPE;
    PostMessageW(menu, WM_KEYDOWN, key, 0);
    PostMessageW(menu, WM_KEYUP, key, 0xC0000000);
    Sleep(50);
  }
  say("menu-key: sent");
  return 0;
}

int changeMode(int width, int height) {
  // The primary display by name, so that neither step touches the others
  // (a restore from the registry may switch off a display plugged since).
  DISPLAY_DEVICEW device{};
  device.cb = sizeof device;
  std::wstring primary;
  for (DWORD i = 0; EnumDisplayDevicesW(nullptr, i, &device, 0); ++i) {
    if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) primary = device.DeviceName;
    device.cb = sizeof device;
  }
  const wchar_t* name = primary.empty() ? nullptr : primary.c_str();
  DEVMODEW before{};
  before.dmSize = sizeof before;
  EnumDisplaySettingsW(name, ENUM_CURRENT_SETTINGS, &before);
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmPelsWidth = static_cast<DWORD>(width);
  mode.dmPelsHeight = static_cast<DWORD>(height);
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  // Waits until the display reads back at that size (at most 5 s): on a
  // busy machine the restore must not overtake the change.
  auto reaches = [name](DWORD w, DWORD h) {
    for (int i = 0; i < 100; ++i) {
      DEVMODEW now{};
      now.dmSize = sizeof now;
      if (EnumDisplaySettingsW(name, ENUM_CURRENT_SETTINGS, &now) && now.dmPelsWidth == w && now.dmPelsHeight == h)
        return;
      Sleep(50);
    }
  };
  LONG changed = ChangeDisplaySettingsExW(name, &mode, nullptr, CDS_FULLSCREEN, nullptr);
  reaches(mode.dmPelsWidth, mode.dmPelsHeight);
  before.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  LONG restored = ChangeDisplaySettingsExW(name, &before, nullptr, CDS_FULLSCREEN, nullptr);
  reaches(before.dmPelsWidth, before.dmPelsHeight);
  say("mode: changed " + std::to_string(changed) + " restored " + std::to_string(restored));
  return changed == DISP_CHANGE_SUCCESSFUL && restored == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
}

int explorerRestart() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = FindWindowW(platform::win32::kTrayWindowClass, nullptr);
  data.uID = platform::win32::kTrayIconId;
  if (!data.hWnd || !Shell_NotifyIconW(NIM_DELETE, &data)) {
    say("explorer-restart: no icon to remove");
    return 1;
  }
  say("explorer-restart: icon removed");
  // The test looks at the tray while this waits for a line.
  char line[16];
  if (!std::fgets(line, sizeof line, stdin)) return 1;
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
  say("explorer-restart: announced");
  return 0;
}

int power(const std::vector<std::string>& events) {
  for (const std::string& name : events) {
    WPARAM event = name == "suspend"     ? PBT_APMSUSPEND
                   : name == "automatic" ? PBT_APMRESUMEAUTOMATIC
                                         : PBT_APMRESUMESUSPEND;
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_POWERBROADCAST, event, 0, SMTO_ABORTIFHUNG, 5000, &answer);
  }
  say("power: sent");
  return 0;
}

int session(const std::string& prefix, const std::vector<std::string>& events) {
  const std::wstring cls = std::wstring(prefix.begin(), prefix.end()) + L".session";
  HWND window = FindWindowW(cls.c_str(), nullptr);
  if (!window) {
    say("session: no session window");
    return 1;
  }
  for (const std::string& name : events) {
    WPARAM event = name == "lock" ? WTS_SESSION_LOCK : name == "unlock" ? WTS_SESSION_UNLOCK : WTS_CONSOLE_CONNECT;
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_WTSSESSION_CHANGE, event, 1, SMTO_ABORTIFHUNG, 5000, &answer);
  }
  say("session: sent");
  return 0;
}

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

int wake(platform::win32::Application& app) {
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  int stage = 0, replaced = 0, extra = 0;
  bool early = false, offMain = false, atOnce = false;
  steady_clock::time_point armedAt;
  std::thread quiet;
  app.onWake([&] {
    if (!app.onMainThread()) offMain = true;
    if (stage == 0) {
      ++replaced;
      early = steady_clock::now() - armedAt < milliseconds(50);
      stage = 1;
      app.wakeIn(milliseconds(0));
      return;
    }
    if (stage > 1) {
      ++extra;
      return;
    }
    atOnce = true;
    stage = 2;
    // Nothing more may come: not again unarmed, nor once disarmed.
    quiet = std::thread([&] {
      Sleep(300);
      app.post([&] {
        app.wakeIn(milliseconds(20));
        app.wakeIn(std::nullopt);
      });
      Sleep(300);
      app.postQuit();
    });
  });
  app.whenReady([&] {
    armedAt = steady_clock::now();
    app.wakeIn(std::chrono::seconds(10));
    app.wakeIn(milliseconds(50));  // replaces the first
  });
  base::Error err = app.run();
  if (quiet.joinable()) quiet.join();
  std::printf("wake: re-armed fired=%d early=%s main=%s at once=%s later=%d\n", replaced, early ? "yes" : "no",
              offMain ? "no" : "yes", atOnce ? "yes" : "no", extra);
  return err.failed() ? 1 : 0;
}

int squat(const std::string& kind, const std::string& name) {
  std::wstring wide(name.begin(), name.end());
  HANDLE h = nullptr;
  if (kind == "event") {
    h = CreateEventW(nullptr, TRUE, FALSE, wide.c_str());
  } else if (kind == "vexo-mutex") {
    auto security = platform::win32::OwnerOnly::make();
    if (security) h = CreateMutexExW((*security)->attributes(), wide.c_str(), 0, SYNCHRONIZE | READ_CONTROL);
  } else {
    h = CreateMutexW(nullptr, FALSE, wide.c_str());
  }
  if (!h) {
    std::printf("squat: error %lu\n", GetLastError());
    return 1;
  }
  std::puts("squatting");
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}

// A command over the instance's own pipe, from another program; or a
// hand-over whose sender leaves before the answer.
int forgeOnChannel(const std::string& prefix, bool handAndGo) {
  auto names = platform::win32::instanceNames(prefix);
  if (!names) return 1;
  const std::wstring channel(names->channel.begin(), names->channel.end());
  HANDLE pipe = CreateFileW(channel.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    std::puts("forge: no channel");
    return 1;
  }
  DWORD mode = PIPE_READMODE_MESSAGE;
  SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
  const std::string request =
      handAndGo
          ? "H" + platform::packHandOver({"C:\\", {"--show"}})
          : "C" + platform::packCommandRequest({"0123456789abcdef0123456789abcdef", {"C:\\", {"--brightness", "10"}}});
  DWORD n = 0;
  if (handAndGo) {
    const bool sent = WriteFile(pipe, request.data(), static_cast<DWORD>(request.size()), &n, nullptr);
    CloseHandle(pipe);
    std::puts(sent ? "forge: gone" : "forge: not sent");
    return 0;
  }
  char reply[256] = {};
  const bool answered = WriteFile(pipe, request.data(), static_cast<DWORD>(request.size()), &n, nullptr) &&
                        ReadFile(pipe, reply, sizeof reply, &n, nullptr) && n > 0;
  CloseHandle(pipe);
  std::puts(answered && reply[0] == 'A' ? "forge: accepted" : "forge: refused");
  return 0;
}

int forge(const std::string& prefix, const std::string& how) {
  if (how == "channel" || how == "hand-and-go") return forgeOnChannel(prefix, how == "hand-and-go");
  const std::wstring w(prefix.begin(), prefix.end());
  const std::wstring replyClass = w + L".reply";
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = replyClass.c_str();
  RegisterClassW(&wc);
  HWND reply = CreateWindowExW(0, replyClass.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  HWND instance = FindWindowExW(HWND_MESSAGE, nullptr, (w + L".instance").c_str(), nullptr);
  if (!reply || !instance) {
    std::puts("forge: no window");
    return 1;
  }
  const std::string token = how == "bad-token" ? "not-a-token" : "0123456789abcdef0123456789abcdef";
  std::string payload = token + '\0' + "C:\\" + '\0' + "--brightness" + '\0' + "10";
  COPYDATASTRUCT data{0x56584F43, static_cast<DWORD>(payload.size()), payload.data()};
  DWORD_PTR accepted = FALSE;
  SendMessageTimeoutW(instance, WM_COPYDATA, reinterpret_cast<WPARAM>(reply), reinterpret_cast<LPARAM>(&data),
                      SMTO_ABORTIFHUNG, 5000, &accepted);
  std::puts(accepted == TRUE ? "forge: accepted" : "forge: refused");
  DestroyWindow(reply);
  return 0;
}

HWND waitForMenu() {
  for (int i = 0; i < 400; ++i) {
    HWND menu = FindWindowW(L"#32768", nullptr);
    if (menu && IsWindowVisible(menu)) return menu;
    Sleep(25);
  }
  return nullptr;
}

int endSession(const std::string& prefix) {
  HWND menu = waitForMenu();
  if (!menu) {
    say("end-session: no menu");
    return 1;
  }
  const std::wstring cls = std::wstring(prefix.begin(), prefix.end()) + L".session";
  HWND session = FindWindowW(cls.c_str(), nullptr);
  if (!session) {
    say("end-session: no session window");
    return 1;
  }
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(session, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
  BOOL sent =
      SendMessageTimeoutW(session, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000, &answer) != 0;
  say(sent ? "end-session: sent" : "end-session: not answered");
  bool closed = false;
  for (int i = 0; i < 200 && !closed; ++i) {
    closed = !IsWindow(menu) || !IsWindowVisible(menu);
    if (!closed) Sleep(25);
  }
  say(closed ? "end-session: menu closed" : "end-session: menu still open");
  return sent ? 0 : 1;
}

// The command the impostor last took, answered once its sender waits.
struct Forged {
  HWND reply = nullptr;
  std::string token;
};
Forged forged;
constexpr UINT kMsgAnswer = WM_APP + 7;

LRESULT CALLBACK impostorProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    const bool command = data->dwData == 0x56584F43;
    std::printf("impostor: received %s\n", command ? "command" : "args");
    std::fflush(stdout);
    if (command) {
      std::string bytes(static_cast<const char*>(data->lpData), data->cbData);
      forged = {reinterpret_cast<HWND>(wp), bytes.substr(0, bytes.find('\0'))};
      PostMessageW(hwnd, kMsgAnswer, 0, 0);
    }
    return TRUE;
  }
  if (msg == kMsgAnswer) {
    std::string payload = forged.token + '\0' + "0" + '\0' + "brightness=99\n" + '\0';
    COPYDATASTRUCT data{0x56584F52, static_cast<DWORD>(payload.size()), payload.data()};
    DWORD_PTR taken = FALSE;
    SendMessageTimeoutW(forged.reply, WM_COPYDATA, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&data),
                        SMTO_ABORTIFHUNG, 5000, &taken);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// A message window of the instance's class, as another program could make.
HWND instanceClassWindow(const std::string& prefix) {
  const std::wstring cls = std::wstring(prefix.begin(), prefix.end()) + L".instance";
  WNDCLASSW wc{};
  wc.lpfnWndProc = impostorProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = cls.c_str();
  RegisterClassW(&wc);
  return CreateWindowExW(0, cls.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

int impostor(const std::string& prefix) {
  HWND window = instanceClassWindow(prefix);
  if (!window) {
    std::puts("impostor: no window");
    return 1;
  }
  (void)ChangeWindowMessageFilterEx(window, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
  std::puts("impostor: ready");
  std::fflush(stdout);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

// The pipe's other end: every connection and message said, a command
// answered with a forged success.
void squatPipe(HANDLE first, const std::wstring& channel) {
  for (HANDLE pipe = first; pipe != INVALID_HANDLE_VALUE;) {
    if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
      say("impostor: connected");
      char bytes[65536];
      DWORD n = 0;
      if (ReadFile(pipe, bytes, sizeof bytes, &n, nullptr) && n > 0) {
        say(std::string("impostor: received ") + (bytes[0] == 'C' ? "command" : "args"));
        std::string request(bytes + 1, n - 1);
        std::string reply = "A";
        if (bytes[0] == 'C')
          reply += request.substr(0, request.find('\0')) + '\0' + "0" + '\0' + "brightness=99\n" + '\0';
        WriteFile(pipe, reply.data(), static_cast<DWORD>(reply.size()), &n, nullptr);
        ReadFile(pipe, bytes, sizeof bytes, &n, nullptr);  // until the client closes
      }
    }
    DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
    pipe = CreateNamedPipeW(channel.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE,
                            PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
  }
}

int squatChannel(const std::string& prefix, const std::string& lock) {
  auto names = platform::win32::instanceNames(prefix);
  if (!names) return 1;
  const std::wstring lockName(names->lock.begin(), names->lock.end());
  auto security = platform::win32::OwnerOnly::make();
  if (!security) return 1;
  // Its own, made afresh: the lock of a process just ended may linger until
  // Wine's server has seen it go (5 s at most).
  for (int attempt = 0; lock != "none"; ++attempt) {
    HANDLE made = lock == "lock"
                      ? CreateMutexW(nullptr, FALSE, lockName.c_str())
                      : CreateMutexExW((*security)->attributes(), lockName.c_str(), 0, SYNCHRONIZE | READ_CONTROL);
    if (made && GetLastError() != ERROR_ALREADY_EXISTS) break;
    if (made) CloseHandle(made);
    if (attempt == 100) {
      say("squat-channel: the lock is another's");
      return 1;
    }
    Sleep(50);
  }
  // The holder record as Vexo once published it: this process's id.
  HANDLE record = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD),
                                     (lockName + L".process").c_str());
  if (void* view = record ? MapViewOfFile(record, FILE_MAP_WRITE, 0, 0, sizeof(DWORD)) : nullptr) {
    *static_cast<DWORD*>(view) = GetCurrentProcessId();
    UnmapViewOfFile(view);
  }
  const std::wstring channel(names->channel.begin(), names->channel.end());
  HANDLE pipe =
      CreateNamedPipeW(channel.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    say("squat-channel: no pipe");
    return 1;
  }
  HWND window = instanceClassWindow(prefix);
  if (!window) {
    say("squat-channel: no window");
    return 1;
  }
  (void)ChangeWindowMessageFilterEx(window, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
  std::thread([pipe, channel] { squatPipe(pipe, channel); }).detach();
  say("squat-channel: ready");
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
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
  // As vexo.exe's manifest says: positions in physical pixels, DIPs by the platform.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  platform::win32::Application app(kTestPackage);
  std::string mode = args[0];
  args.erase(args.begin());
  if (mode == "serve") return serve(app, true);
  if (mode == "serve-deaf") return serve(app, false);
  if (mode == "hand") return hand(app, args);
  if (mode == "dispatch") return dispatch(app);
  if (mode == "post") return post(app);
  if (mode == "wake") return wake(app);
  if (mode == "squat" && args.size() == 2) return squat(args[0], args[1]);
  if (mode == "shell" && args.size() == 1) return shell(app, args[0]);
  if (mode == "forge" && args.size() == 2) return forge(args[0], args[1]);
  if (mode == "end-session" && args.size() == 1) return endSession(args[0]);
  if (mode == "impostor" && args.size() == 1) return impostor(args[0]);
  if (mode == "squat-channel" && args.size() == 2) return squatChannel(args[0], args[1]);
  if (mode == "claim" && args.size() == 1) return claim(app, args[0]);
  if (mode == "press" && args.size() == 1) return press(args[0]);
  if (mode == "menu-key") return menuKey(args);
  if (mode == "power") return power(args);
  if (mode == "session" && args.size() >= 2)
    return session(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
  if (mode == "explorer-restart") return explorerRestart();
  if (mode == "displays") {
    say("primary: " + text(app.primaryDisplay()));
    say("nearest 2020,100: " + text(app.displayNearest(2020, 100)));
    return 0;
  }
  if (mode == "mode" && args.size() == 2) return changeMode(std::stoi(args[0]), std::stoi(args[1]));
  return 2;
}
