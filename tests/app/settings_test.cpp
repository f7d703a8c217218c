/*
 * Exercises how settings are loaded, repaired, encoded and saved, using real files in a temporary
 * directory. loadSettingsFrom returns a record with defaults where the file gives nothing usable,
 * along with the path and state that save needs later; the tests change that record, save it and
 * load again to see what reached the disk. Where timing or another program matters, a
 * DataFile::Steps passed to the load replaces the reading, waiting, time stamp or folder lock.
 * Failures that need fewer rights, a size limit or a kill happen in a forked child, and the parent
 * judges what is left.
 */
#include "app/store/settings.h"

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
#include "base/file_lock.h"
#include "display/gamma.h"
#include "usage/usage.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own, so file names can repeat between tests and whole
// directory listings can be compared.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/vexo-settings-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // A test may leave the directory read-only, and without its write bit an ordinary user could
    // not delete the entries in it. The error_code forms keep a failed clean-up from throwing.
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the caller's next line loads it.
  void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // A failed read becomes a marker text, so a comparison fails with something readable in its
  // message.
  std::string read(const std::string& path) { return base::readFile(path).value_or(std::string("<unreadable>")); }
  // Names starting with ".settings-" under `d`.
  std::vector<std::string> leftovers(const std::string& d) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a directory that does not exist gives an empty list instead of an
    // exception.
    for (const auto& e : fs::directory_iterator(d, ec))
      if (base::hasPrefix(e.path().filename().string(), ".settings-")) out.push_back(e.path().filename().string());
    return out;
  }

  std::string dir_;
};

