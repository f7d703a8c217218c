#include "app/settings.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/files.h"
#include "base/strings.h"

namespace app {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vexo-settings-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
  }
  void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Read(const std::string& path) { return base::ReadFile(path).value_or(std::string("<unreadable>")); }
  // Names starting with ".settings-" under `d`.
  std::vector<std::string> Leftovers(const std::string& d) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(d, ec))
      if (base::HasPrefix(e.path().filename().string(), ".settings-")) out.push_back(e.path().filename().string());
    return out;
  }

  std::string dir;
};

TEST_F(SettingsTest, DefaultsWithoutFileAndFirstSaveCreatesEverything) {
  std::string data = dir + "/nested/Vexo";
  settings s = loadSettingsFrom(data);
  EXPECT_EQ(s.path, data + "/settings.json");
  EXPECT_EQ(s.HotkeyUp, "Ctrl+Alt+Up");
  EXPECT_EQ(s.HotkeyDown, "Ctrl+Alt+Down");
  EXPECT_EQ(s.HotkeyToggle, "Ctrl+Alt+M");
  EXPECT_EQ(s.WheelStep, 5);
  EXPECT_EQ(s.DayStart, "07:00");
  EXPECT_EQ(s.NightScene, "夜间");
  EXPECT_TRUE(s.Software.empty());
  EXPECT_FALSE(fs::exists(data));  // loading creates nothing

  ASSERT_TRUE(s.save().ok());
  struct stat st;
  ASSERT_EQ(stat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(s.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(Leftovers(data).empty());
}

TEST_F(SettingsTest, ExactBytes) {
  settings s;
  s.SelectedMonitor = "device:\\\\?\\DISPLAY#DEL<A>&1";
  s.Software["gdi:\\\\.\\DISPLAY2"] = {80, 12.5, true};
  s.Software["device:b"] = {100, 0, false};
  s.HotkeyUp = "";
  s.WheelStep = 2.5;
  s.SoftBrightness = 40;
  s.Tab = "line\xE2\x80\xA8sep";
  s.SoftwareEnabled = true;
  s.path = "/never/written";
  auto text = s.encode();
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_EQ(*text, R"({
  "selectedMonitor": "device:\\\\?\\DISPLAY#DEL\u003cA\u003e\u00261",
  "software": {
    "device:b": {
      "brightness": 100,
      "warmth": 0,
      "enabled": false
    },
    "gdi:\\\\.\\DISPLAY2": {
      "brightness": 80,
      "warmth": 12.5,
      "enabled": true
    }
  },
  "networkEnabled": false,
  "networkMonitor": "",
  "hotkeyUp": "",
  "hotkeyDown": "Ctrl+Alt+Down",
  "hotkeyToggle": "Ctrl+Alt+M",
  "wheelStep": 2.5,
  "pinContrast": false,
  "autoMonitor": "",
  "softBrightness": 40,
  "warmth": 0,
  "tab": "line\u2028sep",
  "networkHost": "",
  "launchedBefore": false,
  "autoSwitch": false,
  "dayStart": "07:00",
  "nightStart": "19:00",
  "dayScene": "日间",
  "nightScene": "夜间",
  "autoPeriod": ""
})");

  settings empty;
  auto plain = empty.encode();
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->find("software"), std::string::npos);
  EXPECT_EQ(plain->back(), '}');

  settings bad;
  bad.Software["x"] = {NAN, 0, false};
  EXPECT_FALSE(bad.encode());
}

TEST_F(SettingsTest, RoundTrip) {
  settings s = loadSettingsFrom(dir);
  s.SelectedMonitor = "gdi:\\\\.\\DISPLAY1";
  s.Software["gdi:\\\\.\\DISPLAY1"] = {55.5, 30, true};
  s.NetworkEnabled = true;
  s.NetworkHost = "192.168.1.20";
  s.HotkeyToggle = "Ctrl+Shift+V";
  s.WheelStep = 0.5;
  s.AutoSwitch = true;
  s.AutoPeriod = "night";
  ASSERT_TRUE(s.save().ok());
  settings back = loadSettingsFrom(dir);
  EXPECT_EQ(back.SelectedMonitor, s.SelectedMonitor);
  ASSERT_EQ(back.Software.size(), 1u);
  EXPECT_EQ(back.Software.begin()->second.Brightness, 55.5);
  EXPECT_TRUE(back.Software.begin()->second.Enabled);
  EXPECT_TRUE(back.NetworkEnabled);
  EXPECT_EQ(back.NetworkHost, "192.168.1.20");
  EXPECT_EQ(back.HotkeyToggle, "Ctrl+Shift+V");
  EXPECT_EQ(back.WheelStep, 0.5);
  EXPECT_EQ(back.AutoPeriod, "night");
  EXPECT_EQ(*back.encode(), *s.encode());
}

