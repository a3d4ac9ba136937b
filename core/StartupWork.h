#pragma once
// The work the client does once when it starts (working copies of the shipped
// files, web addresses, saved settings) and the clean-up when it ends.
#include <filesystem>
#include <optional>

#include "core/AppState.h"
#include "core/WorkingFolder.h"

namespace tarvo {

// Fixed names of the working files, in the working folder unless noted.
inline constexpr char kConfigFileName[] = "tarvo.cfg";  // program folder
inline constexpr char kRouteFileName[] = "route.dat";   // program folder
inline constexpr char kUserInfoFileName[] = "uif.dat";
inline constexpr char kServerListFileName[] = "tvsv";
inline constexpr char kConfigCopyName[] = "tvcfg";
inline constexpr char kRouteCopyName[] = "tvrt";
inline constexpr char kPhonebookFileName[] = "pb.dat";
inline constexpr char kProxyAppListFileName[] = "ProxyAppList.cfg";

// A file of the working folder of a run whose start-up work has set
// UserInfoPath (the settings live there); empty before that.
std::string WorkingFileOf(const TAppState& state, std::string_view name);

struct StartupFolders {
  std::filesystem::path working;    // working files and user settings
  std::filesystem::path program;    // "tarvo.cfg" and "route.dat"
  std::filesystem::path keyFolder;  // the remembered password's key
};

// The folders of this user and this executable; nullopt when the working folder
// or the program folder cannot be found or made (see WorkingFolder).
std::optional<StartupFolders> ResolveStartupFolders(const UserEnvironment& env);

// In this order: sets UserInfoPath, ServerListPath, ConfigPath and RoutePath;
// copies "tarvo.cfg" to tvcfg and "route.dat" to tvrt (a file that cannot be
// copied is skipped and leaves the old copy); reads WebUrl and GonggaoUrl from
// the program folder's own "tarvo.cfg" (an inverted file gives the defaults);
// deletes the server list left by an earlier run; decodes tvcfg, then tvrt;
// loads the user settings.
void RunStartupWork(TAppState& state, const StartupFolders& folders);

// The exit clean-up: deletes the phonebook, the server list, tvrt and tvcfg, in
// this order, ignoring failures and skipping paths not yet set. The user
// settings and "ProxyAppList.cfg" stay.
void DeleteWorkingFiles(const TAppState& state);

}  // namespace tarvo
