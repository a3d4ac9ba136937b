#pragma once
// Whole-file reads and crash-safe writes of the client's working files.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// The file's bytes; nullopt when it is missing or unreadable. The last component
// is opened without following a symbolic link: the working folder's file names
// are fixed and the client runs as root.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

// Writes `bytes` to a new file beside `path` and renames it over `path`, so a crash
// leaves either the old or the new file, never a torn one. The file gets mode
// `mode`. False when any step fails; the old file is then untouched.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0600);

}  // namespace tarvo
