#pragma once
// Runs a piece of a test inside a private network namespace on the real kernel.
//
// The test forks; the child unshare(CLONE_NEWNET)s, brings up lo and runs `body`.
// Inside `body` the usual EXPECT_/ASSERT_ macros work: their messages print from
// the child, and the child's exit status tells the parent whether any failed.
// Whatever the body does to routes and links dies with the namespace.
//
//   TARVO_IN_NET_NAMESPACE([] {
//     Shell("ip link add va type veth peer name vb");
//     ...
//   });
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace tarvo::test {

struct NetNamespaceOutcome {
  bool skipped = false;
  bool passed = false;
  std::string message;  // why it was skipped or failed
};

namespace netns_detail {

// The write end of the pipe through which a child reports a reason to skip.
inline int& SkipPipe() {
  static int fd = -1;
  return fd;
}

constexpr int kSkipExit = 77;

}  // namespace netns_detail

// Called inside the body when the kernel lacks something the check needs: the
// test is then skipped with `reason`. Does not return.
[[noreturn]] inline void SkipInChild(const std::string& reason) {
  if (netns_detail::SkipPipe() >= 0) {
    [[maybe_unused]] auto n = ::write(netns_detail::SkipPipe(), reason.data(), reason.size());
  }
  std::fflush(nullptr);
  ::_exit(netns_detail::kSkipExit);
}

// Runs a command line of the test's own making (fixed text, no outside input) in
// the current namespace, output silenced; its exit status.
inline int Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

inline NetNamespaceOutcome RunInNetNamespace(const std::function<void()>& body) {
  if (::geteuid() != 0) return {true, false, "needs root to create a network namespace"};
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {false, false, "pipe failed"};
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return {false, false, "fork failed"};
  if (pid == 0) {
    ::close(fds[0]);
    netns_detail::SkipPipe() = fds[1];
    if (::unshare(CLONE_NEWNET) != 0) SkipInChild("unshare(CLONE_NEWNET) failed: no network namespaces here");
    if (Shell("ip link set lo up") != 0) SkipInChild("cannot bring up lo (is iproute2 installed?)");
    body();
    const bool failed = ::testing::Test::HasFailure();
    std::fflush(nullptr);
    ::_exit(failed ? 1 : 0);
  }
  ::close(fds[1]);
  std::string reason;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) reason.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {false, false, "waitpid failed"};
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == netns_detail::kSkipExit) return {true, false, reason};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {false, true, {}};
  return {false, false, "the check in the namespace failed (see its messages above), status " + std::to_string(status)};
}

}  // namespace tarvo::test

// Runs the body in a fresh network namespace and turns its outcome into this
// test's result.
#define TARVO_IN_NET_NAMESPACE(...)                                           \
  do {                                                                         \
    const auto tarvo_outcome_ = ::tarvo::test::RunInNetNamespace(__VA_ARGS__);      \
    if (tarvo_outcome_.skipped) GTEST_SKIP() << tarvo_outcome_.message;        \
    EXPECT_TRUE(tarvo_outcome_.passed) << tarvo_outcome_.message;              \
  } while (false)
