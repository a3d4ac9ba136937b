#pragma once
// Makes sure only one copy of the client runs for a user. The first copy holds an
// exclusive lock on "tarvo.lock" in the runtime folder until it ends; the kernel
// drops the lock when the process ends however it ends, so a crash never leaves
// a stale marker behind.
#include <filesystem>
#include <optional>

#include "core/UniqueFd.h"

namespace tarvo {

inline constexpr char kInstanceLockFileName[] = "tarvo.lock";

class SingleInstanceGuard {
 public:
  SingleInstanceGuard(SingleInstanceGuard&&) noexcept = default;
  SingleInstanceGuard& operator=(SingleInstanceGuard&&) noexcept = default;

  // False when the lock file could not be opened at all: the client then runs
  // unguarded rather than not at all.
  bool HoldsLock() const { return lock_.valid(); }

 private:
  friend std::optional<SingleInstanceGuard> AcquireSingleInstance(const std::filesystem::path& folder);
  explicit SingleInstanceGuard(UniqueFd lock) : lock_(std::move(lock)) {}
  UniqueFd lock_;
};

// nullopt when another process holds the lock in `folder`: the caller must end at
// once without creating a window or touching a file. Otherwise a guard to keep
// for the whole run (see HoldsLock for the one case where it holds nothing).
std::optional<SingleInstanceGuard> AcquireSingleInstance(const std::filesystem::path& folder);

}  // namespace tarvo
