/*
 * Drives the TV client against a fake TV on a local port and checks both what it decodes and what
 * it puts on the wire. The fixture starts the fake, redirects the client's device port to it and
 * builds a link to its host; a test then scripts an answer or a failure and calls an operation.
 * Tests without the fixture need no device, or make their own fake because they use other hosts or
 * a closed port. Errors are compared by their text, so rewording a message breaks these tests.
 */
#include "mitv/mitv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "base/strings.h"
#include "support/fake_tv.h"

namespace mitv {
namespace {

using support::FakeTv;

// The members depend on their order: the port override reads the port of a fake that is already
// running, and destruction runs backwards, so the fake outlives both the override and the link.
class LinkTest : public ::testing::Test {
 protected:
  FakeTv tv_;
  // Declared ahead of link_ because a Link carries its port in client.port; the override has to be
  // in place by the time the Link is built.
  ScopedPortForTesting port_{tv_.port()};
  Link link_ = Link(tv_.host());
};

// The text must be a bare literal address: no name (not even localhost), space, bracket, port or
// empty zone. Unspecified and multicast addresses are refused too, also when wrapped as
// IPv4-mapped, as in ::ffff:224.0.0.1. Leading zeros are refused because some parsers read them as
// octal, where 020 means 16 and so another device.
TEST(Address, LiteralsOnly) {
  struct Case {
    const char* host;
    bool ok;
  } cases[] = {
      {"192.168.1.20", true},
      {"127.0.0.1", true},
      {"255.255.255.255", true},
      {"::1", true},
      {"fe80::5", true},
      {"fe80::5%eth0", true},
      {"::ffff:192.168.1.20", true},
      {"tv.local", false},
      {"localhost", false},
      {"0.0.0.0", false},
      {"::", false},
      {"224.0.0.1", false},
      {"239.255.255.250", false},
      {"ff02::1", false},
      {"192.168.001.020", false},
      {"192.168.1.20 ", false},
      {" 192.168.1.20", false},
      {"[fe80::5]", false},
      {"192.168.1.20:6095", false},
      {"", false},
      {"fe80::5%", false},
      {"1.2.3", false},
      {"256.1.1.1", false},
      {"::ffff:224.0.0.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(acceptableHost(c.host), c.ok) << c.host;
}

TEST(Address, RefusedHostSendsNothing) {
  FakeTv tv;
  ScopedPortForTesting port(tv.port());
  for (const char* host : {"tv.local", "0.0.0.0", "::", "224.0.0.1", "192.168.001.020", "192.168.1.20 "}) {
    Link link = Link(host);
    // Building a Link from a bad host does not fail, and the text is kept as typed; the refusal
    // comes from each operation.
    EXPECT_EQ(link.host, host);
    EXPECT_EQ(link.deviceName().error().message(), "mitv: enter a literal device IP address") << host;
    EXPECT_EQ(link.select(1).message(), "mitv: enter a literal device IP address") << host;
  }
  EXPECT_EQ(tv.requestCount(), 0u);
}

// The query is written in key order, not in the order given: the first case lists sourceid before
// action and gets action first. An IPv6 host is put in brackets, and the % before its zone becomes
// %25, since a bare % would start an escape in a URL. In a value, a space becomes + and & becomes
// %26, so it cannot split the query.
TEST(Address, UrlForm) {
  struct Case {
    const char* host;
    Query query;
    const char* want;
  } cases[] = {
      {"192.168.1.20",
       {{"sourceid", "23"}, {"action", "changesource2"}},
       "http://192.168.1.20:6095/controller?action=changesource2&sourceid=23"},
      {"fe80::5", {{"action", "getvolume"}}, "http://[fe80::5]:6095/controller?action=getvolume"},
      {"fe80::5%eth0", {{"action", "getvolume"}}, "http://[fe80::5%25eth0]:6095/controller?action=getvolume"},
      {"10.0.0.2",
       {{"keycode", "volume up&x"}, {"action", "keyevent"}},
       "http://10.0.0.2:6095/controller?action=keyevent&keycode=volume+up%26x"},
  };
  for (const auto& c : cases) EXPECT_EQ(requestURL(c.host, kDevicePort, "controller", c.query), c.want) << c.host;
  // No port override is alive in this test, so the Link shows the port used for real devices.
  EXPECT_EQ(Link("192.168.1.20").client.port, kDevicePort);
}

TEST_F(LinkTest, Operations) {
  tv_.setName("客厅电视");
  // Id 23 appears twice to show that the client neither merges nor sorts what the device lists.
  tv_.setSources({{23, "HDMI"}, {5, "DP"}, {23, "again"}});
  tv_.setVolume(7, 15);

  auto name = link_.deviceName();
  ASSERT_TRUE(name) << name.error().message();
  EXPECT_EQ(*name, "客厅电视");

  auto sources = link_.sources();
  ASSERT_TRUE(sources) << sources.error().message();
  ASSERT_EQ(sources->size(), 3u);  // device order, duplicates kept
  EXPECT_EQ((*sources)[0].id, 23);
  EXPECT_EQ((*sources)[1].name, "DP");
  EXPECT_EQ((*sources)[2].name, "again");

  // select() passes any id through without looking it up: neither 0 nor -4 was listed above, and
  // both are sent.
  EXPECT_TRUE(link_.select(0).ok());
  EXPECT_EQ(tv_.selectedSource(), 0);
  EXPECT_TRUE(link_.select(-4).ok());

  auto volume = link_.volume();
  ASSERT_TRUE(volume) << volume.error().message();
  EXPECT_EQ(*volume, 46);  // 7 of 15, truncated

  // Starting from the 7 set above, one press moves the fake by a single step to 8.
  EXPECT_TRUE(link_.press("volumeup").ok());
  EXPECT_EQ(tv_.volume(), 8);
  // An unknown key is refused before anything is sent, which is why the request list below has no
  // entry for it.
  EXPECT_EQ(link_.press("mute").message(), "mitv: unsupported key");

  // The full log, in call order, with one request for each call that went out. The name comes from
  // /request, while the other operations use /controller.
  EXPECT_EQ(tv_.requests(), (std::vector<std::string>{
                                "/request?action=isalive",
                                "/controller?action=getsources",
                                "/controller?action=changesource2&sourceid=0",
                                "/controller?action=changesource2&sourceid=-4",
                                "/controller?action=getvolume",
                                "/controller?action=keyevent&keycode=volumeup",
                            }));
}

TEST_F(LinkTest, RequestCarriesOnlyHostAndClose) {
  ASSERT_TRUE(link_.deviceName());
  auto headers = tv_.lastHeaders();
  // A missing header yields a marker text, so the comparison fails with a readable message where
  // dereferencing end() would be undefined behaviour.
  auto value = [&](const char* name) {
    auto it = headers.find(name);
    return it == headers.end() ? std::string("<absent>") : it->second;
  };
  EXPECT_EQ(value("Connection"), "close");
  EXPECT_EQ(value("Host"), base::sprintf("127.0.0.1:%d", tv_.port()));
  // httplib adds the peer address fields it fills in itself.
  for (const auto& [name, v] : headers) {
    EXPECT_TRUE(name == "Connection" || name == "Host" || name == "REMOTE_ADDR" || name == "REMOTE_PORT" ||
                name == "LOCAL_ADDR" || name == "LOCAL_PORT")
        << name;
  }
}

// The percentage is volume * 100 / maxVolume rounded down, valid for a positive maximum and a
// volume from 0 up to it. In the huge case both are the int64 maximum, so a plain 64-bit
// multiplication by 100 would overflow, yet the result must be 100. Data that is absent, null or
// empty ends in the same range error, not in a decoding error.
TEST_F(LinkTest, VolumeRange) {
  struct Case {
    const char* name;
    std::string data;
    int want;  // -1: "mitv: invalid volume range"
  } cases[] = {
      {"full", R"({"volume":30,"maxVolume":30})", 100},
      {"zero", R"({"volume":0,"maxVolume":30})", 0},
      {"truncated", R"({"volume":7,"maxVolume":15})", 46},
      {"huge maximum", R"({"volume":9223372036854775807,"maxVolume":9223372036854775807})", 100},
      {"above maximum", R"({"volume":31,"maxVolume":30})", -1},
      {"negative", R"({"volume":-1,"maxVolume":30})", -1},
      {"maximum zero", R"({"volume":0,"maxVolume":0})", -1},
      {"absent data", "", -1},
      {"null data", "null", -1},
      {"empty record", "{}", -1},
  };
  for (const auto& c : cases) {
    // The row for absent data gets an answer with no data member at all, which is a different
    // input from data being null or {}.
    tv_.script("getvolume", c.data.empty() ? R"({"msg":"success"})" : FakeTv::envelope(c.data));
    auto v = link_.volume();
    if (c.want < 0) {
      EXPECT_EQ(v.error().message(), "mitv: invalid volume range") << c.name;
    } else {
      ASSERT_TRUE(v) << c.name << ": " << v.error().message();
      EXPECT_EQ(*v, c.want) << c.name;
    }
  }
}

// Member names match in any case, a later duplicate overwrites an earlier one, and null leaves the
// value decoded before it. A byte that is not valid UTF-8 turns into U+FFFD, the bytes EF BF BD.
// The value of msg, unlike the names, is compared with its case, so "Success" is a rejection. A
// missing device name is no error: the result is an empty string.
TEST_F(LinkTest, DecodingRules) {
  struct Case {
    const char* name;
    std::string body;
    std::string want;  // the name, or the start of the error text
    bool ok;
  } cases[] = {
      {"names ignore case", R"({"MSG":"success","Data":{"DeviceName":"a"}})", "a", true},
      {"last duplicate wins", R"({"msg":"no","msg":"success","data":{"devicename":"a","DEVICENAME":"b"}})", "b", true},
      {"null keeps the earlier value", R"({"msg":"success","data":{"devicename":"a","devicename":null}})", "a", true},
      {"unknown members ignored", R"({"msg":"success","code":0,"data":{"devicename":"a","x":[1,{}]}})", "a", true},
      {"invalid UTF-8 accepted", "{\"msg\":\"success\",\"data\":{\"devicename\":\"a\xff\"}}", "a\xEF\xBF\xBD", true},
      {"null data leaves the record empty", R"({"msg":"success","data":null})", "", true},
      {"other characters still differ", R"({"msg":"success","data":{"device_name":"a"}})", "", true},
      {"capitalised success", R"({"msg":"Success","data":{"devicename":"a"}})", "mitv: request rejected", false},
      {"no msg", R"({"data":{"devicename":"a"}})", "mitv: request rejected", false},
      {"msg not text", R"({"msg":1})", "json: cannot unmarshal number", false},
      {"body not an object", R"(["success"])", "json: cannot unmarshal array", false},
      {"data of the wrong kind", R"({"msg":"success","data":"a"})", "json: cannot unmarshal string", false},
      {"name of the wrong kind", R"({"msg":"success","data":{"devicename":5}})", "json: cannot unmarshal number",
       false},
      {"malformed", R"({"msg":"success")", "json: ", false},
      {"trailing garbage", R"({"msg":"success"} x)", "json: ", false},
      {"empty body", "", "json: ", false},
  };
  for (const auto& c : cases) {
    // The body is scripted raw, without envelope(), because many of these cases are about the
    // envelope itself.
    tv_.script("isalive", c.body);
    auto name = link_.deviceName();
    if (c.ok) {
      ASSERT_TRUE(name) << c.name << ": " << name.error().message();
      EXPECT_EQ(*name, c.want) << c.name;
    } else {
      ASSERT_FALSE(name) << c.name;
      // Only the start is compared, so the cases pin the kind of error and leave the detail after
      // it open.
      EXPECT_TRUE(base::hasPrefix(name.error().message(), c.want)) << c.name << ": " << name.error().message();
    }
  }
}

// An id is judged by how it is written, not by its value: 7.0 and 7e0 both equal 7 and are still
// refused. The last case is 2^63, one more than int64 can hold, and must give an error, not a
// wrapped number.
TEST_F(LinkTest, IntegersMustBeIntegers) {
  struct Case {
    const char* name;
    const char* id;
    bool ok;
  } cases[] = {
      {"integer", "7", true},
      {"negative", "-7", true},
      {"fraction", "7.5", false},
      {"integral fraction", "7.0", false},
      {"exponent", "7e0", false},
      {"text", "\"7\"", false},
      {"beyond int64", "9223372036854775808", false},
  };
  for (const auto& c : cases) {
    // The id is spliced in as raw JSON so that the decoder sees each spelling exactly, including
    // the quotes of the text case.
    tv_.script("getsources",
               FakeTv::envelope(std::string(R"({"sourceList":[{"sourceId":)") + c.id + R"(,"sourceName":"x"}]})"));
    auto sources = link_.sources();
    EXPECT_EQ(sources.has_value(), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_TRUE(base::hasPrefix(sources.error().message(), "json: ")) << c.name;
    }
  }
}

// A device without sources gives an empty list however it says so, even with null data. The volume
// operation differs: there the same null data is an error.
TEST_F(LinkTest, EmptyOrAbsentSourceListIsNoError) {
  for (const char* data : {"{}", R"({"sourceList":[]})", R"({"sourceList":null})", "null"}) {
    tv_.script("getsources", FakeTv::envelope(data));
    auto sources = link_.sources();
    ASSERT_TRUE(sources) << data;
    EXPECT_TRUE(sources->empty()) << data;
  }
}

// The limit is inclusive: a body of exactly kMaxBodyBytes is still decoded, and one byte more is
// refused.
TEST_F(LinkTest, BodyLimit) {
  tv_.script("isalive", FakeTv::padTo(FakeTv::envelope(R"({"devicename":"big"})"), kMaxBodyBytes));
  auto name = link_.deviceName();
  ASSERT_TRUE(name) << name.error().message();
  EXPECT_EQ(*name, "big");

  // The record is the same as before and only the padding grew, so the size alone causes the
  // error.
  tv_.script("isalive", FakeTv::padTo(FakeTv::envelope(R"({"devicename":"big"})"), kMaxBodyBytes + 1));
  EXPECT_EQ(link_.deviceName().error().message(), "mitv: response too large");
}

// Each way a device can fail, for every operation that goes on the wire.
TEST_F(LinkTest, FailureModes) {
  struct Case {
    const char* name;
    FakeTv::Failure failure;
    // Used by the kStatus cases; the others pass 0.
    int status;
    std::string want;  // exact text, or with a leading '*' a suffix, or with '^' a prefix
  } cases[] = {
      {"redirect", FakeTv::Failure::kRedirect, 0, "*mitv: redirects disabled"},
      {"server error", FakeTv::Failure::kStatus, 500, "mitv: HTTP 500"},
      {"not found", FakeTv::Failure::kStatus, 404, "mitv: HTTP 404"},
      {"redirect without location", FakeTv::Failure::kStatus, 302, "mitv: HTTP 302"},
      {"oversized", FakeTv::Failure::kOversized, 0, "mitv: response too large"},
      {"malformed JSON", FakeTv::Failure::kMalformedJson, 0, "^json: "},
      {"capitalised success", FakeTv::Failure::kCapitalSuccess, 0, "mitv: request rejected"},
  };
  // Reading want[0] is fine because no case has an empty text. The marker is cut off before
  // comparing.
  auto matches = [](const std::string& got, const std::string& want) {
    if (want[0] == '*') return base::hasSuffix(got, want.substr(1));
    if (want[0] == '^') return base::hasPrefix(got, want.substr(1));
    return got == want;
  };
  for (const auto& c : cases) {
    tv_.fail(c.failure, c.status);
    // The fake's count keeps growing from case to case, so the check below uses the difference.
    size_t before = tv_.requestCount();
    // The failure stays set for all five calls. Each error is copied into the array, since the
    // Result it comes from is a temporary that ends with this statement.
    base::Error errors[] = {link_.deviceName().error(), link_.sources().error(), link_.select(1),
                            link_.volume().error(), link_.press("volumedown")};
    for (const base::Error& e : errors) EXPECT_TRUE(matches(e.message(), c.want)) << c.name << ": " << e.message();
    // One request per operation: nothing is retried and no redirect followed.
    EXPECT_EQ(tv_.requestCount() - before, 5u) << c.name;
  }
}

TEST_F(LinkTest, WrongTypesFailEveryDecodingOperation) {
  tv_.fail(FakeTv::Failure::kWrongTypes);
  for (const base::Error& e : {link_.deviceName().error(), link_.sources().error(), link_.volume().error()})
    EXPECT_TRUE(base::hasPrefix(e.message(), "json: cannot unmarshal")) << e.message();
  EXPECT_TRUE(link_.select(1).ok());  // its data member is not read
}

// The name must come back whole, so the client has to join the pieces and leave out the chunk
// sizes between them before it decodes.
TEST_F(LinkTest, ChunkedAnswer) {
  tv_.fail(FakeTv::Failure::kChunked);
  tv_.setName("a name long enough for several chunks");
  auto name = link_.deviceName();
  ASSERT_TRUE(name) << name.error().message();
  EXPECT_EQ(*name, "a name long enough for several chunks");
}

// A press that succeeds means the TV answered, not that it acted: the first one returns ok with
// the volume still at 10, and the second moves it by the step of 2 to 12.
TEST_F(LinkTest, IgnoredPressesLeaveTheVolume) {
  tv_.setVolume(10, 100);
  tv_.setVolumeStep(2);
  tv_.ignorePresses(1);
  EXPECT_TRUE(link_.press("volumeup").ok());
  EXPECT_EQ(tv_.volume(), 10);
  EXPECT_TRUE(link_.press("volumeup").ok());
  EXPECT_EQ(tv_.volume(), 12);
}

// The deadline covers the whole body: a device that keeps sending a byte
// every 100 ms must not hold the request open past it.
TEST_F(LinkTest, SlowDripHitsTheDeadline) {
  tv_.setName(std::string(80, 'x'));  // about 8 s of dripping
  // A timeout on each single read would start afresh with every byte and would not end this
  // request.
  tv_.fail(FakeTv::Failure::kSlowDrip);
  auto start = std::chrono::steady_clock::now();
  auto name = link_.deviceName();
  ASSERT_FALSE(name);
  EXPECT_TRUE(base::hasSuffix(name.error().message(), "i/o timeout")) << name.error().message();
  // Sanity only: far below what the drip would take to finish.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(7));
}

// Here not even a first byte comes, and the text ends as in the drip case. Using select() also
// covers an operation that returns a plain Error.
TEST_F(LinkTest, SilentDeviceHitsTheDeadline) {
  tv_.fail(FakeTv::Failure::kSilent);
  auto start = std::chrono::steady_clock::now();
  base::Error e = link_.select(1);
  EXPECT_TRUE(base::hasSuffix(e.message(), "i/o timeout")) << e.message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(9));  // sanity only
}

TEST(Transport, ClosedPortIsRefused) {
  // A short-lived fake supplies a port number that was just in use; once the block ends, the fake
  // is gone and nothing of this test listens there.
  int closedPort;
  {
    FakeTv tv;
    closedPort = tv.port();
  }
  ScopedPortForTesting port(closedPort);
  auto name = Link("127.0.0.1").deviceName();
  ASSERT_FALSE(name);
  EXPECT_TRUE(base::hasPrefix(name.error().message(), "Get \"http://127.0.0.1:")) << name.error().message();
  // The rest of the wording comes from the system and may vary, so only this word is looked for.
  EXPECT_NE(name.error().message().find("refused"), std::string::npos) << name.error().message();
}

// Every spelling of an IPv4-mapped address reaches the IPv4 device, and a
// failure still names the address as it was typed.
TEST(Transport, MappedAddressReachesTheIPv4Device) {
  FakeTv tv;
  tv.setName("Mapped");
  ScopedPortForTesting port(tv.port());
  // The last spelling writes the IPv4 part in hex: 7f00:1 is the bytes 7f 00 00 01, which is
  // 127.0.0.1.
  for (const char* host : {"::ffff:127.0.0.1", "0:0:0:0:0:ffff:127.0.0.1", "::FFFF:7f00:1"}) {
    auto name = Link(host).deviceName();
    ASSERT_TRUE(name) << host << ": " << name.error().message();
    EXPECT_EQ(*name, "Mapped") << host;
  }
  EXPECT_EQ(tv.requestCount(), 3u);
}

TEST(Transport, MappedAddressErrorNamesTheTypedAddress) {
  int closedPort;
  {
    FakeTv tv;
    closedPort = tv.port();
  }
  ScopedPortForTesting port(closedPort);
  auto name = Link("::ffff:127.0.0.1").deviceName();
  ASSERT_FALSE(name);
  // The text after "connect: " is the system's, so the expected part stops there. It keeps the
  // mapped form in brackets, not the plain 127.0.0.1.
  std::string want = base::sprintf("dial tcp [::ffff:127.0.0.1]:%d: connect: ", closedPort);
  EXPECT_NE(name.error().message().find(want), std::string::npos) << name.error().message();
}

// Eight threads make five calls each on one shared Link without a lock around it, and all 40 must
// give 50. Results are counted, not asserted in the threads, because a failed ASSERT would only
// leave the lambda.
TEST_F(LinkTest, OneLinkFromSeveralThreads) {
  tv_.setVolume(50, 100);
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 5; ++k)
        if (auto v = link_.volume(); v && *v == 50) ++ok;
    });
  }
  // Joined before ok is read and before the locals that the lambdas hold by reference go out of
  // scope.
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 40);
}

}  // namespace
}  // namespace mitv
