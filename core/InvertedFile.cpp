#include "core/InvertedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/FileIo.h"
#include "core/UniqueFd.h"

namespace tarvo {

namespace {

constexpr std::size_t kChunkSize = 65536;
constexpr char kScratchName[] = "tmp.jie";

// One read(2), retried on EINTR: -1 on error, 0 at the end of the file.
ssize_t ReadSome(int fd, unsigned char* buf, std::size_t size) {
  while (true) {
    const ssize_t n = ::read(fd, buf, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Reads up to `size` bytes; a shorter file leaves the rest of `buf` as it was.
bool ReadHead(int fd, unsigned char* buf, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ReadSome(fd, buf + got, size - got);
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool IsStoredInverted(const unsigned char* head) {
  return head[0] == 0xA4 || (head[0] == 0x00 && head[2] == 0xA4);
}

// Writes the complement of the file's bytes, from its start, in chunks of
// kChunkSize to `scratch`. Reads no more than the length the file had when it was
// opened and stops early at the end of the file.
bool WriteComplement(int source, off_t length, int scratch, std::vector<unsigned char>& buf) {
  if (::lseek(source, 0, SEEK_SET) != 0) return false;
  std::uint64_t remaining = static_cast<std::uint64_t>(length);
  while (remaining > 0) {
    const std::size_t want = remaining < kChunkSize ? static_cast<std::size_t>(remaining) : kChunkSize;
    const ssize_t n = ReadSome(source, buf.data(), want);
    if (n < 0) return false;
    if (n == 0) break;
    const auto got = static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < got; ++i) buf[i] = static_cast<unsigned char>(~buf[i]);
    if (!WriteAll(scratch, std::string_view(reinterpret_cast<const char*>(buf.data()), got))) return false;
    remaining -= got;
  }
  return true;
}

// Removes the scratch file however DecodeInvertedFile leaves.
class ScratchFile {
 public:
  explicit ScratchFile(std::filesystem::path path) : path_(std::move(path)) {}
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() { ::unlink(path_.c_str()); }

  // A fresh file, replacing any left by an earlier run. Created exclusively so a
  // link planted under the fixed name is never written through.
  UniqueFd Create() const {
    ::unlink(path_.c_str());
    return UniqueFd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

bool DecodeInvertedFile(const std::filesystem::path& path, const std::filesystem::path& scratchFolder) {
  ScratchFile scratch(scratchFolder / kScratchName);
  // One spare byte beyond the chunk, zero-filled so that a file shorter than three
  // bytes reads as zeros where it ends.
  std::vector<unsigned char> buf(kChunkSize + 1, 0);

  bool decoded = false;
  mode_t mode = 0600;
  {
    UniqueFd source(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!source || ::fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!ReadHead(source.get(), buf.data(), 3) || !IsStoredInverted(buf.data())) return false;
    mode = st.st_mode & 07777;

    UniqueFd out = scratch.Create();
    if (!out) return false;
    decoded = WriteComplement(source.get(), st.st_size, out.get(), buf);
    decoded = out.close() && decoded;
  }
  if (!decoded) return false;

  // Copy back: the scratch file replaces `path` in one rename, so a failure at any
  // point leaves the stored file as it was.
  const auto plain = ReadFileBytes(scratch.path());
  return plain && WriteFileAtomic(path, *plain, mode);
}

}  // namespace tarvo
