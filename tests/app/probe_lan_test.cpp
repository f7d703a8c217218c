/*
 * Checks the closing LAN line of the probe report against a fake TV on the local machine. Each
 * test points the mitv port at the fake, runs probe through lanLine and compares the whole tail.
 */
#include <gtest/gtest.h>

#include "app/shell/probe.h"
#include "base/io.h"
#include "base/strings.h"
#include "mitv/mitv.h"
#include "support/fake_tv.h"

namespace app {
namespace {

// The report's last line: one device-name request to the host as typed.
std::string lanLine(const std::string& host) {
  base::StringWriter out;
  probe(out, host);
  const std::string& text = out.text();
  // The tail keeps its two leading newlines. Without a blank line the whole report is returned, so
  // a failed comparison shows it.
  size_t start = text.rfind("\n\n");
  return start == std::string::npos ? text : text.substr(start);
}

TEST(ProbeLan, NameOfTheExplicitHost) {
  support::FakeTv tv;
  // Quotes and the newline must come out escaped, which keeps the name on one line.
  tv.setName("客厅 \"TV\"\n");
  mitv::ScopedPortForTesting port(tv.port());
  EXPECT_EQ(lanLine("127.0.0.1"), "\n\nExplicit LAN host 127.0.0.1: name=\"客厅 \\\"TV\\\"\\n\" error=<nil>\n");
  EXPECT_EQ(tv.requests(), std::vector<std::string>{"/request?action=isalive"});
}

TEST(ProbeLan, ErrorsAreWrittenNotFatal) {
  support::FakeTv tv;
  mitv::ScopedPortForTesting port(tv.port());
  EXPECT_EQ(lanLine("tv.local"),
            "\n\nExplicit LAN host tv.local: name=\"\" error=mitv: enter a literal device IP address\n");
  tv.fail(support::FakeTv::Failure::kCapitalSuccess);
  EXPECT_EQ(lanLine("127.0.0.1"), "\n\nExplicit LAN host 127.0.0.1: name=\"\" error=mitv: request rejected\n");
  EXPECT_EQ(lanLine(""), "\n\nLAN: disabled (no requests, no subnet scan)\n");
}

}  // namespace
}  // namespace app
