// The block as POSIX shared memory: /dev/shm/tmp.hkt for the name "/tmp.hkt".
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/UniqueFd.h"
#include "routing/SharedBlock.h"

namespace tarvo {

std::shared_ptr<SharedMemoryBlock> SharedMemoryBlock::OpenOrCreate(const std::string& name) {
  // Open first so that a block the redirector already has keeps its contents;
  // create only when there is none. If another process creates it between the two
  // steps, the exclusive create fails and the second round opens theirs.
  for (int round = 0; round < 2; ++round) {
    bool created = false;
    int raw = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (raw < 0 && errno == ENOENT) {
      raw = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (raw < 0 && errno == EEXIST) continue;
      created = raw >= 0;
    }
    if (raw < 0) return nullptr;
    UniqueFd fd(raw);
    if (created && ::ftruncate(fd.get(), static_cast<off_t>(kSize)) != 0) {
      ::shm_unlink(name.c_str());  // an empty block would be refused by every later start
      return nullptr;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_size < static_cast<off_t>(kSize)) {
      return nullptr;
    }
    void* base = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (base == MAP_FAILED) return nullptr;
    // The mapping stays valid after the descriptor closes.
    return std::make_shared<SharedMemoryBlock>(Token{}, static_cast<std::byte*>(base));
  }
  return nullptr;
}

SharedMemoryBlock::~SharedMemoryBlock() { ::munmap(base_, kSize); }

}  // namespace tarvo
