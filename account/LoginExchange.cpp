/*
 * Tries each configured login server in order, posting the encoded name and password to the
 * LoginUrl template with that server put in place of the placeholder. An attempt that gets no
 * reply, a status other than 200, or a body that does not decode is skipped for the next server.
 * The first usable reply ends the search, and its verdict decides. The configuration is read fresh
 * on every call.
 */
#include "account/LoginExchange.h"

#include <cstdint>

#include "account/HttpPost.h"
#include "account/ReplyDecoding.h"
#include "account/Utf8Chars.h"
#include "core/Defaults.h"
#include "core/IniFile.h"

namespace tarvo {

namespace {

constexpr std::string_view kSection = "tarvo";
constexpr std::string_view kPlaceholder = "{LoginServer}";

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t hit; (hit = text.find(from, at)) != std::string_view::npos; at = hit + from.size()) {
    out.append(text, at, hit - at);
    out.append(to);
  }
  out.append(text, at);
  return out;
}

// The verdict stands in characters 5 to 7; case matters.
bool IsAccepted(std::string_view replyText) { return Utf8Substr(replyText, 4, 3) == "yes"; }

}  // namespace

bool ChkUser(TAppState& state, std::string_view userName, std::string_view password, std::string& replyText,
             const LoginTimeouts& timeouts) {
  const IniFile config = IniFile::Load(state.ConfigPath);
  const std::int32_t count = config.ReadInteger(kSection, "LoginServerCount", 0);
  if (count <= 0) return false;

  const std::string urlTemplate = config.ReadString(kSection, "LoginUrl", kDefaultLoginUrl);
  const std::string form = "username=" + FormEncode(userName) + "&password=" + FormEncode(password);
  HttpPostOptions options;
  options.connectTimeoutMs = timeouts.connectMs;
  options.readTimeoutMs = timeouts.readMs;
  options.caFile = timeouts.caFile;

  // 64-bit counter: a count of INT32_MAX must still end the loop.
  for (std::int64_t i = 1; i <= count; ++i) {
    state.LoginServer = config.ReadString(kSection, "LoginServer" + std::to_string(i), kDefaultLoginServer);
    const std::string url = ReplaceAll(urlTemplate, kPlaceholder, state.LoginServer);
    // Reset before each attempt, so a failure on the last server leaves the failure text rather
    // than an earlier server's state.
    replyText = kServerFailureText;
    const auto reply = HttpPostForm(url, form, options);
    if (!reply || reply->status != 200) continue;
    // Bytes that are not text in the charset the server named are no usable answer either.
    auto text = DecodeReplyBody(reply->body, reply->contentType);
    if (!text) continue;
    replyText = std::move(*text);
    // A refusal also ends the loop, so later servers are not asked once one has answered.
    return IsAccepted(replyText);
  }
  return false;
}

}  // namespace tarvo
