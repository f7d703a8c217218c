#include "app/shell/main.h"

#include <chrono>
#include <thread>

#include "app/shell/shell.h"
#include "app/shell/fatal.h"
#include "app/shell/options.h"
#include "app/shell/package.h"
#include "app/shell/probe.h"
#include "base/files.h"
#include "base/sync.h"

namespace app {

namespace {

int runProbe(const Options& o, const Io& io) {
  if (o.report.empty()) {
    probe(io.out, o.lanHost);
    return 0;
  }
  auto file = base::createTruncate(o.report);
  if (!file) return fatal(io.err, file.error().message());
  probe(**file, o.lanHost);
  // A full disk shows up here: the writes only remember their error.
  if (base::Error err = (*file)->close(); err.failed()) return fatal(io.err, err.message());
  return 0;
}

}  // namespace

int setOpenAtLogin(platform::Application& application, bool on, const Io& io) {
  application.setActivationPolicy(platform::ActivationPolicy::kAccessory);
  application.whenReady([&application, on, &io] {
    if (base::Error err = application.setOpenAtLogin(on); err.failed())
      io.out.write("开机自启设置失败: " + err.message() + "\n");
    io.out.write(std::string("开机自启: ") + (application.openAtLogin() ? "已开启" : "已关闭") + "\n");
    application.postQuit();
  });
  if (base::Error err = application.run(); err.failed()) return fatal(io.err, err.message());
  return 0;
}

int main(const std::vector<std::string>& args, platform::Application& application, const Io& io, ShellEnv shellEnv) {
  Options options;
  base::FlagSet flags("vexo");
  registerOptions(flags, options);
  base::FlagSet::Parsed parsed = flags.parse(args);
  if (parsed.outcome == base::FlagSet::Outcome::kHelp) {
    io.err.write(flags.usage());
    return 0;
  }
  if (parsed.outcome == base::FlagSet::Outcome::kError) {
    io.err.write(parsed.error + "\n" + flags.usage());
    return 2;
  }

  if (options.probe) return runProbe(options, io);

  application.setName(kPackage.name);
  if (!options.openAtLogin.empty()) {
    if (options.openAtLogin != "on" && options.openAtLogin != "off")
      return fatal(io.err, "--open-at-login must be on or off");
    return setOpenAtLogin(application, options.openAtLogin == "on", io);
  }

  base::Result<platform::InstanceLock> lock = application.requestSingleInstanceLock(args);
  if (!lock) return fatal(io.err, lock.error().message());
  if (*lock == platform::InstanceLock::kHandedOver) return 0;
  application.setActivationPolicy(platform::ActivationPolicy::kAccessory);
  // The flyout is the only window; closing it must not end the application.
  application.onAllWindowsClosed([] {});

  Shell shell(application, io.err, std::move(shellEnv));
  application.onSecondInstance(
      [&shell](std::vector<std::string> handed, std::string cwd) { shell.secondInstance(handed, cwd); });
  base::CancelSignal stopTimer;
  std::thread smokeTimer;
  base::Error startErr;
  application.whenReady([&] {
    startErr = shell.ready(options.show);
    if (startErr.failed()) {
      application.quit();
      return;
    }
    if (options.smoke > std::chrono::nanoseconds(0)) {
      smokeTimer = std::thread([&application, stopTimer, smoke = options.smoke] {
        if (stopTimer.sleepFor(smoke)) application.runOnMain([&application] { application.quit(); });
      });
    }
  });
  base::Error err = application.run();
  stopTimer.cancel();
  if (smokeTimer.joinable()) smokeTimer.join();
  if (startErr.failed()) return fatal(io.err, startErr.message());
  if (err.failed()) return fatal(io.err, err.message());
  return 0;
}

}  // namespace app
