#pragma once
// The permission bits of a path itself (a link is not followed); 0 when missing.
#include <sys/stat.h>

#include <filesystem>

namespace tarvo::test {

inline unsigned ModeOf(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace tarvo::test
