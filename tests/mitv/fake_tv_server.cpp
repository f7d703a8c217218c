// The fake networked display as a program, for the end-to-end tests of
// vexo.exe under Wine: serves 127.0.0.1:<port> until standard input closes
// or a line "quit" arrives. Prints "ready <port>" once it listens; a line
// "state" prints "state volume <v> source <id>" (-1 before any switch) and
// every request so far as "request <path?query>", then "end".
//   fake_tv_server [--port N] [--name TEXT] [--fail redirect|status|drip|...]
//                  [--volume N] [--source ID=NAME]...
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "support/fake_tv.h"

int main(int argc, char** argv) {
  int port = 6095;
  std::string name = "Xiaomi TV";
  std::string fail;
  int64_t volume = -1;
  std::vector<mitv::Source> sources;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--port"))
      port = std::stoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--name"))
      name = argv[i + 1];
    else if (!std::strcmp(argv[i], "--fail"))
      fail = argv[i + 1];
    else if (!std::strcmp(argv[i], "--volume"))
      volume = std::stoll(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--source")) {
      std::string pair = argv[i + 1];
      size_t eq = pair.find('=');
      if (eq == std::string::npos) {
        std::fprintf(stderr, "fake_tv_server: --source wants ID=NAME\n");
        return 2;
      }
      sources.push_back({std::stoll(pair.substr(0, eq)), pair.substr(eq + 1)});
    }
  }
  support::FakeTv tv(port);
  if (tv.port() <= 0) {
    std::fprintf(stderr, "fake_tv_server: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  tv.setName(name);
  if (volume >= 0) tv.setVolume(volume, 100);
  if (!sources.empty()) tv.setSources(sources);
  using F = support::FakeTv::Failure;
  if (fail == "redirect")
    tv.fail(F::kRedirect);
  else if (fail == "status")
    tv.fail(F::kStatus, 500);
  else if (fail == "drip")
    tv.fail(F::kSlowDrip);
  else if (fail == "rejected")
    tv.fail(F::kCapitalSuccess);
  std::printf("ready %d\n", tv.port());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line) && line != "quit") {
    if (line != "state") continue;
    std::printf("state volume %lld source %lld\n", static_cast<long long>(tv.volume()),
                static_cast<long long>(tv.selectedSource()));
    for (const std::string& r : tv.requests()) std::printf("request %s\n", r.c_str());
    std::printf("end\n");
    std::fflush(stdout);
  }
  std::printf("requests %zu\n", tv.requestCount());
  return 0;
}
