/*
 * Turns the settings record into JSON text and back, and decides which directory holds the file.
 * Loading starts from the defaults, decodes over a copy, keeps that copy only if the whole text
 * decoded, and then runs validate() whether or not there was a file. Saving goes the other way:
 * encode() builds the full text through Encoder, and save() hands it to an atomic write. A record
 * can be saved only with its path filled in, which loadSettingsFrom() does; decoding leaves the
 * path alone.
 */
#include "app/settings.h"

#include <cmath>

#include "base/files.h"
#include "base/json.h"
#include "base/strings.h"
#include "base/system.h"

namespace app {

namespace json = base::json;

namespace {

constexpr const char* kFileName = "settings.json";
constexpr const char* kTempPrefix = ".settings-";

// Entries are added to what the map already holds, and a key met again replaces the earlier entry;
// only null empties the map. An error can leave some entries stored, so the caller must be ready
// to drop the record.
base::Error DecodeSoftware(const json::Value& v, std::map<std::string, softwareSettings>& out) {
  if (v.kind == json::Kind::Null) {
    out.clear();
    return {};
  }
  if (v.kind != json::Kind::Object) return base::Errorf("json: cannot unmarshal %s into software of type map", json::KindName(v.kind));
  for (const json::Member& entry : v.members) {
    TRY_ERR(json::ExpectObject(entry.value, "software entry"));
    softwareSettings s;  // each entry starts from zero, not from an earlier one
    for (const json::Member& m : entry.value.members) {
      if (json::NameMatches(m.key, "brightness")) {
        TRY_ERR(json::ReadDouble(m.value, "brightness", s.Brightness));
      } else if (json::NameMatches(m.key, "warmth")) {
        TRY_ERR(json::ReadDouble(m.value, "warmth", s.Warmth));
      } else if (json::NameMatches(m.key, "enabled")) {
        TRY_ERR(json::ReadBool(m.value, "enabled", s.Enabled));
      }
    }
    out[entry.key] = s;
  }
  return {};
}

class Encoder {
 public:
  void Open() { out_ += '{'; ++depth_; first_ = true; }
  void Close() {
    --depth_;
    // An object without members closes on the same line, as "{}"; otherwise the brace goes on a
    // line of its own, at the parent's indent because depth_ has already dropped.
    if (!first_) Newline();
    out_ += '}';
    // One flag serves every nesting level: the object just closed was itself a member of its
    // parent, so the parent's next key needs a comma.
    first_ = false;
  }
  void Key(std::string_view key) {
    if (!first_) out_ += ',';
    first_ = false;
    Newline();
    json::AppendString(out_, key);
    out_ += ": ";
  }
  void String(std::string_view key, std::string_view v) { Key(key); json::AppendString(out_, v); }
  void Bool(std::string_view key, bool v) { Key(key); out_ += v ? "true" : "false"; }
  // The key is already in the text when the number is refused, so after an error the text is
  // incomplete and must be dropped, as encode() does.
  base::Error Number(std::string_view key, double v) {
    Key(key);
    return json::AppendNumber(out_, v);
  }
  // After Key: the object's members follow.
  void OpenValue() { Open(); }
  std::string& text() { return out_; }

