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

inline std::chrono::local_seconds at(int y, unsigned m, unsigned d, int hh = 12, int mm = 0, int ss = 0) {
  using namespace std::chrono;
  return local_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss);
}

class UsageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("vexo-usage-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    // Not created: the first save must make it.
    dir = root / "data";
    path = (dir / "usage.json").string();
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  Tracker open() {
    return Open(path, [this] { return now; });
  }
  void writeFile(const std::string& bytes) {
    std::filesystem::create_directories(dir);
    ASSERT_FALSE(base::WriteFileAtomic(path, bytes, ".seed-"));
  }
  std::string readFile() {
    auto text = base::ReadFile(path);
    return text ? *text : "<unreadable: " + text.error().message() + ">";
  }
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    if (!std::filesystem::exists(dir)) return names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path root, dir;
  std::string path;
  std::chrono::local_seconds now = at(2026, 12, 22);
};

}  // namespace usage
