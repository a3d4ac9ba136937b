#pragma once
// A shared-memory name private to one test, removed with its object afterwards, so
// tests never touch the client's real block or each other's.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace tarvo::test {

class ScopedShmName {
 public:
  ScopedShmName() {
    static std::atomic<int> counter{0};
    name_ = "/tarvo-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    ::shm_unlink(name_.c_str());
  }
  ScopedShmName(const ScopedShmName&) = delete;
  ScopedShmName& operator=(const ScopedShmName&) = delete;
  ~ScopedShmName() { ::shm_unlink(name_.c_str()); }
  const std::string& str() const { return name_; }

 private:
  std::string name_;
};

}  // namespace tarvo::test
