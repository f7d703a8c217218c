/*
 * Builds the stamped text in one string and hands it to the writer in a single write; the fatal
 * path adds just the status for its caller to return.
 */
#include "app/shell/fatal.h"

#include <ctime>
#include <string>

namespace app {

void logLine(base::Writer& err, std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line = stamp;
  line += message;
  line += '\n';
  err.write(line);
}

int fatal(base::Writer& err, std::string_view message) {
  logLine(err, message);
  return kFatalStatus;
}

}  // namespace app
