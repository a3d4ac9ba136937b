#pragma once
// The user settings file "uif.dat" in the working folder: one INI section
// "userinfo" with the account name, the remembered password, the remember switch,
// the line, the last server and the acceleration mode.
#include <filesystem>

#include "core/AppState.h"

namespace tarvo {

// Reads "uif.dat" at state.UserInfoPath into UserName, Password, SaveInfo, Line,
// ServerName and JsMode; a missing file or key gives empty text and false. The
// password is opened with the key in `keyFolder` (see UnprotectPassword).
void LoadUserInfo(TAppState& state, const std::filesystem::path& keyFolder);
// As above with this user's key folder.
void LoadUserInfo(TAppState& state);

// Writes the six fields to "uif.dat" in the order username, password, saveinfo,
// line, servername, jsmode; the password only when SaveInfo is set, protected
// for this user, else an empty value. Other keys and sections of the file stay.
// The file is replaced in one rename, so a failed or interrupted save leaves the
// old settings whole; false when the file could not be written.
bool SaveUserInfo(const TAppState& state, const std::filesystem::path& keyFolder);
bool SaveUserInfo(const TAppState& state);

}  // namespace tarvo
