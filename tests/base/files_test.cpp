/*
 * Runs the file helpers and DataFile against a real directory under the system's temporary path,
 * so permissions, renames and error texts come from the file system itself. The fixture clears
 * dir_ before and after a test but does not create it; a test, the derived fixture or the code
 * under test does. The DataFile tests swap its read, rename, wait and stamp steps for lambdas that
 * count calls and can report a file as held, then call read, replace and takeMovedTo and compare
 * the result with what lies on disk. Some tests use /dev/zero and /dev/full, so they need a system
 * that has these devices.
 */
#include "base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "base/file_lock.h"

namespace base {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart and the test name keeps tests apart. Process ids
    // come round again, so a directory left by a run that crashed is removed before use.
    dir_ = fs::temp_directory_path() / ("vexo-files-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Sorted because directory_iterator gives no fixed order. Dot files are listed too, so a
  // forgotten ".settings-" temporary makes a comparison fail. The directory must exist, or the
  // iterator throws.
  std::vector<std::string> entries(const fs::path& d) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(d)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

TEST_F(FilesTest, AtomicWriteCreatesOwnerOnlyDirectoriesAndReplacesInOneStep) {
  // Neither "a" nor "b" exists yet, nor dir_ itself, so the write has to create the whole chain.
  std::string path = (dir_ / "a" / "b" / "settings.json").string();
  ASSERT_TRUE(writeFileAtomic(path, "first", ".settings-").ok());
  EXPECT_EQ(*readFile(path), "first");
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "a" / "b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // For the file only the group and other bits are checked, while the directory above must be
  // exactly 0700.
  EXPECT_EQ(st.st_mode & 0077, 0u);

  // The second write goes over an existing file with a much larger content; the listing afterwards
  // shows that its temporary was renamed and not left beside the target.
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
  // rfind with position 0 matches only at the start of the message. The path in it shows that the
  // temporary is made in the target's own directory, which keeps the final rename within one file
  // system.
  EXPECT_EQ(err.message().rfind("open " + dir_.string() + "/ppp", 0), 0u) << err.message();
  EXPECT_EQ(*readFile(path), "old");
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"settings.json"});
}

