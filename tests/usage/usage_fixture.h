// A data directory of its own per test and a clock the test sets.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "usage/usage.h"

namespace usage {

// The default is noon, so small steps of the clock stay on the same date.
inline std::chrono::local_seconds at(int y, unsigned m, unsigned d, int hh = 12, int mm = 0, int ss = 0) {
  using namespace std::chrono;
  return local_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss);
}

class UsageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at once in separate directories.
    root_ = std::filesystem::temp_directory_path() / ("vexo-usage-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    // Not created: the first save must make it.
    dir_ = root_ / "data";
    path_ = (dir_ / "usage.json").string();
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  Tracker open() {
    // The clock reads now_ through `this` on each call, so a test may move time after opening; the
    // tracker must not read it once the fixture is gone.
    return usage::open(path_, [this] { return now_; });
  }
  void writeFile(const std::string& bytes) {
    std::filesystem::create_directories(dir_);
    ASSERT_TRUE(base::writeFileAtomic(path_, bytes, ".seed-").ok());
  }
  std::string readFile() {
    auto text = base::readFile(path_);
    // A failure comes back as text, so a comparison fails and shows the reason.
    return text ? *text : "<unreadable: " + text.error().message() + ">";
  }
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    // Iterating over a missing directory would throw.
    if (!std::filesystem::exists(dir_)) return names;
    for (auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // The iteration order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path root_, dir_;
  std::string path_;
  std::chrono::local_seconds now_ = at(2026, 12, 22);
};

}  // namespace usage
