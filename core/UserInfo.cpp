#include "core/UserInfo.h"

#include "core/IniFile.h"
#include "core/ProtectedPassword.h"
#include "core/WorkingFolder.h"

namespace tarvo {

namespace {

constexpr char kSection[] = "userinfo";

std::filesystem::path DefaultKeyFolder() {
  // With no home folder there is no key folder: passwords are then neither
  // opened nor stored, and an empty path makes both steps fail cleanly.
  return SettingsKeyFolder(UserEnvironment::FromProcess()).value_or(std::filesystem::path());
}

}  // namespace

void LoadUserInfo(TAppState& state, const std::filesystem::path& keyFolder) {
  const IniFile ini = IniFile::Load(state.UserInfoPath);
  state.UserName = ini.ReadString(kSection, "username", "");
  state.Password = UnprotectPassword(ini.ReadString(kSection, "password", ""), keyFolder);
  state.SaveInfo = ini.ReadInteger(kSection, "saveinfo", 0) != 0;
  state.Line = ini.ReadString(kSection, "line", "");
  state.ServerName = ini.ReadString(kSection, "servername", "");
  state.JsMode = ini.ReadString(kSection, "jsmode", "");
}

void LoadUserInfo(TAppState& state) { LoadUserInfo(state, DefaultKeyFolder()); }

bool SaveUserInfo(const TAppState& state, const std::filesystem::path& keyFolder) {
  IniFile ini = IniFile::Load(state.UserInfoPath);
  std::string password;
  if (state.SaveInfo) {
    // Without a usable key the password is not remembered rather than written
    // in the clear.
    password = ProtectPassword(state.Password, keyFolder).value_or("");
  }
  ini.WriteString(kSection, "username", state.UserName);
  ini.WriteString(kSection, "password", password);
  ini.WriteString(kSection, "saveinfo", state.SaveInfo ? "1" : "0");
  ini.WriteString(kSection, "line", state.Line);
  ini.WriteString(kSection, "servername", state.ServerName);
  ini.WriteString(kSection, "jsmode", state.JsMode);
  return ini.Save(state.UserInfoPath);
}

bool SaveUserInfo(const TAppState& state) { return SaveUserInfo(state, DefaultKeyFolder()); }

}  // namespace tarvo
