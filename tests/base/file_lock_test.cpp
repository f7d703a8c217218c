/*
 * Checks that FileLock excludes other processes and other threads, nests on the thread that holds
 * it, and reports a lock file it cannot create differently from a held one. Each test works in its
 * own temporary folder, and a forked child plays the other process.
 */
#include "base/file_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace base {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp fills in the X characters in place. The "new" folder does
    // not exist yet, so taking the lock has to create it.
    char pattern[] = "/tmp/vexo-lock-XXXXXX";
    dir_ = mkdtemp(pattern);
    path_ = dir_ + "/new/gamma.json.lock";
  }
  void TearDown() override { fs::remove_all(dir_); }
  // A child process that takes the lock, says so through a pipe and ends
  // without letting go, as a crash would, once the parent closes its end.
  pid_t childHolding(int& told) {
    // `ready` carries one byte from child to parent. `release` carries none: closing its write end
    // ends the child's read. The caller receives that end in `told` and must close it, then wait
    // for the child.
    int ready[2], release[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(release), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      ::close(release[1]);  // else the parent's close would never end the read
      FileLock lock(path_);
      // Sent as a byte because a failed expectation in the child would not reach the parent's test
      // result.
      char c = lock.lock(milliseconds(1000)).ok() ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      (void)!::read(release[0], &c, 1);
      ::_exit(0);  // no unlock: the system lets go
    }
    ::close(ready[1]);
    ::close(release[0]);
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    ::close(ready[0]);
    told = release[1];
    return pid;
  }
  std::string dir_, path_;
};

TEST_F(FileLockTest, AnotherProcessWaitsUntilTheHolderEndsHoweverItEnds) {
  int release = -1;
  pid_t child = childHolding(release);
  FileLock lock(path_);
  Error held = lock.lock(milliseconds(100));
  EXPECT_TRUE(held.is(FileLock::kErrHeld)) << held.message();
  ::close(release);  // the child ends holding it
  ::waitpid(child, nullptr, 0);
  // The child has been reaped by now, so its hold is gone. The same object works again after its
  // timed-out attempt.
  EXPECT_TRUE(lock.lock(milliseconds(1000)).ok());
  lock.unlock();
}

TEST_F(FileLockTest, HoldsNestOnOneThreadAndOtherThreadsTakeTurns) {
  FileLock lock(path_);
  ASSERT_TRUE(lock.lock(milliseconds(100)).ok());
  ASSERT_TRUE(lock.lock(milliseconds(100)).ok()) << "the holder takes it again";
  std::atomic<bool> otherTried{false}, otherGotIt{false};
  std::thread other([&] {
    Error err = lock.lock(milliseconds(50));
    EXPECT_TRUE(err.is(FileLock::kErrHeld)) << err.message();
    // Set only after the 50 ms attempt has failed, so the main thread keeps both holds until then.
    otherTried = true;
    ASSERT_TRUE(lock.lock(milliseconds(60000)).ok());
    otherGotIt = true;
    lock.unlock();
  });
  while (!otherTried) std::this_thread::yield();
  lock.unlock();
  // Two lock() calls need two unlock() calls; one hold is left here.
  EXPECT_FALSE(otherGotIt) << "the outer hold still counts";
  lock.unlock();
  other.join();
  EXPECT_TRUE(otherGotIt);
}

TEST_F(FileLockTest, ALockFileThatCannotBeMadeIsAnErrorNotAHold) {
  fs::create_directories(dir_);
  std::ofstream(dir_ + "/file") << "x";
  FileLock lock(dir_ + "/file/gamma.json.lock");
  Error err = lock.lock(milliseconds(100));
  EXPECT_TRUE(err.failed());
  // A caller that saw kErrHeld here would wait for a holder that does not exist.
  EXPECT_FALSE(err.is(FileLock::kErrHeld)) << err.message();
}

}  // namespace
}  // namespace base
