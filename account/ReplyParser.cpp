#include "account/ReplyParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "account/Utf8Chars.h"
#include "core/IniFile.h"

namespace tarvo {

namespace {

constexpr std::string_view kUnknown = "未能获取";

// The value after the first `needle` ("|key,") up to the next "|"; nullopt when
// the needle does not occur, empty when no "|" closes the value. Directory
// records are framed in "|" before the search, so there every value closes.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view needle) {
  const std::size_t at = text.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(at + needle.size());
  const std::size_t close = rest.find('|');
  if (close == std::string_view::npos) return std::string_view{};
  return rest.substr(0, close);
}

// A record that lacks a key gets an empty value for it, so that the server
// still has an entry in every section and no text of another field leaks in.
std::string_view ValueOrEmpty(std::string_view record, std::string_view needle) {
  return FindValue(record, needle).value_or(std::string_view{});
}

std::optional<std::int32_t> ParseCount(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A name the directory file cannot hold as a key: "=" would split it, a leading
// "[" would read back as a section header and a leading ";" as a comment, and
// blanks at either end are trimmed on reading. Writing one would corrupt the file
// for every server after it.
bool IsUsableName(std::string_view name) {
  if (name.empty() || name.find('=') != std::string_view::npos) return false;
  if (name.front() == '[' || name.front() == ';') return false;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !blank(name.front()) && !blank(name.back());
}

}  // namespace

std::string LoadText(std::string_view onlineUsers, std::string_view maxUsers) {
  const auto online = ParseCount(onlineUsers);
  const auto max = ParseCount(maxUsers);
  // No load is known: "-" is what the server list shows for a server without one.
  if (!online || !max || *max == 0) return "-";
  // nearbyint in the default rounding mode rounds halves to even (12.5 -> 12).
  const double percent = std::nearbyint(static_cast<double>(*online) / static_cast<double>(*max) * 100.0);
  return std::to_string(static_cast<long long>(percent)) + "%";
}

void ParseAccountSummary(TAppState& state, std::string_view reply) {
  state.TrafficLeft = FindValue(reply, "|comblimit,").value_or(kUnknown);
  state.PackageName = FindValue(reply, "|srvname,").value_or(kUnknown);
  // A date with a time of day keeps the date alone.
  state.ExpiryDate = FindValue(reply, "|expiration,").value_or(kUnknown);
  state.ExpiryDate.resize(Utf8PrefixBytes(state.ExpiryDate, 10));
}

void ParseServerDirectory(const TAppState& state, std::string_view reply) {
  if (state.ServerListPath.empty()) return;
  IniFile file = IniFile::Load(state.ServerListPath);  // keeps the servers of earlier replies

  if (const std::size_t underscore = reply.find('_'); underscore != std::string_view::npos) {
    reply.remove_prefix(underscore + 1);
  }

  std::string record;
  std::size_t at = 0;
  while (at <= reply.size()) {
    const std::size_t end = std::min(reply.find_first_of(";\r\n", at), reply.size());
    // Framed in "|" so the first and the last field are found like the others.
    record.clear();
    record += '|';
    record += reply.substr(at, end - at);
    record += '|';
    at = end + 1;

    const std::string_view name = ValueOrEmpty(record, "|nasname,");
    if (!IsUsableName(name)) continue;  // an empty record, or nothing to key it by
    file.WriteString("NASLIST", name, ValueOrEmpty(record, "|IP,"));
    file.WriteString("NASINFO", name, ValueOrEmpty(record, "|info,"));
    file.WriteString("NASallow", name, ValueOrEmpty(record, "|allow,"));
    file.WriteString("NASFZ", name,
                     LoadText(ValueOrEmpty(record, "|onlineusers,"), ValueOrEmpty(record, "|maxusers,")));
    file.WriteString("NASPORT", name, ValueOrEmpty(record, "|port,"));
    file.WriteString("NASPROTO", name, ValueOrEmpty(record, "|proto,"));
    file.WriteString("NASVIP", name, ValueOrEmpty(record, "|VIP,"));
    file.WriteString("NASAREA", name, ValueOrEmpty(record, "|area,"));
  }
  // One write for the whole directory, replaced in one step. The file is deleted
  // at every start, so it need not wait for the disk.
  file.Save(state.ServerListPath, Durability::kThisRunOnly);
}

}  // namespace tarvo