// A save's step runs holding the folder's lock; kept by another holder past
// the wait it does not run (kErrHeld); a lock file that cannot be made
// guards nothing, and the step runs as it would without one.
TEST_F(FilesTest, ADataFileStepRunsUnderTheFolderLockOrNotAtAllWhileAnotherKeepsIt) {
  fs::create_directories(dir_);
  const std::string lockPath = (dir_ / "data.lock").string();
  // A regular file that the last case uses as if it were a directory: nothing can be created at
  // plain/data.lock, whoever runs the test.
  std::ofstream(dir_ / "plain") << "x";
  struct Case {
    const char* name;
    std::string lock;  // empty: none
    bool otherHolds;
    bool wantRun;
    // Whether a second FileLock on data.lock is refused while the step runs.
    bool wantHeldDuring;
  } cases[] = {
      {"no lock", "", false, true, false},
      {"free", lockPath, false, true, true},
      {"kept by another", lockPath, true, false, false},
      {"cannot be made", (dir_ / "plain" / "data.lock").string(), false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::DataFile::Steps steps;
    if (!c.lock.empty()) steps.folderLock = std::make_shared<base::FileLock>(c.lock);
    base::DataFile file(steps);
    // Both holders live in this process, so the third case relies on two FileLock objects for one
    // path excluding each other even here.
    base::FileLock other(lockPath);  // another process's
    if (c.otherHolds) {
      ASSERT_TRUE(other.lock(std::chrono::milliseconds(0)).ok());
    }
    bool ran = false, heldDuring = false;
    base::Error err = file.locked([&] {
      ran = true;
      base::FileLock probe(lockPath);
      // With no wait the probe answers at once. In the "free" case the data file holds the lock
      // and the probe gets kErrHeld; in the two cases that run without a lock the probe obtains
      // it, and has to give it back.
      base::Error tried = probe.lock(std::chrono::milliseconds(0));
      heldDuring = tried.is(base::FileLock::kErrHeld);
      if (tried.ok()) probe.unlock();
      return base::Error();
    });
    if (c.otherHolds) other.unlock();
    EXPECT_EQ(ran, c.wantRun);
    EXPECT_EQ(heldDuring, c.wantHeldDuring);
    // A step that did not run must be reported as held, and a step that ran without its lock must
    // not be.
    EXPECT_EQ(err.is(base::kErrHeld), !c.wantRun) << err.message();
  }
}

TEST_F(FilesTest, LeftoversOfACrashedReplaceGoAndEverythingElseStays) {
  fs::create_directories(dir_);
  struct Entry {
    const char* name;
    bool old;   // last written a minute ago, not just now
    bool goes;  // what removeLeftovers should do with it
  };
  // Of these six only the first meets every condition: the prefix at the very start, more
  // characters after it, and an old enough last write. Each other entry breaks just one of them.
  const Entry kEntries[] = {
      {".settings-4711", true, true}, {".settings-0815", false, false},  // a replace in progress elsewhere
      {".settings-", true, false},                                       // the prefix alone is no temporary name
      {".usage-4711", true, false},                                      // another file's temporaries
      {"settings.json", true, false}, {"x.settings-4711", true, false},
  };
  // The test holds as long as kLeftoverAge is shorter than this minute and longer than the time
  // between creating the fresh file and the call.
  const auto aMinuteAgo = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  for (const Entry& e : kEntries) {
    std::ofstream(dir_ / e.name) << "{}";
    if (e.old) fs::last_write_time(dir_ / e.name, aMinuteAgo);
  }
  // The name matches and the time is old, so only being a directory protects this entry.
  fs::create_directories(dir_ / ".settings-dir");
  fs::last_write_time(dir_ / ".settings-dir", aMinuteAgo);

  EXPECT_EQ(removeLeftovers(dir_.string(), ".settings-", kLeftoverAge), 1);
  for (const Entry& e : kEntries) EXPECT_EQ(fs::exists(dir_ / e.name), !e.goes) << e.name;
  EXPECT_TRUE(fs::is_directory(dir_ / ".settings-dir")) << "only files";
  // A directory that does not exist counts as nothing to remove, not as an error.
  EXPECT_EQ(removeLeftovers((dir_ / "missing").string(), ".settings-", kLeftoverAge), 0);
}

TEST_F(FilesTest, RenameOntoADirectoryFailsAndCleansUp) {
  // The target is a non-empty directory, so only the final step can fail.
  fs::create_directories(dir_ / "settings.json" / "inside");
  Error err = writeFileAtomic((dir_ / "settings.json").string(), "x", ".settings-");
  ASSERT_TRUE(err.failed());
  EXPECT_EQ(err.message().rfind("rename ", 0), 0u) << err.message();
  // The listing shows both halves of the rule: the directory in the way is still there, and the
  // temporary already written has been removed.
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
  // The limit is inclusive: with a limit of 1048576 a file of 1048576 bytes is read and one of
  // 1048577 is refused. An empty file therefore passes even a limit of 0.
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
    // resize_file needs an existing file, hence the empty one created just before. Growing it
    // writes no data, so the larger cases stay cheap.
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
  // The wording is the same as for a file whose size is known beforehand, so callers see one kind
  // of error for both.
  EXPECT_EQ(endless.error().message(), "read /dev/zero: file too large (over 100000 bytes)");
}

TEST_F(FilesTest, ReadErrorsAndPathHelpers) {
  auto missing = readFile((dir_ / "none").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open " + (dir_ / "none").string() + ": No such file or directory");
  EXPECT_EQ(dirName("/a/b/c.json"), "/a/b");
  // A bare name gives "." and not an empty string, and a file in the root keeps its "/", so the
  // result can be used as a directory in both cases.
  EXPECT_EQ(dirName("c.json"), ".");
  EXPECT_EQ(dirName("/c.json"), "/");
  EXPECT_EQ(joinPath("/a", "b"), "/a/b");
  EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
  fs::create_directories(dir_);
  std::string file = (dir_ / "plain").string();
  ASSERT_TRUE(writeFileAtomic(file, "x", ".t-").ok());
  // Something already existing at the path is not enough for success; it has to be a directory.
  Error notDir = makeDirectories(file);
  ASSERT_TRUE(notDir.failed());
  EXPECT_EQ(notDir.message(), "mkdir " + file + ": not a directory");
}

TEST_F(FilesTest, ReadAndRenameErrorsSayWhetherAnythingIsThere) {
  fs::create_directories(dir_ / "folder");
  // Different contents, so that an overwrite in either direction would show.
  const std::string file = (dir_ / "file").string(), other = (dir_ / "other").string();
  ASSERT_TRUE(writeFileAtomic(file, "mine", ".t-").ok());
  ASSERT_TRUE(writeFileAtomic(other, "theirs", ".t-").ok());

  struct Case {
    const char* name;
    std::string path;
    bool notFound;
  };
  // A regular file in the middle of the path counts as not found, just as a missing name does,
  // because nothing can exist below it. A folder does exist, so its read error must not claim
  // otherwise.
  const Case reads[] = {
      {"missing", (dir_ / "none").string(), true},
      {"a file on the way", file + "/inside", true},
      {"a folder", (dir_ / "folder").string(), false},
  };
  for (const Case& c : reads) {
    auto text = readFile(c.path);
    ASSERT_FALSE(text) << c.name;
    EXPECT_EQ(text.error().is(kErrNotFound), c.notFound) << c.name;
    EXPECT_FALSE(text.error().is(kErrHeld)) << c.name;
  }

  // A plain POSIX rename would replace the target silently. This one has to refuse and leave both
  // files as they were.
  Error taken = renameNoReplace(file, other);
  EXPECT_TRUE(taken.is(kErrExists)) << taken.message();
  EXPECT_EQ(taken.message().rfind("rename " + file + " " + other + ": ", 0), 0u) << taken.message();
  EXPECT_EQ(*readFile(file), "mine");
  EXPECT_EQ(*readFile(other), "theirs");

  const std::string moved = (dir_ / "moved").string();
  ASSERT_TRUE(renameNoReplace(file, moved).ok());
  EXPECT_EQ(*readFile(moved), "mine");
  EXPECT_FALSE(exists(file));
  // The source is gone and the target exists, so both errors would fit; the missing source is the
  // one reported.
  EXPECT_TRUE(renameNoReplace(file, moved).is(kErrNotFound));
}

// A data file behind steps the test controls: reads the real file unless
// the test says it is held, renames the real file unless refused.
class DataFileTest : public FilesTest {
 protected:
  // The base call comes first because it sets dir_. The directory is created here since write()
  // uses ofstream, which makes no directories.
  void SetUp() override {
    FilesTest::SetUp();
    fs::create_directories(dir_);
    path_ = (dir_ / "settings.json").string();
  }
  // The lambdas capture the fixture, so a DataFile built from them must not outlive the test.
  // folderLock stays unset, so these tests run without a lock.
  DataFile::Steps steps() {
    DataFile::Steps s;
    s.read = [this](const std::string& path, uint64_t maxBytes) -> Result<std::string> {
      ++reads_;
      // Counts down: a value of 2 refuses two reads and lets the third through to the real file.
      // reads_ has already counted the refused ones.
      if (heldReads_ > 0) {
        --heldReads_;
        return Error::wrap(kErrHeld, "open " + path + ": The process cannot access the file");
      }
      return readFile(path, maxBytes);
    };
    s.rename = [this](const std::string& from, const std::string& to) {
      ++renames_;
      // A refusal returns before anything is touched, so the file stays under its old name.
      if (refuseRenames_ > 0) {
        --refuseRenames_;
        return Error::wrap(kErrHeld, "rename " + from + " " + to + ": held");
      }
      return renameNoReplace(from, to);
    };
    // Records the wait instead of sleeping, which keeps the tests fast and lets them add up the
    // total.
    s.wait = [this](std::chrono::milliseconds ms) { waits_.push_back(ms); };
    // A fixed stamp makes the set-aside name predictable and lets a test occupy it beforehand.
    s.stamp = [] { return std::string("20261226-101500"); };
    return s;
  }
  void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  // Goes straight to readFile, so these checks do not change reads_ or heldReads_. The placeholder
  // tells a missing file from an empty one.
  std::string read(const std::string& path) { return readFile(path).value_or("<missing>"); }

  std::string path_;
  int reads_ = 0, heldReads_ = 0, renames_ = 0, refuseRenames_ = 0;
  std::vector<std::chrono::milliseconds> waits_;
};

TEST_F(DataFileTest, ReadIsQuietForNoFileRetriesAHeldOneBrieflyAndMarksWhatFails) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    uint64_t maxBytes;
    // How many reads in a row report the file as held; 100 outlasts the retries.
    int heldReads;
    bool reads;  // the content came back
    bool unusable;
    bool pending;  // there, but not read: no damaged file
    int wantReads;
    // When false, the first held read is final. The default lets the other rows leave it out.
    bool patient = true;
  };
  const Case cases[] = {
      {"nothing there", nullptr, 100, 0, false, false, false, 1},
      {"an empty file", "", 100, 0, true, false, false, 1},
      {"held twice, then let go", "{}", 100, 2, true, false, false, 3},
      {"held throughout", "{}", 100, 100, false, false, true, 5},
      {"held, then missing", nullptr, 100, 1, false, false, false, 2},
      {"over the size cap", "{\"x\": 1}", 4, 0, false, true, false, 1},
      {"held, read once only", "{}", 100, 1, false, false, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path_);
    if (c.content) write(path_, c.content);
    reads_ = 0;
    heldReads_ = c.heldReads;
    waits_.clear();
    DataFile file(steps());
    // The result has two layers: an error means the file is there but was not delivered, while
    // success with an empty optional means there is no file. An empty file is success with an
    // empty string inside.
    auto got = file.read(path_, c.maxBytes, c.patient);
    EXPECT_EQ(reads_, c.wantReads);
    EXPECT_EQ(file.unusable(), c.unusable);
    EXPECT_EQ(file.pending(), c.pending);
    EXPECT_EQ(got.ok(), !c.unusable && !c.pending);
    if (c.reads) {
      ASSERT_TRUE(got && *got);
      EXPECT_EQ(**got, c.content);
    } else if (got) {
      EXPECT_FALSE(*got) << "no content without a file";
    }
    std::chrono::milliseconds waited{};
    for (auto w : waits_) waited += w;
    // A wait falls between two tries but not after the last one: three reads give two waits, a
    // single read none.
    EXPECT_EQ(waits_.size(), size_t(c.wantReads - 1));
    EXPECT_LT(waited, std::chrono::milliseconds(500)) << "start-up waits on two files";
  }
}

