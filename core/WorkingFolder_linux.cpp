#include "core/WorkingFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tarvo {

namespace {

std::optional<std::string> Env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

// A base folder from an XDG variable: it must be set, not empty and absolute
// (relative values are to be ignored), else $HOME joined with `fallback`.
std::optional<std::filesystem::path> XdgBase(const std::optional<std::string>& value,
                                             const UserEnvironment& env, const char* fallback) {
  if (value && !value->empty() && value->front() == '/') return std::filesystem::path(*value);
  if (env.home && !env.home->empty()) return std::filesystem::path(*env.home) / fallback;
  return std::nullopt;
}

bool IsOwnRealDirectory(const std::filesystem::path& folder, struct stat& st) {
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

UserEnvironment UserEnvironment::FromProcess() {
  UserEnvironment env;
  env.temp = Env("temp");
  env.xdgCacheHome = Env("XDG_CACHE_HOME");
  env.xdgConfigHome = Env("XDG_CONFIG_HOME");
  env.xdgRuntimeDir = Env("XDG_RUNTIME_DIR");
  env.home = Env("HOME");
  if (!env.home || env.home->empty()) {
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
      env.home = std::string(found->pw_dir);
    }
  }
  return env;
}

bool EnsurePrivateFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  const std::filesystem::path parent = folder.parent_path();
  struct stat st {};
  if (parent != folder && !parent.empty() && ::stat(parent.c_str(), &st) != 0) {
    if (errno != ENOENT || !EnsurePrivateFolder(parent)) return false;
  }
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // The umask may have taken bits away; the folder is meant to be exactly 0700.
    if (::chmod(folder.c_str(), 0700) != 0) return false;
  } else if (errno != EEXIST) {
    return false;
  }
  return IsOwnRealDirectory(folder, st);
}

std::optional<std::filesystem::path> WorkingFolder(const UserEnvironment& env) {
  // An empty `temp` counts as unset: taken as it is it would put the working files
  // at the root of the file system.
  if (env.temp && !env.temp->empty()) return std::filesystem::path(*env.temp);
  const auto base = XdgBase(env.xdgCacheHome, env, ".cache");
  if (!base) return std::nullopt;
  const std::filesystem::path folder = *base / "tarvo";
  if (!EnsurePrivateFolder(folder)) return std::nullopt;
  return folder;
}

std::optional<std::filesystem::path> SettingsKeyFolder(const UserEnvironment& env) {
  const auto base = XdgBase(env.xdgConfigHome, env, ".config");
  if (!base) return std::nullopt;
  return *base / "tarvo";
}

std::optional<std::filesystem::path> RuntimeFolder(const UserEnvironment& env) {
  if (env.xdgRuntimeDir && !env.xdgRuntimeDir->empty() && env.xdgRuntimeDir->front() == '/') {
    struct stat st {};
    const std::filesystem::path dir(*env.xdgRuntimeDir);
    if (IsOwnRealDirectory(dir, st) && (st.st_mode & 077) == 0) return dir;
  }
  return WorkingFolder(env);
}

std::optional<std::filesystem::path> ProgramFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path();
}

}  // namespace tarvo
