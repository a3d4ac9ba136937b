#pragma once
// The folders the client keeps its files in: the working folder (the counterpart
// of %TEMP% on Windows) for the working copies and the user settings, the program
// folder for the files shipped beside the executable, a per-user configuration
// folder for the key that protects the remembered password, and the runtime
// folder for the single-instance lock.
//
// The client runs as root and its file names are fixed ("uif.dat", "tvcfg", ...),
// so a folder it makes for itself must never be a shared, world-writable one where
// another user could plant a link under one of those names.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// The environment variables that place the per-user folders. Read once from the
// process; tests build their own.
struct UserEnvironment {
  std::optional<std::string> temp{};  // "temp": the working folder, taken as it is
  std::optional<std::string> xdgCacheHome{};
  std::optional<std::string> xdgConfigHome{};
  std::optional<std::string> xdgRuntimeDir{};
  std::optional<std::string> home{};  // $HOME, else the user's password-database entry

  static UserEnvironment FromProcess();
};

// Makes `folder` with mode 0700 (missing parents too, also 0700), or accepts an
// existing one. Either way it must then be a real directory, not a symbolic link,
// owned by the effective user; false otherwise.
bool EnsurePrivateFolder(const std::filesystem::path& folder);

// The working folder: the variable `temp` as it is when set and not empty (the
// user chose it; it is neither created nor checked); otherwise
// $XDG_CACHE_HOME/tarvo or ~/.cache/tarvo, made private with EnsurePrivateFolder.
// nullopt when that folder cannot be made or is not ours.
std::optional<std::filesystem::path> WorkingFolder(const UserEnvironment& env);

// $XDG_CONFIG_HOME/tarvo or ~/.config/tarvo, where the password key lives. Not
// created here: the key's first use creates it.
std::optional<std::filesystem::path> SettingsKeyFolder(const UserEnvironment& env);

// $XDG_RUNTIME_DIR when set and private (a real directory of ours with no group or
// other permissions), else the working folder.
std::optional<std::filesystem::path> RuntimeFolder(const UserEnvironment& env);

// The folder of the running executable, where "tarvo.cfg" and "route.dat" lie.
std::optional<std::filesystem::path> ProgramFolder();

// A working file's full name: the folder and the fixed file name joined with "/".
inline std::string WorkingFilePath(const std::filesystem::path& folder, std::string_view name) {
  return (folder / name).string();
}

}  // namespace tarvo
