#include "app/shell/main.h"

#include <chrono>
#include <thread>

#include "app/shell/command.h"
#include "app/shell/fatal.h"
#include "app/shell/options.h"
#include "app/shell/package.h"
#include "app/shell/probe.h"
#include "base/file_lock.h"
#include "base/files.h"
#include "base/sync.h"

namespace app {

namespace {

// A command run alone waits this long for another one's to end.
constexpr std::chrono::milliseconds kCommandGammaLockWait{10000};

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

void print(const Answer& answer, const Io& io) {
  if (!answer.out.empty()) io.out.write(answer.out);
  if (!answer.err.empty()) io.err.write(answer.err);
}

// No instance runs: this process opens the channel, writes, reads back and
// ends, without tray icon or flyout and without restoring anything. It
// holds the gamma records' lock for its whole run, so that another command
// run alone never interleaves its dimming with this one's (each would take
// the other's dimmed ramp for the display's own), and dims no display whose
// own ramp it could not record.
int runCommandHere(platform::Application& application, const Command& command, const Io& io, StoreEnv env) {
  application.setActivationPolicy(platform::ActivationPolicy::kAccessory);
  env.unrecordedDimming = display::UnrecordedDimming::kRefused;
  std::unique_ptr<Store> store;
  std::unique_ptr<CommandRun> run;
  std::optional<Answer> answer;
  std::optional<base::FileLockHold> gammaHold;
  application.whenReady([&] {
    store = makeStore(application, std::move(env));
    // Not held (another run kept it too long): each change then waits on
    // its own and fails with the reason.
    if (base::FileLock* lock = store->gammaRecords ? store->gammaRecords->lock() : nullptr)
      gammaHold.emplace(*lock, kCommandGammaLockWait);
    run = std::make_unique<CommandRun>(*store, command, [&](Answer a) {
      gammaHold.reset();  // on the thread that took it
      answer = std::move(a);
      // As the tray's quit does, but the gamma ramps stay as they were set.
      store->shutdown();
      store->save();
      application.postQuit();
    });
    store->redraw = [&run] {
      if (run) run->advance();
    };
    run->advance();
  });
  base::Error err = application.run();
  // The run goes before the store's tasks end: a result handed over now
  // finds no run to advance.
  if (store) store->redraw = [] {};
  // The loop takes no more work: the tasks end within their deadline (a
  // probe just answered, a channel closing), then hand nothing over. One
  // still running after that ends with the process; the store stays for it.
  if (store && !store->stopTasks()) (void)store.release();
  if (err.failed()) return fatal(io.err, err.message());
  // Ended by something else before the command finished: not a success.
  if (!answer) return fatal(io.err, "the command did not finish");
  print(*answer, io);
  return answer->status;
}

int runCommand(platform::Application& application, const std::vector<std::string>& args, const Command& command,
               const Io& io, StoreEnv env) {
  if (command.missingSteps()) {
    io.err.write("--monitor needs a value option or --get\n");
    return kStatusUsage;
  }
  base::Result<std::optional<std::string>> sent = application.sendCommand(args);
  if (!sent) return fatal(io.err, sent.error().message());
  if (!*sent) return runCommandHere(application, command, io, std::move(env));
  base::Result<Answer> answer = decodeAnswer(**sent);
  if (!answer) return fatal(io.err, answer.error().message());
  print(*answer, io);
  return answer->status;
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

  if (!options.command.empty()) return runCommand(application, args, options.command, io, std::move(shellEnv.store));

  base::Result<platform::InstanceLock> lock = application.requestSingleInstanceLock(args);
  if (!lock) return fatal(io.err, lock.error().message());
  if (*lock == platform::InstanceLock::kHandedOver) return 0;
  application.setActivationPolicy(platform::ActivationPolicy::kAccessory);
  // The flyout is the only window; closing it must not end the application.
  application.onAllWindowsClosed([] {});

  Shell shell(application, io.err, std::move(shellEnv));
  application.onSecondInstance(
      [&shell](std::vector<std::string> handed, std::string cwd) { shell.secondInstance(handed, cwd); });
  application.onCommand([&shell](platform::Application::CommandId id, std::vector<std::string> handed,
                                 platform::Application::Reply reply) { shell.command(handed, std::move(reply), id); });
  application.onCommandAbandoned([&shell](platform::Application::CommandId id) { shell.abandon(id); });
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
