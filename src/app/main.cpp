/*
 * Turns the command line into one of three runs: a read-only probe, a switch of the login setting,
 * or the tray application itself. Main parses the flags first and leaves early for help, errors
 * and the first two runs, so only the tray run asks for the single-instance lock. The platform
 * calls back once it is ready, from within application.Run(), which blocks until the application
 * quits; what those callbacks capture by reference lives in the calling function until then.
 */
#include "app/main.h"

#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/fatal.h"
#include "app/package.h"
#include "app/probe.h"
#include "base/files.h"
#include "base/flags.h"
#include "base/sync.h"

namespace app {

namespace {

struct Options {
  bool show = false;
  bool probe = false;
  std::string report;
  std::string lanHost;
  std::string openAtLogin;
  std::chrono::nanoseconds smoke{0};
};

// The flag set is given pointers into `o`, so `o` must stay in place until Parse has filled it.
void registerOptions(base::FlagSet& flags, Options& o) {
  flags.Bool(&o.show, "show", false, "Open the tray panel");
  flags.Bool(&o.probe, "probe", false, "Read-only monitor diagnostics; no LAN scan");
  flags.String(&o.report, "report", "", "Save diagnostics to this file (with --probe)");
  flags.String(&o.lanHost, "lan-host", "", "Explicit device IP for read-only LAN diagnostics");
  flags.String(&o.openAtLogin, "open-at-login", "", "on or off");
  flags.Duration(&o.smoke, "smoke", std::chrono::nanoseconds(0),
                 "Quit automatically after this duration for launch verification");
}

int runProbe(const Options& o, const Io& io) {
  if (o.report.empty()) {
    probe(io.out, o.lanHost);
    return 0;
  }
  auto file = base::CreateTruncate(o.report);
  if (!file) return fatal(io.err, file.error().message());
  probe(**file, o.lanHost);
  (void)(*file)->Close();
  return 0;
}

}  // namespace

int setOpenAtLogin(platform::Application& application, bool on, const Io& io) {
  application.SetActivationPolicy(platform::ActivationPolicy::Accessory);
  // Registered before Run, since the callback does its work inside the loop and then ends it with
  // PostQuit. The second message reads the setting back, so it shows the state that holds even
  // when the change failed.
  application.WhenReady([&application, on, &io] {
    if (base::Error err = application.SetOpenAtLogin(on)) io.out.Write("开机自启设置失败: " + err.message() + "\n");
    io.out.Write(std::string("开机自启: ") + (application.OpenAtLogin() ? "已开启" : "已关闭") + "\n");
    application.PostQuit();
  });
  if (base::Error err = application.Run()) return fatal(io.err, err.message());
  return 0;
}

int Main(const std::vector<std::string>& args, platform::Application& application, const Io& io) {
  Options options;
  base::FlagSet flags("vexo");
  registerOptions(flags, options);
  base::FlagSet::Parsed parsed = flags.Parse(args);
  if (parsed.outcome == base::FlagSet::Outcome::Help) {
    io.err.Write(flags.Usage());
    return 0;
  }
  if (parsed.outcome == base::FlagSet::Outcome::Error) {
    io.err.Write(parsed.error + "\n" + flags.Usage());
    return 2;
  }

  if (options.probe) return runProbe(options, io);

  application.SetName(kPackage.name);
  if (!options.openAtLogin.empty()) {
    if (options.openAtLogin != "on" && options.openAtLogin != "off")
      return fatal(io.err, "--open-at-login must be on or off");
    return setOpenAtLogin(application, options.openAtLogin == "on", io);
  }

  base::Result<platform::InstanceLock> lock = application.RequestSingleInstanceLock(args);
  if (!lock) return fatal(io.err, lock.error().message());
  // Another instance is already running and has been given these arguments, so this process ends
  // as a success.
  if (*lock == platform::InstanceLock::HandedOver) return 0;
  application.SetActivationPolicy(platform::ActivationPolicy::Accessory);
  // The flyout is the only window; closing it must not end the application.
  application.OnAllWindowsClosed([] {});

  App shell(application);
  application.OnSecondInstance(
      [&shell](std::vector<std::string> handed, std::string cwd) { shell.secondInstance(handed, cwd); });
  base::CancelSignal stopTimer;
  std::thread smokeTimer;
  application.WhenReady([&] {
    shell.ready(options.show);
    if (options.smoke > std::chrono::nanoseconds(0)) {
      smokeTimer = std::thread([&application, stopTimer, smoke = options.smoke] {
        if (stopTimer.SleepFor(smoke)) application.RunOnMain([&application] { application.Quit(); });
      });
    }
  });
  base::Error err = application.Run();
  // Wakes a timer that is still sleeping, so that the join below need not wait out the whole
  // duration. The join is needed on every path: destroying a joinable std::thread terminates the
  // process.
  stopTimer.Cancel();
  if (smokeTimer.joinable()) smokeTimer.join();
  if (err) return fatal(io.err, err.message());
  return 0;
}

}  // namespace app
