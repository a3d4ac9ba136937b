#pragma once
// Runs a piece of a test in a forked child, for what must happen in another
// process or under limits the test process itself must not take on.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace tarvo::test {

// The child's exit code, or -1 when it did not exit normally. The child leaves
// with _exit so that nothing of the parent's (test framework, buffers) runs twice.
inline int RunInChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) ::_exit(body());
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes every write that would grow a file beyond `bytes` fail (EFBIG), the way a
// full disk makes a write fail, for the rest of the calling (child) process.
inline void LimitFileSize(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace tarvo::test
