/*
 * Reads the route-set file through IniFile and answers mode queries from its two mode sections,
 * keeping the decoded text for callers that search it themselves.
 */
#include "routing/AccelerationModes.h"

#include "core/FileIo.h"
#include "core/TextCodec.h"

namespace tarvo {

RouteSetFile RouteSetFile::Load(const std::filesystem::path& path) {
  const auto bytes = ReadFileBytes(path);
  return bytes ? Parse(DecodeText(*bytes)) : RouteSetFile{};
}

RouteSetFile RouteSetFile::Parse(std::string text) {
  RouteSetFile file;
  // The text is parsed before it is moved into text_, since the move leaves the parameter's
  // contents unspecified.
  file.ini_ = IniFile::Parse(text);
  file.text_ = std::move(text);
  return file;
}

std::vector<std::string> RouteSetFile::ModeNames() const { return ini_.ReadSection(kModeSection); }

std::string RouteSetFile::GatewayModeOf(std::string_view mode) const {
  return ini_.ReadString(kModeSection, mode, "");
}

std::string RouteSetFile::DescriptionOf(std::string_view mode) const {
  return ini_.ReadString(kModeDescriptionSection, mode, "");
}

bool ModeHasSetupButton(std::string_view mode) { return mode == kProgramMode || mode == kCustomMode; }

}  // namespace tarvo