TEST_F(DataFileTest, AReplaceSetsAnUnusableFileAsideFirstAndWritesNothingWhileItCannot) {
  write(path_, "the user's bytes");
  DataFile file(steps());
  // The content is 16 bytes, so a cap of 4 makes the read fail and marks the file unusable.
  ASSERT_FALSE(file.read(path_, 4));  // over the cap: a damaged file
  ASSERT_TRUE(file.unusable());

  // Held at the first save: nothing written over it.
  refuseRenames_ = 1;
  // The move aside is tried before the write. Since it is refused, the save ends with that error
  // and the mark remains, so the next replace tries the move again.
  Error held = file.replace(path_, "defaults", ".settings-");
  EXPECT_TRUE(held.is(kErrHeld)) << held.message();
  EXPECT_EQ(read(path_), "the user's bytes");
  EXPECT_EQ(file.takeMovedTo(), "");
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"settings.json"});

  // Let go: moved under the stamp first, names already taken skipped.
  write(path_ + ".unreadable-20261226-101500", "an earlier one");
  write(path_ + ".unreadable-20261226-101500-2", "another");
  // The plain stamped name and the one ending in -2 are taken, so the file ends up under -3, and
  // neither earlier file is replaced.
  ASSERT_TRUE(file.replace(path_, "defaults", ".settings-").ok());
  EXPECT_EQ(read(path_), "defaults");
  const std::string aside = path_ + ".unreadable-20261226-101500-3";
  EXPECT_EQ(read(aside), "the user's bytes");
  EXPECT_EQ(read(path_ + ".unreadable-20261226-101500"), "an earlier one");
  EXPECT_EQ(read(path_ + ".unreadable-20261226-101500-2"), "another");
  EXPECT_EQ(file.takeMovedTo(), aside);
  EXPECT_EQ(file.takeMovedTo(), "") << "told once";

  // What it wrote is its own: later replaces go straight over it.
  const int renames = renames_;
  ASSERT_TRUE(file.replace(path_, "changed", ".settings-").ok());
  EXPECT_EQ(read(path_), "changed");
  EXPECT_EQ(renames_, renames);
  EXPECT_EQ(file.takeMovedTo(), "");
}

