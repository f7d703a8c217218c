#include "base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>

namespace base {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vexo-files-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::vector<std::string> entries(const fs::path& d) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(d)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

TEST_F(FilesTest, AtomicWriteCreatesOwnerOnlyDirectoriesAndReplacesInOneStep) {
  std::string path = (dir_ / "a" / "b" / "settings.json").string();
  ASSERT_TRUE(writeFileAtomic(path, "first", ".settings-").ok());
  EXPECT_EQ(*readFile(path), "first");
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "a" / "b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);

  ASSERT_TRUE(writeFileAtomic(path, std::string(100000, 'z'), ".settings-").ok());
  EXPECT_EQ(readFile(path)->size(), 100000u);
  EXPECT_EQ(entries(dir_ / "a" / "b"), std::vector<std::string>{"settings.json"});
}

TEST_F(FilesTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
  fs::create_directories(dir_);
  std::string path = (dir_ / "settings.json").string();
  ASSERT_TRUE(writeFileAtomic(path, "old", ".settings-").ok());
  // A temporary name longer than the file system allows fails the create step
  // (also for root, whom permissions would not stop).
  std::string longPrefix(300, 'p');
  Error err = writeFileAtomic(path, "new", longPrefix);
  ASSERT_TRUE(err.failed());
  EXPECT_EQ(err.message().rfind("open " + dir_.string() + "/ppp", 0), 0u) << err.message();
  EXPECT_EQ(*readFile(path), "old");
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"settings.json"});
}

TEST_F(FilesTest, RenameOntoADirectoryFailsAndCleansUp) {
  // The target is a non-empty directory, so only the final step can fail.
  fs::create_directories(dir_ / "settings.json" / "inside");
  Error err = writeFileAtomic((dir_ / "settings.json").string(), "x", ".settings-");
  ASSERT_TRUE(err.failed());
  EXPECT_EQ(err.message().rfind("rename ", 0), 0u) << err.message();
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"settings.json"});
}

TEST_F(FilesTest, ReadRefusesFilesOverTheLimit) {
  fs::create_directories(dir_);
  constexpr uint64_t kLimit = 1 << 20;
  struct Case {
    const char* name;
    uint64_t size;  // a sparse file of zeros
    uint64_t limit;
    bool reads;
  };
  const Case cases[] = {
      {"empty", 0, 0, true},
      {"at-limit", kLimit, kLimit, true},
      {"one-over", kLimit + 1, kLimit, false},
      {"small-over", 2, 1, false},
      {"under-default", kLimit + 1, std::numeric_limits<uint64_t>::max(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = (dir_ / c.name).string();
    { std::ofstream create(path, std::ios::binary); }
    fs::resize_file(path, c.size);
    auto text = readFile(path, c.limit);
    if (c.reads) {
      ASSERT_TRUE(text) << text.error().message();
      EXPECT_EQ(text->size(), c.size);
    } else {
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error().message(),
                "read " + path + ": file too large (over " + std::to_string(c.limit) + " bytes)");
    }
  }
}

TEST_F(FilesTest, ReadStopsAtTheLimitWhenTheSizeIsUnknown) {
  // A device reports no size and never ends: only the count while reading stops it.
  auto endless = readFile("/dev/zero", 100000);
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error().message(), "read /dev/zero: file too large (over 100000 bytes)");
}

TEST_F(FilesTest, ReadErrorsAndPathHelpers) {
  auto missing = readFile((dir_ / "none").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open " + (dir_ / "none").string() + ": No such file or directory");
  EXPECT_EQ(dirName("/a/b/c.json"), "/a/b");
  EXPECT_EQ(dirName("c.json"), ".");
  EXPECT_EQ(dirName("/c.json"), "/");
  EXPECT_EQ(joinPath("/a", "b"), "/a/b");
  EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
  fs::create_directories(dir_);
  std::string file = (dir_ / "plain").string();
  ASSERT_TRUE(writeFileAtomic(file, "x", ".t-").ok());
  Error notDir = makeDirectories(file);
  ASSERT_TRUE(notDir.failed());
  EXPECT_EQ(notDir.message(), "mkdir " + file + ": not a directory");
}

TEST_F(FilesTest, CloseReportsTheFirstWriteError) {
  // /dev/full takes the open and refuses every write with ENOSPC.
  auto full = createTruncate("/dev/full");
  ASSERT_TRUE(full.ok()) << full.error().message();
  (*full)->write("first");
  (*full)->write("second");
  Error err = (*full)->close();
  ASSERT_TRUE(err.failed());
  EXPECT_EQ(err.message(), "write /dev/full: No space left on device");
  EXPECT_TRUE((*full)->close().ok());
}

TEST_F(FilesTest, WrittenFileClosesCleanly) {
  fs::create_directories(dir_);
  std::string path = (dir_ / "report.txt").string();
  auto file = createTruncate(path);
  ASSERT_TRUE(file.ok()) << file.error().message();
  (*file)->write("one ");
  (*file)->write(std::string(100000, 'y'));
  EXPECT_TRUE((*file)->close().ok());
  (*file)->write("after close");
  EXPECT_EQ(readFile(path).value_or(""), "one " + std::string(100000, 'y'));
}

}  // namespace
}  // namespace base
