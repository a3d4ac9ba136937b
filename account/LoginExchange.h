#pragma once
// The login exchange: the account name and password posted to each configured
// login server in turn; the first server that answers with status 200 decides.
#include <string>
#include <string_view>

#include "core/AppState.h"

namespace tarvo {

// Shown (after the caller's own words) whenever no server gave a usable answer.
inline constexpr std::string_view kServerFailureText = "访问服务器失败！";

// Used when the configuration has no LoginUrl.
inline constexpr std::string_view kDefaultLoginUrl = "{LoginServer}/radiusmanager/login/LoginFrom2.php";

struct LoginTimeouts {
  long connectMs = 14000;
  // No byte for this long once connected ends the attempt.
  long readMs = 360000;
  // PEM certificate authorities to trust for https instead of the system's
  // store (a test's own certificate); empty: the system's store.
  std::string caFile;
};

// Reads the server list and address template from the configuration copy at
// state.ConfigPath and posts the form to each server. True when the service
// accepted the account; replyText then holds the whole reply. False otherwise:
// replyText holds the refusal reply, kServerFailureText, or is left as passed
// when no login server is configured. state.LoginServer ends as the last server
// tried. Text in and out is UTF-8.
bool ChkUser(TAppState& state, std::string_view userName, std::string_view password, std::string& replyText,
             const LoginTimeouts& timeouts = {});

}  // namespace tarvo