TEST_F(SettingsTest, LenientDecoding) {
  struct Case {
    const char* name;
    std::string file;
    // What to check on the loaded record; the default record is the
    // expectation for everything not named here.
    void (*check)(const settings&);
  } cases[] = {
      {"only hotkeyUp, empty", R"({"hotkeyUp":""})",
       [](const settings& s) {
         EXPECT_EQ(s.HotkeyUp, "");
         EXPECT_EQ(s.HotkeyDown, "Ctrl+Alt+Down");
       }},
      {"key case ignored", R"({"HOTKEYUP":"Ctrl+U","NetworkHost":"10.0.0.1"})",
       [](const settings& s) {
         EXPECT_EQ(s.HotkeyUp, "Ctrl+U");
         EXPECT_EQ(s.NetworkHost, "10.0.0.1");
       }},
      {"last duplicate wins", R"({"tab":"a","Tab":"b"})", [](const settings& s) { EXPECT_EQ(s.Tab, "b"); }},
      {"wrong type discards all", R"({"hotkeyUp":"Ctrl+U","wheelStep":"7"})",
       [](const settings& s) {
         EXPECT_EQ(s.HotkeyUp, "Ctrl+Alt+Up");
         EXPECT_EQ(s.WheelStep, 5);
       }},
      {"wrong type in the map discards all", R"({"tab":"x","software":{"a":{"enabled":1}}})",
       [](const settings& s) {
         EXPECT_EQ(s.Tab, "");
         EXPECT_TRUE(s.Software.empty());
       }},
      {"malformed", R"({"hotkeyUp":"Ctrl+U",)", [](const settings& s) { EXPECT_EQ(s.HotkeyUp, "Ctrl+Alt+Up"); }},
      {"not an object", R"(["hotkeyUp"])", [](const settings& s) { EXPECT_EQ(s.HotkeyUp, "Ctrl+Alt+Up"); }},
      {"null scalar keeps its default", R"({"hotkeyUp":null,"dayStart":"06:30"})",
       [](const settings& s) {
         EXPECT_EQ(s.HotkeyUp, "Ctrl+Alt+Up");
         EXPECT_EQ(s.DayStart, "06:30");
       }},
      {"null map empties it", R"({"software":{"a":{}},"software":null})",
       [](const settings& s) { EXPECT_TRUE(s.Software.empty()); }},
      {"unknown keys ignored", R"({"theme":"dark","softwareEnabled":true,"path":"/etc"})",
       [](const settings& s) { EXPECT_FALSE(s.SoftwareEnabled); }},
      {"software values not taken over", R"({"softBrightness":40,"warmth":60})",
       [](const settings& s) {
         EXPECT_EQ(s.SoftBrightness, 100);
         EXPECT_EQ(s.Warmth, 0);
       }},
      {"map entries", R"({"software":{"b":{"brightness":70,"Enabled":true},"a":null}})",
       [](const settings& s) {
         ASSERT_EQ(s.Software.size(), 2u);
         EXPECT_EQ(s.Software.at("b").Brightness, 70);
         EXPECT_TRUE(s.Software.at("b").Enabled);
         EXPECT_EQ(s.Software.at("a").Brightness, 0);
       }},
      {"map keys exact", R"({"software":{"A":{"warmth":1},"a":{"warmth":2}}})",
       [](const settings& s) { EXPECT_EQ(s.Software.size(), 2u); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(dir + "/settings.json", c.file);
    settings s = loadSettingsFrom(dir);
    EXPECT_EQ(s.path, dir + "/settings.json");
    c.check(s);
  }
}

// Padded with spaces to `size` bytes: JSON that would decode if read whole.
TEST_F(SettingsTest, AFileOverTheCapIsRefusedAsUnreadableAndLeftAsItIs) {
  const std::string json = R"({"tab": "画面", "wheelStep": 2})";
  struct Case {
    const char* name;
    uint64_t size;
    std::string wantTab;
  };
  const Case cases[] = {
      {"at the cap", kMaxSettingsBytes, "画面"},
      {"one byte over", kMaxSettingsBytes + 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir + "/settings.json";
    Write(path, json + std::string(c.size - json.size(), ' '));
    settings s = loadSettingsFrom(dir);
    EXPECT_EQ(s.Tab, c.wantTab);
    EXPECT_EQ(s.WheelStep, c.wantTab.empty() ? kDefaultWheelStep : 2);
    EXPECT_EQ(fs::file_size(path), c.size);
    EXPECT_TRUE(Leftovers(dir).empty());
  }
}

TEST_F(SettingsTest, WheelStepRepair) {
  struct Case {
    const char* value;
    double want;
  } cases[] = {{"0", 5}, {"-3", 5}, {"30", 5}, {"25", 25}, {"0.5", 0.5}, {"25.000001", 5}, {"1e-300", 1e-300}};
  for (const auto& c : cases) {
    Write(dir + "/settings.json", std::string("{\"wheelStep\":") + c.value + "}");
    EXPECT_EQ(loadSettingsFrom(dir).WheelStep, c.want) << c.value;
  }
  settings s;
  s.WheelStep = NAN;
  s.validate();
  EXPECT_EQ(s.WheelStep, 5);
  s.WheelStep = INFINITY;
  s.validate();
  EXPECT_EQ(s.WheelStep, 5);
}

TEST_F(SettingsTest, DataDirectory) {
  std::string exe_dir = dir + "/app";
  fs::create_directories(exe_dir);
  std::string exe = exe_dir + "/vexo.exe";
  struct Case {
    const char* name;
    std::optional<std::string> env;
    bool portable;
    std::optional<std::string> config;
    std::string want;
  } cases[] = {
      {"variable wins", "  /data/here \t", true, "/cfg", "/data/here"},
      {"blank variable ignored", " \t ", false, "/cfg", "/cfg/Vexo"},
      {"portable marker", std::nullopt, true, "/cfg", exe_dir + "/data"},
      {"blank variable, portable", "   ", true, "/cfg", exe_dir + "/data"},
      {"configuration directory", std::nullopt, false, "/cfg", "/cfg/Vexo"},
      {"temporary directory last", std::nullopt, false, std::nullopt, "/tmpdir/Vexo"},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove(exe_dir + "/portable", ec);
    if (c.portable) fs::create_directory(exe_dir + "/portable");  // a directory counts too
    EXPECT_EQ(dataDirFrom({c.env, exe, c.config, "/tmpdir"}), c.want) << c.name;
  }
  EXPECT_EQ(dataDirFrom({std::nullopt, std::nullopt, std::nullopt, "/tmpdir"}), "/tmpdir/Vexo");

  setenv("VEXO_DATA_DIR", (" " + dir + "/env ").c_str(), 1);
  EXPECT_EQ(dataDir(), dir + "/env");
  EXPECT_EQ(loadSettings().path, dir + "/env/settings.json");
  unsetenv("VEXO_DATA_DIR");
}

// A directory the saving process may not write to, with an old file inside.
// Root ignores permission bits, so the save runs in a child that gives up
// root first.
TEST_F(SettingsTest, SaveIntoReadOnlyDirectoryKeepsTheOldFile) {
  settings old = loadSettingsFrom(dir);
  old.Tab = "old";
  ASSERT_TRUE(old.save().ok());
  std::string before = Read(old.path);
  ASSERT_EQ(chmod(dir.c_str(), 0555), 0);

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    settings s = old;
    s.Tab = "new";
    base::Error e = s.save();
    // Step 3 fails: the temporary file cannot be created.
    _exit(e && base::HasPrefix(e.message(), "open " + dir + "/.settings-") ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Read(old.path), before);
  EXPECT_TRUE(Leftovers(dir).empty());
}

TEST_F(SettingsTest, FailedStepsLeaveNoTemporaryFile) {
  settings s = loadSettingsFrom(dir);
  // Write fails: the file size limit stops it (the child ignores SIGXFSZ).
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    base::Error e = s.save();
    _exit(e && base::HasPrefix(e.message(), "write " + dir + "/.settings-") ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(s.path));
  EXPECT_TRUE(Leftovers(dir).empty());

  // Rename fails: a non-empty directory stands where the file should go.
  fs::create_directories(s.path + "/occupied");
  base::Error e = s.save();
  EXPECT_TRUE(base::HasPrefix(e.message(), "rename " + dir + "/.settings-")) << e.message();
  EXPECT_TRUE(Leftovers(dir).empty());

  // Mkdir fails: a file stands where the directory should go.
  Write(dir + "/file", "x");
  settings nested = loadSettingsFrom(dir + "/file/sub");
  EXPECT_TRUE(base::HasPrefix(nested.save().message(), "mkdir ")) << nested.save().message();
}

// A writer killed at any moment leaves the old or the new file, whole.
TEST_F(SettingsTest, KilledWriterLeavesAWholeFile) {
  settings a = loadSettingsFrom(dir), b = a;
  a.Tab = "A";
  b.Tab = std::string(20000, 'B');  // long enough that a write takes a while
  ASSERT_TRUE(a.save().ok());
  std::mt19937 rng(12345);
  constexpr int kKills = 100;
  int survived = 0;
  for (int i = 0; i < kKills; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int k = 0;; ++k) (void)(k % 2 ? a : b).save();
    }
    usleep(std::uniform_int_distribution<int>(0, 3000)(rng));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    auto text = base::ReadFile(a.path);
    ASSERT_TRUE(text) << text.error().message();
    settings got;
    ASSERT_TRUE(decodeSettings(*text, got).ok()) << "kill " << i;
    ASSERT_TRUE(got.Tab == a.Tab || got.Tab == b.Tab) << "kill " << i;
    ++survived;
  }
  std::printf("settings file whole after %d of %d kills\n", survived, kKills);
}

}  // namespace
}  // namespace app
