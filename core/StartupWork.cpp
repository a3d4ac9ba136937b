#include "core/StartupWork.h"

#include <unistd.h>

#include <string>

#include "core/Defaults.h"
#include "core/FileIo.h"
#include "core/IniFile.h"
#include "core/InvertedFile.h"
#include "core/TextCodec.h"
#include "core/UserInfo.h"

namespace tarvo {

namespace {

// Reads a file shipped beside the executable and writes it as a working copy.
// The copy replaces the destination by rename and so never writes through a link
// planted under the fixed working-file name. Returns the bytes read, if any.
std::optional<std::string> CopyShippedFile(const std::filesystem::path& from, const std::string& to) {
  auto bytes = ReadFileBytes(from, LinkPolicy::kFollow);
  if (bytes) WriteFileAtomic(to, *bytes, 0600);
  return bytes;
}

void RemoveFile(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace

std::optional<StartupFolders> ResolveStartupFolders(const UserEnvironment& env) {
  auto working = WorkingFolder(env);
  auto program = ProgramFolder();
  if (!working || !program) return std::nullopt;
  return StartupFolders{std::move(*working), std::move(*program),
                        SettingsKeyFolder(env).value_or(std::filesystem::path())};
}

std::string WorkingFileOf(const TAppState& state, std::string_view name) {
  if (state.UserInfoPath.empty()) return {};
  return WorkingFilePath(std::filesystem::path(state.UserInfoPath).parent_path(), name);
}

void RunStartupWork(TAppState& state, const StartupFolders& folders) {
  state.UserInfoPath = WorkingFilePath(folders.working, kUserInfoFileName);
  state.ServerListPath = WorkingFilePath(folders.working, kServerListFileName);
  state.ConfigPath = WorkingFilePath(folders.working, kConfigCopyName);
  state.RoutePath = WorkingFilePath(folders.working, kRouteCopyName);

  const auto config = CopyShippedFile(folders.program / kConfigFileName, state.ConfigPath);
  CopyShippedFile(folders.program / kRouteFileName, state.RoutePath);

  // The web addresses come from the shipped file itself, not the decoded copy:
  // an inverted "tarvo.cfg" has no readable keys, so the defaults apply.
  const IniFile shipped = config ? IniFile::Parse(DecodeText(*config)) : IniFile{};
  state.WebUrl = shipped.ReadString("tarvo", "WebUrl", kDefaultWebUrl);
  state.GonggaoUrl = shipped.ReadString("tarvo", "GonggaoUrl", kDefaultWebUrl);

  RemoveFile(state.ServerListPath);

  DecodeInvertedFile(state.ConfigPath, folders.working);
  DecodeInvertedFile(state.RoutePath, folders.working);

  LoadUserInfo(state, folders.keyFolder);
}

void DeleteWorkingFiles(const TAppState& state) {
  RemoveFile(state.PhonebookPath);
  RemoveFile(state.ServerListPath);
  RemoveFile(state.RoutePath);
  RemoveFile(state.ConfigPath);
}

}  // namespace tarvo
