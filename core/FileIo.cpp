/*
 * Reads and writes whole files through POSIX descriptors. WriteAll loops until every byte is
 * written. ReadFileBytes reads to the end of the file. WriteFileAtomic writes the bytes through
 * WriteAll into a temporary sibling file and then renames that file over the target.
 */
#include "core/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/UniqueFd.h"

namespace tarvo {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // An interrupted write wrote nothing, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::optional<std::string> ReadFileBytes(const std::filesystem::path& path, LinkPolicy links) {
  const int noFollow = links == LinkPolicy::kNoFollow ? O_NOFOLLOW : 0;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | noFollow));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  // The check runs on the opened descriptor, so a directory, FIFO or device opened at that path
  // gives nullopt.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode,
                     Durability durability) {
  std::string tmpl = path.string() + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  // mkostemp rewrites the six X's in the writable buffer with a unique name and creates the file
  // exclusively.
  UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd.get() < 0) return false;
  const std::string tmpPath(name.data());
  bool ok = ::fchmod(fd.get(), static_cast<mode_t>(mode)) == 0 && WriteAll(fd.get(), bytes) &&
            (durability == Durability::kThisRunOnly || ::fsync(fd.get()) == 0);
  // close runs even after an earlier step failed, and a failed close also fails the write.
  ok = fd.close() && ok;
  if (ok) ok = ::rename(tmpPath.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmpPath.c_str());
  return ok;
}

}  // namespace tarvo
