#pragma once
// Whole-file reads and crash-safe writes of the client's working files.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

enum class LinkPolicy { kNoFollow, kFollow };

// The file's bytes; nullopt when it is missing, unreadable or not a regular file.
// By default the last component is opened without following a symbolic link: the
// working folder's file names are fixed and the client runs as root. Files the
// installation ships (beside the executable) may be links and are read with kFollow.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path,
                                         LinkPolicy links = LinkPolicy::kNoFollow);

// Writes all of `bytes` to the open descriptor, retrying short writes; false on
// the first failed write.
bool WriteAll(int fd, std::string_view bytes);

// Writes `bytes` to a new file beside `path` and renames it over `path`, so a crash
// leaves either the old or the new file, never a torn one. The file gets mode
// `mode`. False when any step fails; the old file is then untouched.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0600);

}  // namespace tarvo