// Held by another program at start (a backup, a sync client) is no damage:
// nothing is written over it and nothing set aside until it has been read.
TEST_F(DataFileTest, AFileThatCouldNotBeReadIsNeitherWrittenOverNorSetAside) {
  write(path_, "the user's bytes");
  DataFile file(steps());
  heldReads_ = 100;
  ASSERT_FALSE(file.read(path_, 100));
  ASSERT_TRUE(file.pending());
  // Twice, because the first refused save must not clear the pending state and let the second one
  // through.
  for (int save = 0; save < 2; ++save) {
    Error err = file.replace(path_, "defaults", ".settings-");
    EXPECT_TRUE(err.is(kErrHeld)) << err.message();
  }
  EXPECT_EQ(read(path_), "the user's bytes");
  // Pending differs from unusable here: no move aside is even attempted.
  EXPECT_EQ(renames_, 0);
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"settings.json"});

  heldReads_ = 0;  // let go
  // A single successful read, with no retries, clears the pending state and allows replace again.
  auto got = file.read(path_, 100, false);
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, "the user's bytes");
  EXPECT_FALSE(file.pending());
  ASSERT_TRUE(file.replace(path_, "merged", ".settings-").ok());
  EXPECT_EQ(read(path_), "merged");
  EXPECT_EQ(file.takeMovedTo(), "") << "nothing set aside";
}

