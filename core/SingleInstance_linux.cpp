#include "core/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace tarvo {

std::optional<SingleInstanceGuard> AcquireSingleInstance(const std::filesystem::path& folder) {
  // Close-on-exec: programs the client starts (openvpn, pppd) must not inherit
  // the lock and keep it after the client has ended.
  UniqueFd fd(::open((folder / kInstanceLockFileName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return SingleInstanceGuard(UniqueFd());
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return std::nullopt;
    return SingleInstanceGuard(UniqueFd());
  }
  return SingleInstanceGuard(std::move(fd));
}

}  // namespace tarvo
