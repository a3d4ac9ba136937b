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

// How long a written file must last. Settings must survive a crash of the
// machine, so the write waits for the disk; a file that only lives for this run
// (the server directory, deleted at every start) need not.
enum class Durability { kSurvivesCrash, kThisRunOnly };

// Writes `bytes` to a new file beside `path` and renames it over `path`, so a
// reader, and with kSurvivesCrash a crash too, finds either the old or the new
// file, never a torn one. The file gets mode `mode`. False when any step fails;
// the old file is then untouched.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0600,
                     Durability durability = Durability::kSurvivesCrash);

}  // namespace tarvo