 private:
  void Newline() {
    out_ += '\n';
    out_.append(2 * static_cast<size_t>(depth_), ' ');
  }
  std::string out_;
  int depth_ = 0;
  bool first_ = true;
};

}  // namespace

void settings::validate() {
  // NaN fails both comparisons, so only the isfinite test catches it. 25 stays, while 0, -1 and
  // 25.5 become the default.
  if (!std::isfinite(WheelStep) || WheelStep <= 0 || WheelStep > 25) WheelStep = kDefaultWheelStep;
  // Whatever the file said for these is overwritten, though a wrongly typed value there still
  // fails the decoding.
  SoftBrightness = 100;
  Warmth = 0;
  SoftwareEnabled = false;
}

// Fields are written as their keys turn up, so a missing key keeps what s held before and an error
// leaves s half filled. Keys that match no name are skipped without an error.
base::Error decodeSettings(std::string_view text, settings& s) {
  json::Value root = TRY(json::Parse(text));
  TRY_ERR(json::ExpectObject(root, "settings"));
  for (const json::Member& m : root.members) {
    const std::string& k = m.key;
    const json::Value& v = m.value;
    auto is = [&](const char* name) { return json::NameMatches(k, name); };
    if (is("selectedMonitor")) TRY_ERR(json::ReadString(v, "selectedMonitor", s.SelectedMonitor));
    else if (is("software")) TRY_ERR(DecodeSoftware(v, s.Software));
    else if (is("networkEnabled")) TRY_ERR(json::ReadBool(v, "networkEnabled", s.NetworkEnabled));
    else if (is("networkMonitor")) TRY_ERR(json::ReadString(v, "networkMonitor", s.NetworkMonitor));
    else if (is("hotkeyUp")) TRY_ERR(json::ReadString(v, "hotkeyUp", s.HotkeyUp));
    else if (is("hotkeyDown")) TRY_ERR(json::ReadString(v, "hotkeyDown", s.HotkeyDown));
    else if (is("hotkeyToggle")) TRY_ERR(json::ReadString(v, "hotkeyToggle", s.HotkeyToggle));
    else if (is("wheelStep")) TRY_ERR(json::ReadDouble(v, "wheelStep", s.WheelStep));
    else if (is("pinContrast")) TRY_ERR(json::ReadBool(v, "pinContrast", s.PinContrast));
    else if (is("autoMonitor")) TRY_ERR(json::ReadString(v, "autoMonitor", s.AutoMonitor));
    else if (is("softBrightness")) TRY_ERR(json::ReadDouble(v, "softBrightness", s.SoftBrightness));
    else if (is("warmth")) TRY_ERR(json::ReadDouble(v, "warmth", s.Warmth));
    else if (is("tab")) TRY_ERR(json::ReadString(v, "tab", s.Tab));
    else if (is("networkHost")) TRY_ERR(json::ReadString(v, "networkHost", s.NetworkHost));
    else if (is("launchedBefore")) TRY_ERR(json::ReadBool(v, "launchedBefore", s.LaunchedBefore));
    else if (is("autoSwitch")) TRY_ERR(json::ReadBool(v, "autoSwitch", s.AutoSwitch));
    else if (is("dayStart")) TRY_ERR(json::ReadString(v, "dayStart", s.DayStart));
    else if (is("nightStart")) TRY_ERR(json::ReadString(v, "nightStart", s.NightStart));
    else if (is("dayScene")) TRY_ERR(json::ReadString(v, "dayScene", s.DayScene));
    else if (is("nightScene")) TRY_ERR(json::ReadString(v, "nightScene", s.NightScene));
    else if (is("autoPeriod")) TRY_ERR(json::ReadString(v, "autoPeriod", s.AutoPeriod));
  }
  return {};
}

base::Result<std::string> settings::encode() const {
  Encoder e;
  e.Open();
  e.String("selectedMonitor", SelectedMonitor);
  if (!Software.empty()) {
    e.Key("software");
    e.OpenValue();
    for (const auto& [id, s] : Software) {  // std::map: sorted by bytes
      e.Key(id);
      e.OpenValue();
      TRY_ERR(e.Number("brightness", s.Brightness));
      TRY_ERR(e.Number("warmth", s.Warmth));
      e.Bool("enabled", s.Enabled);
      e.Close();
    }
    e.Close();
  }
  e.Bool("networkEnabled", NetworkEnabled);
  e.String("networkMonitor", NetworkMonitor);
  e.String("hotkeyUp", HotkeyUp);
  e.String("hotkeyDown", HotkeyDown);
  e.String("hotkeyToggle", HotkeyToggle);
  TRY_ERR(e.Number("wheelStep", WheelStep));
  e.Bool("pinContrast", PinContrast);
  e.String("autoMonitor", AutoMonitor);
  TRY_ERR(e.Number("softBrightness", SoftBrightness));
  TRY_ERR(e.Number("warmth", Warmth));
  e.String("tab", Tab);
  e.String("networkHost", NetworkHost);
  e.Bool("launchedBefore", LaunchedBefore);
  e.Bool("autoSwitch", AutoSwitch);
  e.String("dayStart", DayStart);
  e.String("nightStart", NightStart);
  e.String("dayScene", DayScene);
  e.String("nightScene", NightScene);
  e.String("autoPeriod", AutoPeriod);
  e.Close();
  return std::move(e.text());
}

base::Error settings::save() const {
  // The text is complete before the file is touched: when encoding fails, nothing is written.
  std::string text = TRY(encode());
  return base::WriteFileAtomic(path, text, kTempPrefix);
}

std::string dataDirFrom(const dataDirInputs& in) {
  if (in.vexoDataDir) {
    std::string_view trimmed = base::TrimSpace(*in.vexoDataDir);
    // A variable holding only blanks counts as not set and falls through to the next choice.
    if (!trimmed.empty()) return std::string(trimmed);
  }
  if (in.executable) {
    std::string dir = base::DirName(*in.executable);
    if (base::Exists(base::JoinPath(dir, "portable"))) return base::JoinPath(dir, "data");
  }
  if (in.configDir && !in.configDir->empty()) return base::JoinPath(*in.configDir, "Vexo");
  return base::JoinPath(in.tempDir, "Vexo");
}

std::string dataDir() {
  // The values fill dataDirInputs by position, and its first three fields share one type, so
  // swapping them would compile and pick the wrong directory.
  return dataDirFrom({base::GetEnv("VEXO_DATA_DIR"), base::ExecutablePath(), base::UserConfigDir(), base::TempDir()});
}

settings loadSettingsFrom(const std::string& dir) {
  settings s;
  s.path = base::JoinPath(dir, kFileName);
  if (auto text = base::ReadFile(s.path, kMaxSettingsBytes)) {
    // The copy already carries the path, so replacing s with it keeps the place to save to.
    settings decoded = s;
    // Any error, even one wrongly typed value, discards everything read.
    if (decodeSettings(*text, decoded).ok()) s = std::move(decoded);
  }
  s.validate();
  return s;
}

settings loadSettings() { return loadSettingsFrom(dataDir()); }

}  // namespace app