TEST_F(DataFileTest, AReplaceWritesAtOnceWhenThereIsNothingToKeep) {
  struct Case {
    const char* name;
    bool unusable;
    bool fileThere;
  };
  const Case cases[] = {
      {"a file it read", false, true},
      {"no file at the start", false, false},
      {"an unusable file gone since", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case, so the listing at the end shows only what this case left.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write(path_, "old");
    DataFile file(steps());
    ASSERT_TRUE(file.read(path_, 100));
    // Sets the mark directly, without a failing read. In the last case the file is then removed,
    // so replace finds nothing to move and must carry on with the write.
    if (c.unusable) file.markUnusable();
    if (!c.fileThere) fs::remove(path_);
    ASSERT_TRUE(file.replace(path_, "new", ".settings-").ok());
    EXPECT_EQ(read(path_), "new");
    EXPECT_EQ(entries(dir_), std::vector<std::string>{"settings.json"});
    EXPECT_EQ(file.takeMovedTo(), "");
    EXPECT_FALSE(file.unusable());
  }
}

TEST_F(FilesTest, CloseReportsTheFirstWriteError) {
  // /dev/full takes the open and refuses every write with ENOSPC.
  auto full = createTruncate("/dev/full");
  ASSERT_TRUE(full.ok()) << full.error().message();
  (*full)->write("first");
  (*full)->write("second");
  // The writes return nothing that is checked here; the failure surfaces at close. It is handed
  // over once, so a second close succeeds.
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
  // The write after close leaves no trace: the file holds the 4 bytes of "one " and the 100000
  // that followed.
  EXPECT_EQ(readFile(path).value_or(""), "one " + std::string(100000, 'y'));
}

}  // namespace
}  // namespace base