// A process that ended mid-way through a replace left its temporary file:
// each data file's owner removes its own when it opens the file.
TEST_F(SettingsTest, EachDataFileRemovesTheTemporariesACrashLeftWhenItOpens) {
  struct Case {
    const char* leftover;
    std::function<void(const std::string& dir)> open;
  };
  const Case kCases[] = {
      {".settings-123", [](const std::string& dir) { loadSettingsFrom(dir); }},
      {".usage-123", [](const std::string& dir) { usage::open(dir + "/usage.json"); }},
      {".gamma-123", [](const std::string& dir) { display::gammaRecordsIn(dir + "/gamma.json"); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.leftover);
    const std::string path = dir_ + "/" + c.leftover;
    write(path, "{\"half");
    // Ageing the file by five minutes makes it look like the remains of an earlier run and not
    // like a replace still in progress.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(5));
    c.open(dir_);
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST_F(SettingsTest, DefaultsWithoutFileAndFirstSaveCreatesEverything) {
  // Neither of the two levels exists yet, so the first save has to create both.
  std::string data = dir_ + "/nested/Vexo";
  Settings s = loadSettingsFrom(data);
  EXPECT_EQ(s.path, data + "/settings.json");
  EXPECT_EQ(s.hotkeyUp, "Ctrl+Alt+Up");
  EXPECT_EQ(s.hotkeyDown, "Ctrl+Alt+Down");
  EXPECT_EQ(s.hotkeyToggle, "Ctrl+Alt+M");
  EXPECT_EQ(s.wheelStep, 5);
  EXPECT_EQ(s.dayStart, "07:00");
  EXPECT_EQ(s.nightScene, "夜间");
  EXPECT_TRUE(s.software.empty());
  EXPECT_FALSE(fs::exists(data));  // loading creates nothing

  ASSERT_TRUE(s.save().ok());
  struct stat st;
  ASSERT_EQ(stat(data.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode. What remains gives access to the owner alone,
  // for the directory here and for the file below.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(s.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(leftovers(data).empty());
}

TEST_F(SettingsTest, ExactBytes) {
  Settings s;
  s.selectedMonitor = "device:\\\\?\\DISPLAY#DEL<A>&1";
  // The keys go in out of order to show that entries are written sorted by key, which keeps the
  // bytes the same for the same settings.
  s.software["gdi:\\\\.\\DISPLAY2"] = {80, 12.5, true};
  s.software["device:b"] = {100, 0, false};
  s.hotkeyUp = "";
  s.wheelStep = 2.5;
  s.softBrightness = 40;
  // These bytes are U+2028, which is written as an escape, as are the angle brackets and ampersand
  // above, while the Chinese scene names stay plain UTF-8.
  s.tab = "line\xE2\x80\xA8sep";
  s.shortcutTarget = "pointer";
  s.brightnessOffsets["device:b"] = -12;
  s.brightnessOffsets["device:a"] = 7.5;
  // The path says where the record lives and is not a setting, so the expected text has no key for
  // it.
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
  "autoPeriod": "",
  "linkBrightness": false,
  "shortcutTarget": "pointer",
  "brightnessOffsets": {
    "device:a": 7.5,
    "device:b": -12
  },
  "trayWheel": true
})");

  // Maps with no entries are left out altogether instead of being written as {}, and no line break
  // follows the closing brace.
  Settings empty;
  auto plain = empty.encode();
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->find("software"), std::string::npos);
  EXPECT_EQ(plain->find("brightnessOffsets"), std::string::npos);
  EXPECT_EQ(plain->back(), '}');

  Settings bad;
  // JSON has no way to write NaN, so encoding fails as a whole and there is no text to save.
  bad.software["x"] = {NAN, 0, false};
  EXPECT_FALSE(bad.encode());
}

TEST_F(SettingsTest, RoundTrip) {
  // The record comes from a load even though no file exists, because that is what gives it the
  // path to save to.
  Settings s = loadSettingsFrom(dir_);
  s.selectedMonitor = "gdi:\\\\.\\DISPLAY1";
  s.software["gdi:\\\\.\\DISPLAY1"] = {55.5, 30, true};
  s.networkEnabled = true;
  s.networkHost = "192.168.1.20";
  s.hotkeyToggle = "Ctrl+Shift+V";
  s.wheelStep = 0.5;
  s.autoSwitch = true;
  s.autoPeriod = "night";
  s.linkBrightness = true;
  s.trayWheel = false;
  ASSERT_TRUE(s.save().ok());
  Settings back = loadSettingsFrom(dir_);
  EXPECT_EQ(back.selectedMonitor, s.selectedMonitor);
  ASSERT_EQ(back.software.size(), 1u);
  EXPECT_EQ(back.software.begin()->second.brightness, 55.5);
  EXPECT_TRUE(back.software.begin()->second.enabled);
  EXPECT_TRUE(back.networkEnabled);
  EXPECT_EQ(back.networkHost, "192.168.1.20");
  EXPECT_EQ(back.hotkeyToggle, "Ctrl+Shift+V");
  EXPECT_EQ(back.wheelStep, 0.5);
  EXPECT_EQ(back.autoPeriod, "night");
  EXPECT_TRUE(back.linkBrightness);
  EXPECT_FALSE(back.trayWheel);
  // Comparing the encoded texts also covers the fields that are not checked one by one above.
  EXPECT_EQ(*back.encode(), *s.encode());
}

// Files from before the tray wheel's key have it on; the key itself is read
// like every other switch, a wrongly typed one discarding the file.
TEST_F(SettingsTest, TheTrayWheelIsOnUnlessTheFileTurnsItOff) {
  struct Case {
    const char* file;
    bool trayWheel;
    bool linkBrightness;
  };
  // In the last case the file turns linkBrightness on, yet false is expected: the string "off" is
  // no boolean, and the whole file goes, not just that key.
  const Case cases[] = {
      {R"({"linkBrightness": true})", true, true},
      {R"({"linkBrightness": true, "trayWheel": false})", false, true},
      {R"({"trayWheel": true})", true, false},
      {R"({"linkBrightness": true, "trayWheel": "off"})", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    write(dir_ + "/settings.json", c.file);
    Settings s = loadSettingsFrom(dir_);
    EXPECT_EQ(s.trayWheel, c.trayWheel);
    EXPECT_EQ(s.linkBrightness, c.linkBrightness);
  }
}

TEST_F(SettingsTest, LenientDecoding) {
  struct Case {
    const char* name;
    std::string file;
    // What to check on the loaded record; the default record is the
    // expectation for everything not named here.
    void (*check)(const Settings&);
  } cases[] = {
      {"only hotkeyUp, empty", R"({"hotkeyUp":""})",
       [](const Settings& s) {
         // An empty shortcut is a value in its own right and is kept; only a missing key brings
         // the default.
         EXPECT_EQ(s.hotkeyUp, "");
         EXPECT_EQ(s.hotkeyDown, "Ctrl+Alt+Down");
       }},
      {"key case ignored", R"({"HOTKEYUP":"Ctrl+U","NetworkHost":"10.0.0.1"})",
       [](const Settings& s) {
         EXPECT_EQ(s.hotkeyUp, "Ctrl+U");
         EXPECT_EQ(s.networkHost, "10.0.0.1");
       }},
      {"last duplicate wins", R"({"tab":"a","Tab":"b"})", [](const Settings& s) { EXPECT_EQ(s.tab, "b"); }},
      {"wrong type discards all", R"({"hotkeyUp":"Ctrl+U","wheelStep":"7"})",
       [](const Settings& s) {
         // hotkeyUp was valid and came before the bad value, but it returns to its default too, so
         // a half-decoded record is never handed out.
         EXPECT_EQ(s.hotkeyUp, "Ctrl+Alt+Up");
         EXPECT_EQ(s.wheelStep, 5);
       }},
      {"wrong type in the map discards all", R"({"tab":"x","software":{"a":{"enabled":1}}})",
       [](const Settings& s) {
         EXPECT_EQ(s.tab, "");
         EXPECT_TRUE(s.software.empty());
       }},
      {"malformed", R"({"hotkeyUp":"Ctrl+U",)", [](const Settings& s) { EXPECT_EQ(s.hotkeyUp, "Ctrl+Alt+Up"); }},
      {"not an object", R"(["hotkeyUp"])", [](const Settings& s) { EXPECT_EQ(s.hotkeyUp, "Ctrl+Alt+Up"); }},
      {"null scalar keeps its default", R"({"hotkeyUp":null,"dayStart":"06:30"})",
       [](const Settings& s) {
         // A null scalar counts as if the key were missing, while the case below shows that a null
         // map clears the entries read before it.
         EXPECT_EQ(s.hotkeyUp, "Ctrl+Alt+Up");
         EXPECT_EQ(s.dayStart, "06:30");
       }},
      {"null map empties it", R"({"software":{"a":{}},"software":null})",
       [](const Settings& s) { EXPECT_TRUE(s.software.empty()); }},
      {"unknown keys ignored", R"({"theme":"dark","softwareEnabled":true,"path":"/etc"})",
       [](const Settings& s) { EXPECT_TRUE(s.software.empty()); }},
      {"software values not taken over", R"({"softBrightness":40,"warmth":60})",
       [](const Settings& s) {
         // Both keys are written by encode but ignored when loading, so 40 and 60 in the file
         // still give 100 and 0.
         EXPECT_EQ(s.softBrightness, 100);
         EXPECT_EQ(s.warmth, 0);
       }},
      {"map entries", R"({"software":{"b":{"brightness":70,"Enabled":true},"a":null}})",
       [](const Settings& s) {
         ASSERT_EQ(s.software.size(), 2u);
         EXPECT_EQ(s.software.at("b").brightness, 70);
         EXPECT_TRUE(s.software.at("b").enabled);
         // A null entry still creates its key, with zero brightness and not the full brightness
         // one might expect of an untouched monitor.
         EXPECT_EQ(s.software.at("a").brightness, 0);
       }},
      {"map keys exact", R"({"software":{"A":{"warmth":1},"a":{"warmth":2}}})",
       [](const Settings& s) { EXPECT_EQ(s.software.size(), 2u); }},
      {"an older file: the shortcut target and the offsets their defaults", R"({"linkBrightness":true})",
       [](const Settings& s) {
         EXPECT_EQ(s.shortcutTarget, "selected");
         EXPECT_TRUE(s.brightnessOffsets.empty());
       }},
      {"shortcut target and offsets", R"({"shortcutTarget":"all","brightnessOffsets":{"a":-15,"b":80,"c":-51}})",
       [](const Settings& s) {
         EXPECT_EQ(s.shortcutTarget, "all");
         // Offsets are clamped to -50..50 and not reset: 80 becomes 50, -51 becomes -50, and -15
         // stays.
         EXPECT_EQ(s.brightnessOffsets, (std::map<std::string, double>{{"a", -15}, {"b", 50}, {"c", -50}}));
       }},
      {"a shortcut target naming none is the selected", R"({"shortcutTarget":"mouse"})",
       [](const Settings& s) { EXPECT_EQ(s.shortcutTarget, "selected"); }},
      {"a wrongly typed offset discards all", R"({"tab":"x","brightnessOffsets":{"a":"10"}})",
       [](const Settings& s) {
         EXPECT_EQ(s.tab, "");
         EXPECT_TRUE(s.brightnessOffsets.empty());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(dir_ + "/settings.json", c.file);
    Settings s = loadSettingsFrom(dir_);
    // The path is set even when the content was thrown away, so a later save still knows where to
    // write.
    EXPECT_EQ(s.path, dir_ + "/settings.json");
    c.check(s);
  }
}

// Texts the user types have a limit where they are loaded too: a longer one
// gets its field's default, and the rest of the file is taken as it is.
TEST_F(SettingsTest, ATypedTextOverItsLimitGetsItsDefaultAndTheRestLoads) {
  struct Case {
    const char* name;
    std::string key, value;
    std::function<std::string(const Settings&)> field;
    std::string want;
  };
  // The limit counts characters. At the limit this text takes three times kMaxShortcutChars in
  // bytes, so a check on bytes would wrongly refuse it.
  const std::string wide = "显";  // one character, three bytes
  std::string atLimit;
  for (size_t i = 0; i < kMaxShortcutChars; ++i) atLimit += wide;
  const Case kCases[] = {
      {"a shortcut at the limit", "hotkeyUp", atLimit, [](const Settings& s) { return s.hotkeyUp; }, atLimit},
      {"a shortcut one over", "hotkeyUp", atLimit + "x", [](const Settings& s) { return s.hotkeyUp; }, "Ctrl+Alt+Up"},
      {"the toggle shortcut one over", "hotkeyToggle", std::string(kMaxShortcutChars + 1, 'x'),
       [](const Settings& s) { return s.hotkeyToggle; }, "Ctrl+Alt+M"},
      {"an address at the limit", "networkHost", std::string(kMaxAddressChars, '1'),
       [](const Settings& s) { return s.networkHost; }, std::string(kMaxAddressChars, '1')},
      {"an address one over", "networkHost", std::string(kMaxAddressChars + 1, '1'),
       [](const Settings& s) { return s.networkHost; }, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The wheel step is there to show that only the overlong field falls back; a discarded file
    // would give 5 and not 9.
    write(dir_ + "/settings.json", R"({"wheelStep": 9, ")" + c.key + R"(": ")" + c.value + R"("})");
    Settings s = loadSettingsFrom(dir_);
    EXPECT_EQ(c.field(s), c.want);
    EXPECT_EQ(s.wheelStep, 9);
  }
}

TEST_F(SettingsTest, NothingIsSavedLargerThanLoadingAccepts) {
  const std::string path = dir_ + "/settings.json";
  write(path, R"({"tab": "画面"})");
  Settings s = loadSettingsFrom(dir_);
  // A few thousand monitors' remembered dimming, each entry over 200 bytes.
  for (int i = 0; i < 5000; ++i) s.software["device:" + std::string(200, 'm') + std::to_string(i)] = SoftwareSettings{};
  // Makes sure that the record really is over the cap, since otherwise the refusal below would
  // prove nothing.
  ASSERT_GT(s.encode()->size(), kMaxSettingsBytes);
  base::Error err = s.save();
  // The size is checked before the file is replaced. A larger file would be refused by the next
  // load and every setting in it lost.
  EXPECT_EQ(err.message(), "settings: not saved: the settings would take more than 1 MiB");
  EXPECT_EQ(read(path), R"({"tab": "画面"})") << "the file on disk stays";
  EXPECT_EQ(loadSettingsFrom(dir_).tab, "画面");
}

// Padded with spaces to `size` bytes: JSON that would decode if read whole.
TEST_F(SettingsTest, AFileOverTheCapIsRefusedAsUnreadableAndLeftAsItIs) {
  // Spaces after the closing brace are valid JSON, so the two cases differ only in size and not in
  // whether they parse.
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
    std::string path = dir_ + "/settings.json";
    write(path, json + std::string(c.size - json.size(), ' '));
    Settings s = loadSettingsFrom(dir_);
    EXPECT_EQ(s.tab, c.wantTab);
    // Both values must fall back together, which shows that no leading part of the oversized file
    // was decoded.
    EXPECT_EQ(s.wheelStep, c.wantTab.empty() ? kDefaultWheelStep : 2);
    EXPECT_EQ(fs::file_size(path), c.size);
    EXPECT_TRUE(leftovers(dir_).empty());
  }
}

// A file that is there but does not load is kept: loading leaves it as it
// is, and the first save moves it aside whole before writing the record.
TEST_F(SettingsTest, AFileThatDoesNotLoadIsSetAsideByTheFirstSave) {
  // This text is valid by itself; with the padding added below it is over the cap, so that case
  // fails on size alone.
  const std::string good = R"({"tab": "画面", "hotkeyUp": "Ctrl+U"})";
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"wrong type", R"({"tab": "画面", "wheelStep": "7"})"},
      {"wrong top-level type", R"(["tab"])"},
      {"null", "null"},
      {"syntax error", R"({"tab": "画面",)"},
      {"over the size cap", good + std::string(kMaxSettingsBytes, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from an empty directory keeps the file set aside by one case from mixing with the
    // next.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string path = dir_ + "/settings.json";
    write(path, c.bytes);
    // The replaced wait avoids real pauses, and the fixed stamp makes the name of the set-aside
    // file predictable.
    base::DataFile::Steps steps;
    steps.wait = [](std::chrono::milliseconds) {};
    steps.stamp = [] { return std::string("20261226-101500"); };
    Settings s = loadSettingsFrom(dir_, steps);
    EXPECT_EQ(s.tab, "");
    EXPECT_EQ(s.hotkeyUp, "Ctrl+Alt+Up");
    EXPECT_EQ(read(path), c.bytes) << "loading wrote to it";

    s.tab = "设置";
    ASSERT_TRUE(s.save().ok());
    // The old content has to survive byte for byte, so that a user can still recover settings from
    // it.
    EXPECT_EQ(read(path + ".unreadable-20261226-101500"), c.bytes);
    EXPECT_EQ(loadSettingsFrom(dir_).tab, "设置");
    // The record's file reports where the old content went; this is asked of s, the record that
    // did the save, not of a fresh load.
    EXPECT_EQ(s.file.takeMovedTo(), path + ".unreadable-20261226-101500");
    EXPECT_TRUE(leftovers(dir_).empty());
  }
}

// Held by another program at start: the defaults until it reads, nothing
// written over it meanwhile, then every setting of the file with each one
// the user changed since kept on top.
TEST_F(SettingsTest, AFileHeldAtLoadIsTakenOnceItReadsWithTheChangesSinceOnTop) {
  const std::string path = dir_ + "/settings.json";
  Settings every;  // each field the file holds away from its default
  every.selectedMonitor = "device:A";
  every.software["device:A"] = SoftwareSettings{.brightness = 40, .warmth = 30, .enabled = true};
  every.networkEnabled = true;
  every.networkMonitor = "device:B";
  every.hotkeyUp = "Ctrl+U";
  every.hotkeyDown = "Ctrl+D";
  every.hotkeyToggle = "Ctrl+T";
  every.wheelStep = 3;
  every.pinContrast = true;
  every.autoMonitor = "device:C";
  every.tab = "画面";
  every.networkHost = "10.0.0.2";
  every.launchedBefore = true;
  every.autoSwitch = true;
  every.dayStart = "06:00";
  every.nightStart = "20:00";
  every.dayScene = "阅读";
  every.nightScene = "观影";
  every.autoPeriod = "night";
  every.linkBrightness = true;
  every.trayWheel = false;
  const std::string bytes = every.encode().value();
  write(path, bytes);
  bool held = true;
  base::DataFile::Steps steps;
  // The flag is captured by reference, so changing it later frees the file for the record already
  // loaded. While it is set, the error carries kErrHeld, which is what tells a busy file from an
  // unreadable one.
  steps.read = [&](const std::string& p, uint64_t max) -> base::Result<std::string> {
    if (held) return base::Error::wrap(base::kErrHeld, "open " + p + ": sharing violation");
    return base::readFile(p, max);
  };
  steps.wait = [](std::chrono::milliseconds) {};
  Settings s = loadSettingsFrom(dir_, steps);
  EXPECT_EQ(s.hotkeyUp, "Ctrl+Alt+Up");
  EXPECT_FALSE(s.readAgain()) << "still held";
  // Only these two fields are changed while the file is held, and only they may override it later.
  // The other defaults in s are placeholders, not choices of the user.
  s.wheelStep = 9;
  s.nightScene = "日间";
  // Writing now would replace the user's real settings with defaults, so the save is put off and
  // the changes stay in memory.
  EXPECT_TRUE(s.save().is(base::kErrHeld));
  EXPECT_EQ(read(path), bytes);

  held = false;
  // No readAgain comes between: the save itself reads the freed file, lays the two changes over it
  // and writes the result.
  ASSERT_TRUE(s.save().ok());
  Settings want = every;
  want.wheelStep = 9;
  want.nightScene = "日间";
  EXPECT_EQ(read(path), want.encode().value());
  EXPECT_TRUE(leftovers(dir_).empty());
  // A file that was merely busy is still good, so it must not be treated like one that fails to
  // decode.
  EXPECT_EQ(s.file.takeMovedTo(), "") << "nothing set aside";
}

TEST_F(SettingsTest, NoFileOrAGoodOneIsReplacedWithNothingSetAside) {
  for (bool present : {false, true}) {
    SCOPED_TRACE(present ? "a good file" : "no file");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (present) write(dir_ + "/settings.json", R"({"tab": "画面"})");
    Settings s = loadSettingsFrom(dir_);
    s.hotkeyUp = "Ctrl+U";
    ASSERT_TRUE(s.save().ok());
    EXPECT_EQ(s.file.takeMovedTo(), "");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Comparing the whole listing rules out a set-aside copy and a forgotten temporary file at
    // once.
    EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
    EXPECT_EQ(loadSettingsFrom(dir_).tab, present ? "画面" : "");
  }
}

TEST_F(SettingsTest, WheelStepRepair) {
  // The accepted range is above 0 and up to 25. A value outside it gets the default and is not
  // clamped: 30 gives 5, not 25. There is no smallest step, so even 1e-300 is kept.
  struct Case {
    const char* value;
    double want;
  } cases[] = {{"0", 5}, {"-3", 5}, {"30", 5}, {"25", 25}, {"0.5", 0.5}, {"25.000001", 5}, {"1e-300", 1e-300}};
  for (const auto& c : cases) {
    write(dir_ + "/settings.json", std::string("{\"wheelStep\":") + c.value + "}");
    EXPECT_EQ(loadSettingsFrom(dir_).wheelStep, c.want) << c.value;
  }
  // NaN and infinity cannot be written in JSON, so they are given to validate directly.
  Settings s;
  s.wheelStep = NAN;
  s.validate();
  EXPECT_EQ(s.wheelStep, 5);
  s.wheelStep = INFINITY;
  s.validate();
  EXPECT_EQ(s.wheelStep, 5);
}

TEST_F(SettingsTest, DataDirectory) {
  std::string exeDir = dir_ + "/app";
  fs::create_directories(exeDir);
  std::string exe = exeDir + "/vexo.exe";
  // The order of preference is the variable, the folder beside a portable marker, the
  // configuration directory, then the temporary directory. The variable is trimmed first, and one
  // with only blanks counts as not set.
  struct Case {
    const char* name;
    std::optional<std::string> env;
    bool portable;
    std::optional<std::string> config;
    std::string want;
  } cases[] = {
      {"variable wins", "  /data/here \t", true, "/cfg", "/data/here"},
      {"blank variable ignored", " \t ", false, "/cfg", "/cfg/Vexo"},
      {"portable marker", std::nullopt, true, "/cfg", exeDir + "/data"},
      {"blank variable, portable", "   ", true, "/cfg", exeDir + "/data"},
      {"configuration directory", std::nullopt, false, "/cfg", "/cfg/Vexo"},
      {"temporary directory last", std::nullopt, false, std::nullopt, "/tmpdir/Vexo"},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove(exeDir + "/portable", ec);
    if (c.portable) fs::create_directory(exeDir + "/portable");  // a directory counts too
    // Starting at true shows that the function also writes false, and does not only set the flag
    // when it finds the marker.
    bool portable = true;
    EXPECT_EQ(dataDirFrom({c.env, exe, c.config, "/tmpdir"}, &portable), c.want) << c.name;
    // Only the folder beside the executable is shared by whoever runs it.
    EXPECT_EQ(portable, c.want == exeDir + "/data") << c.name;
  }
  // Without an executable path there is nowhere to look for the marker, and the flag pointer may
  // be left out.
  EXPECT_EQ(dataDirFrom({std::nullopt, std::nullopt, std::nullopt, "/tmpdir"}), "/tmpdir/Vexo");

  setenv("VEXO_DATA_DIR", (" " + dir_ + "/env ").c_str(), 1);
  EXPECT_EQ(dataDir(), dir_ + "/env");
  EXPECT_EQ(loadSettings().path, dir_ + "/env/settings.json");
  // The environment belongs to the whole test process, so the variable must not stay behind for
  // later tests. The checks above do not return on failure, so this line is still reached.
  unsetenv("VEXO_DATA_DIR");
}

// Two processes on one data folder (two users or logon sessions sharing a
// portable one), each with its own lock object on the folder's lock file as
// another process has: each save takes what the other saved since for every
// setting it did not change itself, so neither loses the other's change.
TEST_F(SettingsTest, TwoProcessesSavingOneFolderKeepEachOthersChanges) {
  // Every call makes a new lock object. If both records shared one, they would act as a single
  // holder and not as two processes.
  auto steps = [this] {
    base::DataFile::Steps st;
    st.folderLock = std::make_shared<base::FileLock>(dir_ + "/data.lock");
    return st;
  };
  // Both load before either saves, so each one's copy is out of date once the other has written.
  Settings a = loadSettingsFrom(dir_, steps()), b = loadSettingsFrom(dir_, steps());
  a.hotkeyUp = "Ctrl+F1";
  ASSERT_TRUE(a.save().ok());
  b.wheelStep = 10;
  // Since its load b has changed only wheelStep, so hotkeyUp is taken from the file and not
  // written back as the old default.
  ASSERT_TRUE(b.save().ok());
  EXPECT_EQ(b.hotkeyUp, "Ctrl+F1") << "b took a's change";
  a.tab = "画面";
  ASSERT_TRUE(a.save().ok());
  EXPECT_EQ(a.wheelStep, 10) << "a took b's change";
  // A setting both changed: the later save's value.
  a.dayStart = "06:00";
  // The first save puts 06:00 in the file. b has changed the same field itself, so its 08:00 is
  // not replaced by what it reads and wins by being later.
  b.dayStart = "08:00";
  ASSERT_TRUE(a.save().ok());
  ASSERT_TRUE(b.save().ok());
  Settings now = loadSettingsFrom(dir_);
  EXPECT_EQ(now.hotkeyUp, "Ctrl+F1");
  EXPECT_EQ(now.wheelStep, 10);
  EXPECT_EQ(now.tab, "画面");
  EXPECT_EQ(now.dayStart, "08:00");
}

// The save reads the file and replaces it holding the folder's lock; while
// another process keeps the lock past the wait the save is put off
// (kErrHeld, the file as it was) and the next one, once it is free, writes.
TEST_F(SettingsTest, ASaveHoldsTheFolderLockAndIsPutOffWhileAnotherKeepsIt) {
  const std::string lockPath = dir_ + "/data.lock";
  base::DataFile::Steps steps;
  steps.folderLock = std::make_shared<base::FileLock>(lockPath);
  int readsUnderLock = 0;
  steps.read = [&](const std::string& p, uint64_t max) -> base::Result<std::string> {
    // A second lock object on the same path, tried with no wait, can tell whether the lock is
    // taken at the moment of the read.
    base::FileLock probe(lockPath);  // as another process would try it
    base::Error err = probe.lock(std::chrono::milliseconds(0));
    if (err.is(base::FileLock::kErrHeld)) ++readsUnderLock;
    // A lock taken here must be given back, or the probe itself would stand in the way of the
    // save.
    if (err.ok()) probe.unlock();
    return base::readFile(p, max);
  };
  Settings s = loadSettingsFrom(dir_, steps);
  s.tab = "first";
  ASSERT_TRUE(s.save().ok());
  const int loadReads = 0;
  EXPECT_GT(readsUnderLock, loadReads) << "the save's read came before it held the lock";
  const std::string before = read(s.path);

  base::FileLock other(lockPath);
  ASSERT_TRUE(other.lock(std::chrono::milliseconds(0)).ok());
  s.tab = "second";
  // The lock stays taken for the whole call, so the save has to give up by itself instead of
  // waiting for ever.
  base::Error err = s.save();
  EXPECT_TRUE(err.is(base::kErrHeld)) << err.message();
  EXPECT_EQ(read(s.path), before) << "written while another held the lock";
  other.unlock();
  // The put-off change is still in the record, so saving again is enough and "second" need not be
  // set anew.
  ASSERT_TRUE(s.save().ok());
  EXPECT_EQ(loadSettingsFrom(dir_).tab, "second");
}

// A directory the saving process may not write to, with an old file inside.
// Root ignores permission bits, so the save runs in a child that gives up
// root first.
TEST_F(SettingsTest, SaveIntoReadOnlyDirectoryKeepsTheOldFile) {
  Settings old = loadSettingsFrom(dir_);
  old.tab = "old";
  ASSERT_TRUE(old.save().ok());
  std::string before = read(old.path);
  // Mode 0555 still lets a process enter and list the directory but not create files in it, which
  // is what a replace through a temporary file needs.
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group goes first, because once the user is no longer root the process may not change its
    // group. Exit code 3 keeps a failed set-up apart from a failed check, which gives 1.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    // The child must leave through _exit. Returning would carry on the test run in a second
    // process, whose TearDown would delete the directory under the parent.
    Settings s = old;
    s.tab = "new";
    base::Error e = s.save();
    // Step 3 fails: the temporary file cannot be created.
    _exit(e.failed() && base::hasPrefix(e.message(), "open " + dir_ + "/.settings-") ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The exit code has a meaning only if the child ended by itself and was not killed by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read(old.path), before);
  EXPECT_TRUE(leftovers(dir_).empty());
}

TEST_F(SettingsTest, FailedStepsLeaveNoTemporaryFile) {
  Settings s = loadSettingsFrom(dir_);
  // Write fails: the file size limit stops it (the child ignores SIGXFSZ).
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default this signal would end the child. Ignored, it lets the write return an error that
    // save can report.
    signal(SIGXFSZ, SIG_IGN);
    // Sixteen bytes are far less than the default record takes, so the write stops part-way. The
    // limit is set in the child because an ordinary process cannot raise its hard limit again.
    rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    base::Error e = s.save();
    _exit(e.failed() && base::hasPrefix(e.message(), "write " + dir_ + "/.settings-") ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(s.path));
  EXPECT_TRUE(leftovers(dir_).empty());

  // Rename fails: a non-empty directory stands where the file should go.
  fs::create_directories(s.path + "/occupied");
  // By now the temporary file is complete and only the last step fails, so save has to remove it
  // on this path as well.
  base::Error e = s.save();
  EXPECT_TRUE(base::hasPrefix(e.message(), "rename " + dir_ + "/.settings-")) << e.message();
  EXPECT_TRUE(leftovers(dir_).empty());

  // Mkdir fails: a file stands where the directory should go.
  write(dir_ + "/file", "x");
  // The load gives no error for a path that cannot exist; the problem shows only when save tries
  // to make the directory.
  Settings nested = loadSettingsFrom(dir_ + "/file/sub");
  EXPECT_TRUE(base::hasPrefix(nested.save().message(), "mkdir ")) << nested.save().message();
}

// A writer killed at any moment leaves the old or the new file, whole.
TEST_F(SettingsTest, KilledWriterLeavesAWholeFile) {
  // Copying the loaded record gives both the same path, so the two compete for one file.
  Settings a = loadSettingsFrom(dir_), b = a;
  a.tab = "A";
  b.tab = std::string(20000, 'B');  // long enough that a write takes a while
  // A good file is in place before the first kill, so finding none afterwards would be a failure
  // too.
  ASSERT_TRUE(a.save().ok());
  // The fixed seed repeats the same delays in each run, though where a kill lands still depends on
  // scheduling.
  std::mt19937 rng(12345);
  constexpr int kKills = 100;
  int survived = 0;
  for (int i = 0; i < kKills; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child switches between the short and the long record and has no way out of the loop,
      // so only the kill ends it.
      for (int k = 0;; ++k) (void)(k % 2 ? a : b).save();
    }
    // Up to three milliseconds, so that kills are spread over different moments of the child's
    // saves.
    usleep(std::uniform_int_distribution<int>(0, 3000)(rng));
    kill(pid, SIGKILL);
    // Waiting for the child's end makes sure that nothing is still writing when the file is read.
    waitpid(pid, nullptr, 0);
    auto text = base::readFile(a.path);
    ASSERT_TRUE(text) << text.error().message();
    Settings got;
    ASSERT_TRUE(decodeSettings(*text, got).ok()) << "kill " << i;
    // Decoding alone is not enough: the tab must equal one of the two texts in full. Temporary
    // files are not checked, as SIGKILL leaves the child no chance to remove one.
    ASSERT_TRUE(got.tab == a.tab || got.tab == b.tab) << "kill " << i;
    ++survived;
  }
  std::printf("settings file whole after %d of %d kills\n", survived, kKills);
}

}  // namespace
}  // namespace app
