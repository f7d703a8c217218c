// vexo.exe: a GUI-subsystem program with no console of its own; its output
// reaches the caller only when redirected.
#include <windows.h>

#include "app/shell/main.h"
#include "app/shell/package.h"
#include "base/files.h"
#include "platform/win32/application.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  platform::win32::Application application(app::kPackage);
  app::Io io{base::standardOutput(), base::standardError()};
  return app::main(platform::win32::commandLine(), application, io);
}
