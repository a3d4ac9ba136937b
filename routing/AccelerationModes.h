#pragma once
// The acceleration modes of the route-set file (the working copy at RoutePath):
// section "加速模式" lists the modes in display order with their gateway mode,
// section "加速模式说明" gives each mode's description, and a section named after a
// mode holds that mode's networks (read by the route apply, not here).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/IniFile.h"

namespace tarvo {

inline constexpr std::string_view kModeSection = "加速模式";
inline constexpr std::string_view kModeDescriptionSection = "加速模式说明";

// Mode names the client gives a meaning of its own.
inline constexpr std::string_view kProgramMode = "程序加速";  // process-level redirection
inline constexpr std::string_view kCustomMode = "自定义加速";
inline constexpr std::string_view kAllTrafficMode = "全部加速";  // chosen for servers in "中国"

// Gateway modes.
inline constexpr std::string_view kAllToRemoteGW = "AllToRemoteGW";
inline constexpr std::string_view kMeToRemoteGW = "MeToRemoteGW";
inline constexpr std::string_view kMeToLocalGW = "MeToLocalGW";

class RouteSetFile {
 public:
  RouteSetFile() = default;
  // Reads the file as GBK ("ANSI" of Chinese Windows), UTF-8 or UTF-16LE with a
  // byte-order mark. A missing file gives a route set without modes.
  static RouteSetFile Load(const std::filesystem::path& path);
  static RouteSetFile Parse(std::string text);

  // The decoded file text (UTF-8), for the route apply's own section search.
  const std::string& Text() const { return text_; }

  // Mode names in file order.
  std::vector<std::string> ModeNames() const;
  // The mode's gateway mode and description; empty when the file has none. Mode
  // names are matched as profile keys (ASCII letter case ignored).
  std::string GatewayModeOf(std::string_view mode) const;
  std::string DescriptionOf(std::string_view mode) const;

 private:
  std::string text_;
  IniFile ini_;
};

// The "设置" button next to the mode box is shown for these two modes only.
bool ModeHasSetupButton(std::string_view mode);

}  // namespace tarvo
