#include "core/SingleInstance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/core/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Starts the client as a second process would: exit code 1 when it is told to end
// at once, 0 when it got the lock, 2 when it ran unguarded.
int SecondStart(const fs::path& folder) {
  return test::RunInChild([&] {
    const auto guard = AcquireSingleInstance(folder);
    if (!guard) return 1;
    return guard->HoldsLock() ? 0 : 2;
  });
}

TEST(SingleInstance, SecondProcessEndsWhileTheFirstRuns) {
  test::TempDir dir;
  auto first = AcquireSingleInstance(dir.path());
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->HoldsLock());

  EXPECT_EQ(SecondStart(dir.path()), 1);
  EXPECT_EQ(SecondStart(dir.path()), 1);
  EXPECT_TRUE(first->HoldsLock());  // the first is unaffected

  first.reset();  // the first one ends
  EXPECT_EQ(SecondStart(dir.path()), 0);
}

TEST(SingleInstance, LockEndsWithTheProcessNotWithItsChildren) {
  test::TempDir dir;
  // The holder starts a long-running program (as it starts openvpn or pppd) and
  // then dies without any clean-up.
  pid_t helper = 0;
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const int holder = test::RunInChild([&] {
    const auto guard = AcquireSingleInstance(dir.path());
    if (!guard || !guard->HoldsLock()) return 1;
    char arg0[] = "sleep", arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0) return 2;
    (void)!::write(pipeFds[1], &pid, sizeof pid);
    ::_exit(0);
  });
  ASSERT_EQ(holder, 0);
  ASSERT_EQ(::read(pipeFds[0], &helper, sizeof helper), static_cast<ssize_t>(sizeof helper));
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);

  EXPECT_EQ(SecondStart(dir.path()), 0);  // the program it started does not hold the lock
  ::kill(helper, SIGKILL);
}

}  // namespace
}  // namespace tarvo
