/*
 * Turns the settings into JSON text and back, finds the folder they live in, and merges them with
 * what another process wrote to the same file. Loading decodes the text into a copy, repairs it
 * with `validate`, and keeps a record of what the file held: `synced` once the file was read or
 * found missing, `unreadBase` while it is held. Saving runs under the file's lock in a fixed
 * order: retry a held file, merge the file as it is now, encode, replace, then renew `synced`.
 * Both merges compare field by field against those records, so they must be taken at exactly these
 * points.
 */
#include "app/store/settings.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/files.h"
#include "base/json.h"
#include "base/strings.h"
#include "base/system.h"
#include "base/text.h"

namespace app {

namespace json = base::json;

namespace {

constexpr const char* kFileName = "settings.json";
// `save` names its temporary files with this prefix and `loadSettingsFrom` clears leftovers by it,
// so both have to use the same one.
constexpr const char* kTempPrefix = ".settings-";

// Entries are added to `out` as they are read, so an error midway leaves the earlier ones in it;
// the callers of `decodeSettings` drop the whole record then.
base::Error decodeSoftware(const json::Value& v, std::map<std::string, SoftwareSettings>& out) {
  if (v.kind == json::Kind::kNull) {
    out.clear();
    return {};
  }
  if (v.kind != json::Kind::kObject)
    return base::errorf("json: cannot unmarshal %s into software of type map", json::kindName(v.kind));
  for (const json::Member& entry : v.members) {
    TRY_ERR(json::expectObject(entry.value, "software entry"));
    SoftwareSettings s;  // each entry starts from zero, not from an earlier one
    for (const json::Member& m : entry.value.members) {
      if (json::nameMatches(m.key, "brightness")) {
        TRY_ERR(json::readDouble(m.value, "brightness", s.brightness));
      } else if (json::nameMatches(m.key, "warmth")) {
        TRY_ERR(json::readDouble(m.value, "warmth", s.warmth));
      } else if (json::nameMatches(m.key, "enabled")) {
        TRY_ERR(json::readBool(m.value, "enabled", s.enabled));
      }
    }
    // A repeated identity replaces the earlier entry whole: after one with only brightness 50 and
    // one with only warmth 20, the warmth is 20 and the brightness is the struct's default.
    out[entry.key] = s;
  }
  return {};
}

// Offsets are taken as they stand; `validate` brings them into range afterwards.
base::Error decodeOffsets(const json::Value& v, std::map<std::string, double>& out) {
  if (v.kind == json::Kind::kNull) {
    out.clear();
    return {};
  }
  if (v.kind != json::Kind::kObject)
    return base::errorf("json: cannot unmarshal %s into brightnessOffsets of type map", json::kindName(v.kind));
  for (const json::Member& entry : v.members) {
    double offset = 0;
    TRY_ERR(json::readDouble(entry.value, "brightnessOffsets entry", offset));
    out[entry.key] = offset;
  }
  return {};
}

// Builds indented JSON, two spaces a level. The comma goes before a key rather than after a value,
// so no caller has to know which member is last. Each `open` or `openValue` needs its `close`. For
// example `open`, `writeBool("a", true)`, `close` gives a brace, a line with two spaces and "a":
// true, and a closing brace on its own line.
class Encoder {
 public:
  void open() {
    out_ += '{';
    ++depth_;
    first_ = true;
  }
  void close() {
    --depth_;
    // With no member written, `first_` is still true and the object closes on the same line, as
    // {}.
    if (!first_) newline();
    out_ += '}';
    // One flag serves all levels: the object just closed was itself a member of the one around it,
    // so the next key there needs a comma.
    first_ = false;
  }
  void writeKey(std::string_view key) {
    if (!first_) out_ += ',';
    first_ = false;
    newline();
    json::appendString(out_, key);
    out_ += ": ";
  }
  void writeString(std::string_view key, std::string_view v) {
    writeKey(key);
    json::appendString(out_, v);
  }
  void writeBool(std::string_view key, bool v) {
    writeKey(key);
    out_ += v ? "true" : "false";
  }
  // On failure the key is already in the text without a value, so the text must be given up, as
  // `encode` does by returning the error.
  base::Error writeNumber(std::string_view key, double v) {
    writeKey(key);
    return json::appendNumber(out_, v);
  }
  // After Key: the object's members follow.
  void openValue() { open(); }
  std::string& text() { return out_; }

