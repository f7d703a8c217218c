// The fake networked display as a program, for the end-to-end tests of
// vexo.exe under Wine: serves 127.0.0.1:<port> until standard input closes
// or a line "quit" arrives. Prints "ready <port>" once it listens.
//   fake_tv_server [--port N] [--name TEXT] [--fail redirect|status|drip|...]
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "support/fake_tv.h"

int main(int argc, char** argv) {
  int port = 6095;
  std::string name = "Xiaomi TV";
  std::string fail;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--port"))
      port = std::stoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--name"))
      name = argv[i + 1];
    else if (!std::strcmp(argv[i], "--fail"))
      fail = argv[i + 1];
  }
  support::FakeTv tv(port);
  if (tv.port() <= 0) {
    std::fprintf(stderr, "fake_tv_server: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  tv.setName(name);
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
  }
  std::printf("requests %zu\n", tv.requestCount());
  return 0;
}