 private:
  void newline() {
    out_ += '\n';
    out_.append(2 * static_cast<size_t>(depth_), ' ');
  }
  std::string out_;
  int depth_ = 0;
  bool first_ = true;
};

}  // namespace

// A word that matches no entry gives the first entry's target, so an unknown setting still leads
// somewhere.
ShortcutTarget shortcutTargetNamed(std::string_view word) {
  for (const ShortcutTargetName& name : kShortcutTargets)
    if (name.word == word) return name.target;
  return kShortcutTargets[0].target;
}

// Repairs values instead of refusing them. It runs on the loaded record and on every later reading
// of the file, so that merges compare repaired values with repaired values.
void Settings::validate() {
  // The finiteness test is needed because NaN fails both comparisons and would pass as valid.
  // `kWheelStepMax` itself is allowed.
  if (!std::isfinite(wheelStep) || wheelStep <= 0 || wheelStep > kWheelStepMax) wheelStep = kDefaultWheelStep;
  // Word to target and back to word: a known word stays, an unknown one becomes the first entry's.
  // Indexing by target holds only while `kShortcutTargets` is in the order of the enum's values.
  shortcutTarget = std::string(kShortcutTargets[static_cast<size_t>(shortcutTargetNamed(shortcutTarget))].word);
  for (auto& [id, offset] : brightnessOffsets)
    offset = std::isfinite(offset) ? std::clamp(offset, -kMaxBrightnessOffset, kMaxBrightnessOffset) : 0;
  // A text over its limit is replaced whole by the default, not cut short, since part of a
  // shortcut or an address would mean something else.
  const Settings defaults;
  for (auto [text, fallback] : {std::pair{&hotkeyUp, &defaults.hotkeyUp}, std::pair{&hotkeyDown, &defaults.hotkeyDown},
                                std::pair{&hotkeyToggle, &defaults.hotkeyToggle}})
    if (base::utf8Length(*text) > kMaxShortcutChars) *text = *fallback;
  if (base::utf8Length(networkHost) > kMaxAddressChars) networkHost = defaults.networkHost;
  // Whatever the file held for these two is dropped here, and `forEachField` does not carry them
  // either.
  softBrightness = 100;
  warmth = 0;
}

// Sets only the fields the text names; the rest keep what `s` had. An error leaves `s` partly
// filled, so callers pass a record they can throw away.
base::Error decodeSettings(std::string_view text, Settings& s) {
  json::Value root = TRY(json::parse(text));
  // A null member stands for an absent one, but a null document is no
  // record at all: set aside like any other top-level type, as usage.json is.
  if (root.kind == json::Kind::kNull) return base::Error::make("settings: the file holds null, not an object");
  TRY_ERR(json::expectObject(root, "settings"));
  // Keys that match nothing are passed over. For a repeated key the later value wins, but a
  // repeated map adds its entries to those already read.
  for (const json::Member& m : root.members) {
    const std::string& k = m.key;
    const json::Value& v = m.value;
    auto is = [&](const char* name) { return json::nameMatches(k, name); };
    if (is("selectedMonitor"))
      TRY_ERR(json::readString(v, "selectedMonitor", s.selectedMonitor));
    else if (is("software"))
      TRY_ERR(decodeSoftware(v, s.software));
    else if (is("networkEnabled"))
      TRY_ERR(json::readBool(v, "networkEnabled", s.networkEnabled));
    else if (is("networkMonitor"))
      TRY_ERR(json::readString(v, "networkMonitor", s.networkMonitor));
    else if (is("hotkeyUp"))
      TRY_ERR(json::readString(v, "hotkeyUp", s.hotkeyUp));
    else if (is("hotkeyDown"))
      TRY_ERR(json::readString(v, "hotkeyDown", s.hotkeyDown));
    else if (is("hotkeyToggle"))
      TRY_ERR(json::readString(v, "hotkeyToggle", s.hotkeyToggle));
    else if (is("wheelStep"))
      TRY_ERR(json::readDouble(v, "wheelStep", s.wheelStep));
    else if (is("pinContrast"))
      TRY_ERR(json::readBool(v, "pinContrast", s.pinContrast));
    else if (is("autoMonitor"))
      TRY_ERR(json::readString(v, "autoMonitor", s.autoMonitor));
    else if (is("softBrightness"))
      TRY_ERR(json::readDouble(v, "softBrightness", s.softBrightness));
    else if (is("warmth"))
      TRY_ERR(json::readDouble(v, "warmth", s.warmth));
    else if (is("tab"))
      TRY_ERR(json::readString(v, "tab", s.tab));
    else if (is("networkHost"))
      TRY_ERR(json::readString(v, "networkHost", s.networkHost));
    else if (is("launchedBefore"))
      TRY_ERR(json::readBool(v, "launchedBefore", s.launchedBefore));
    else if (is("autoSwitch"))
      TRY_ERR(json::readBool(v, "autoSwitch", s.autoSwitch));
    else if (is("dayStart"))
      TRY_ERR(json::readString(v, "dayStart", s.dayStart));
    else if (is("nightStart"))
      TRY_ERR(json::readString(v, "nightStart", s.nightStart));
    else if (is("dayScene"))
      TRY_ERR(json::readString(v, "dayScene", s.dayScene));
    else if (is("nightScene"))
      TRY_ERR(json::readString(v, "nightScene", s.nightScene));
    else if (is("autoPeriod"))
      TRY_ERR(json::readString(v, "autoPeriod", s.autoPeriod));
    else if (is("linkBrightness"))
      TRY_ERR(json::readBool(v, "linkBrightness", s.linkBrightness));
    else if (is("shortcutTarget"))
      TRY_ERR(json::readString(v, "shortcutTarget", s.shortcutTarget));
    else if (is("brightnessOffsets"))
      TRY_ERR(decodeOffsets(v, s.brightnessOffsets));
    else if (is("trayWheel"))
      TRY_ERR(json::readBool(v, "trayWheel", s.trayWheel));
  }
  return {};
}

// The keys must match the names `decodeSettings` looks for. Empty maps are left out, and a number
// that cannot be written fails the whole encoding.
base::Result<std::string> Settings::encode() const {
  Encoder e;
  e.open();
  e.writeString("selectedMonitor", selectedMonitor);
  if (!software.empty()) {
    e.writeKey("software");
    e.openValue();
    for (const auto& [id, s] : software) {  // std::map: sorted by bytes
      e.writeKey(id);
      e.openValue();
      TRY_ERR(e.writeNumber("brightness", s.brightness));
      TRY_ERR(e.writeNumber("warmth", s.warmth));
      e.writeBool("enabled", s.enabled);
      e.close();
    }
    e.close();
  }
  e.writeBool("networkEnabled", networkEnabled);
  e.writeString("networkMonitor", networkMonitor);
  e.writeString("hotkeyUp", hotkeyUp);
  e.writeString("hotkeyDown", hotkeyDown);
  e.writeString("hotkeyToggle", hotkeyToggle);
  TRY_ERR(e.writeNumber("wheelStep", wheelStep));
  e.writeBool("pinContrast", pinContrast);
  e.writeString("autoMonitor", autoMonitor);
  TRY_ERR(e.writeNumber("softBrightness", softBrightness));
  TRY_ERR(e.writeNumber("warmth", warmth));
  e.writeString("tab", tab);
  e.writeString("networkHost", networkHost);
  e.writeBool("launchedBefore", launchedBefore);
  e.writeBool("autoSwitch", autoSwitch);
  e.writeString("dayStart", dayStart);
  e.writeString("nightStart", nightStart);
  e.writeString("dayScene", dayScene);
  e.writeString("nightScene", nightScene);
  e.writeString("autoPeriod", autoPeriod);
  e.writeBool("linkBrightness", linkBrightness);
  e.writeString("shortcutTarget", shortcutTarget);
  if (!brightnessOffsets.empty()) {
    e.writeKey("brightnessOffsets");
    e.openValue();
    for (const auto& [id, offset] : brightnessOffsets) TRY_ERR(e.writeNumber(id, offset));
    e.close();
  }
  e.writeBool("trayWheel", trayWheel);
  e.close();
  // `text()` returns a reference, so without the move the whole text would be copied.
  return std::move(e.text());
}

namespace {

// Calls f(now, base, file) for each field the file holds and loading takes,
// one line a field, in the file's order.
template <class F>
void forEachField(Settings& now, const Settings& base, const Settings& file, F f) {
  // A new setting needs a line here as well as in `decodeSettings` and `encode`. Without it a
  // merge never takes the file's value, and the next save writes this run's over another process's
  // change.
  f(now.selectedMonitor, base.selectedMonitor, file.selectedMonitor);
  f(now.software, base.software, file.software);
  f(now.networkEnabled, base.networkEnabled, file.networkEnabled);
  f(now.networkMonitor, base.networkMonitor, file.networkMonitor);
  f(now.hotkeyUp, base.hotkeyUp, file.hotkeyUp);
  f(now.hotkeyDown, base.hotkeyDown, file.hotkeyDown);
  f(now.hotkeyToggle, base.hotkeyToggle, file.hotkeyToggle);
  f(now.wheelStep, base.wheelStep, file.wheelStep);
  f(now.pinContrast, base.pinContrast, file.pinContrast);
  f(now.autoMonitor, base.autoMonitor, file.autoMonitor);
  f(now.tab, base.tab, file.tab);
  f(now.networkHost, base.networkHost, file.networkHost);
  f(now.launchedBefore, base.launchedBefore, file.launchedBefore);
  f(now.autoSwitch, base.autoSwitch, file.autoSwitch);
  f(now.dayStart, base.dayStart, file.dayStart);
  f(now.nightStart, base.nightStart, file.nightStart);
  f(now.dayScene, base.dayScene, file.dayScene);
  f(now.nightScene, base.nightScene, file.nightScene);
  f(now.autoPeriod, base.autoPeriod, file.autoPeriod);
  f(now.linkBrightness, base.linkBrightness, file.linkBrightness);
  f(now.shortcutTarget, base.shortcutTarget, file.shortcutTarget);
  f(now.brightnessOffsets, base.brightnessOffsets, file.brightnessOffsets);
  f(now.trayWheel, base.trayWheel, file.trayWheel);
}

// The fields a record compares by, without what links it to others.
std::shared_ptr<const Settings> snapshot(const Settings& s) {
  auto copy = std::make_shared<Settings>(s);
  // Kept, these links would make every snapshot hold the one before it, a chain growing with each
  // save.
  copy->unreadBase = nullptr;
  copy->synced = nullptr;
  return copy;
}

// The file as read now, decoded and repaired; nothing when it is not there
// or did not read, or did not decode (then marked unusable). `mark`: one
// that did not read is marked too (see base::DataFile::read); else this
// run's record is written over it as before.
std::optional<Settings> readFileNow(Settings& s, bool mark) {
  auto text = mark ? s.file.read(s.path, kMaxSettingsBytes, false) : s.file.peek(s.path, kMaxSettingsBytes);
  if (!text || !*text) return std::nullopt;
  // Starts from the defaults, not from `s`: a key the file lacks reads as its default, not as this
  // run's value.
  Settings fromFile;
  if (decodeSettings(**text, fromFile).failed()) {
    s.file.markUnusable();
    return std::nullopt;
  }
  fromFile.validate();
  return fromFile;
}

// Each setting unchanged here since `base` takes the file's.
void takeFile(Settings& now, const Settings& base, const Settings& fromFile) {
  // With `wheelStep` 5 in `base` and 10 in the file, a 5 here becomes 10, while a 7 set here stays
  // 7. A map counts as one field: one entry changed here keeps this run's whole map.
  forEachField(now, base, fromFile, [](auto& field, const auto& before, const auto& inFile) {
    if (field == before) field = inFile;
  });
}

}  // namespace

// True only when the file's values were merged in, so a caller can tell that fields may have
// changed.
bool Settings::readAgain() {
  if (!file.pending() || !unreadBase) return false;
  std::optional<Settings> fromFile = readFileNow(*this, true);
  if (file.pending()) return false;  // still held: the next save or tick tries again
  // Taken out so that this merge happens once; from here on, later calls stop at the first test.
  std::shared_ptr<const Settings> base = std::exchange(unreadBase, nullptr);
  if (!fromFile) return false;        // too large or damaged (marked), or gone meanwhile
  takeFile(*this, *base, *fromFile);  // untouched since loading: the file's
  // The file's record, not this one: settings changed here must still differ from `synced`, or the
  // merge in `save` would take them for untouched and put the file's values back.
  synced = snapshot(*fromFile);
  return true;
}

base::Error Settings::save() {
  // Reading, merging and writing share one hold of the lock, so that a save by another process
  // holding it cannot fall between them and be lost.
  return file.locked([this]() -> base::Error {
    readAgain();
    // Another process may have saved since this one read or wrote.
    if (synced && !file.pending() && !file.unusable()) {
      if (std::optional<Settings> fromFile = readFileNow(*this, false)) {
        takeFile(*this, *synced, *fromFile);
        synced = snapshot(*fromFile);
      }
    }
    // Encoded after the merge, so the text carries the other process's changes too.
    std::string text = TRY(encode());
    // The next start would refuse it whole: better the file on disk as it is.
    if (text.size() > kMaxSettingsBytes)
      return base::Error::make("settings: not saved: the settings would take more than 1 MiB");
    TRY_ERR(file.replace(path, text, kTempPrefix));
    // Only after the replacement succeeded: set earlier, a failed save would make the changes here
    // look already stored, and the next merge would drop them for the file's.
    synced = snapshot(*this);
    return {};
  });
}

// The first that applies wins: the override, a data folder beside the program when an entry named
// portable is there, the user's configuration folder, then the temporary one. `portable` may be
// null, and is set to true only in the second case.
std::string dataDirFrom(const DataDirInputs& in, bool* portable) {
  if (portable) *portable = false;
  if (in.vexoDataDir) {
    // An override of nothing but spaces counts as not set.
    std::string_view trimmed = base::trimSpace(*in.vexoDataDir);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  if (in.executable) {
    std::string dir = base::dirName(*in.executable);
    if (base::exists(base::joinPath(dir, "portable"))) {
      if (portable) *portable = true;
      return base::joinPath(dir, "data");
    }
  }
  if (in.configDir && !in.configDir->empty()) return base::joinPath(*in.configDir, "Vexo");
  return base::joinPath(in.tempDir, "Vexo");
}

std::string dataDir(bool* portable) {
  // The four values go in by position, so they must follow the field order of `DataDirInputs`.
  return dataDirFrom({base::getEnv("VEXO_DATA_DIR"), base::executablePath(), base::userConfigDir(), base::tempDir()},
                     portable);
}

Settings loadSettingsFrom(const std::string& dir, base::DataFile::Steps steps) {
  Settings s;
  s.path = base::joinPath(dir, kFileName);
  s.file = base::DataFile(std::move(steps));
  base::removeLeftovers(dir, kTempPrefix, base::kLeftoverAge);
  // A missing file means the defaults, without a message; one that does not
  // load means them too, and the first save sets it aside. One that cannot
  // be read now (held) means them until it can, and nothing is written over it.
  if (auto text = s.file.read(s.path, kMaxSettingsBytes); text && *text) {
    // A copy of `s`, so that the path and the file object set above survive the move back, and a
    // failed decoding leaves the defaults untouched.
    Settings decoded = s;
    // Any error, even one wrongly typed value, discards everything read.
    if (decodeSettings(**text, decoded).ok())
      s = std::move(decoded);
    else
      s.file.markUnusable();
  }
  // Has to come before the records below are taken: a value repaired after them would look like a
  // change made in this run, and would win over the file's.
  s.validate();
  // At most one of the two records is set: `unreadBase` for a held file, `synced` for one read or
  // missing, neither for an unusable one, which `save` then does not merge.
  if (s.file.pending()) s.unreadBase = std::make_shared<const Settings>(s);
  // Read, or not there: the base another process's saves are told from.
  if (!s.file.pending() && !s.file.unusable()) s.synced = snapshot(s);
  return s;
}

Settings loadSettings() { return loadSettingsFrom(dataDir()); }

}  // namespace app
