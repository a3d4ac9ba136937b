#pragma once
// What the service accepts into its store. Every stored text ends up inside the
// login reply, whose grammar has no escapes: "|" ends a field, ";" and line breaks
// end a directory record, and the first "_" starts the directory. The rules here
// keep each value inside its own field; the operator commands refuse anything else
// with the message these functions return.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::service {

// nullopt when `value` may stand in a reply field; otherwise why not, naming `what`.
// Summary values (package, expiry, traffic) may not hold "_" either.
std::optional<std::string> CheckFieldText(std::string_view what, std::string_view value);
std::optional<std::string> CheckSummaryText(std::string_view what, std::string_view value);

// A node's name becomes a key of the client's directory file (an INI file), so it
// must survive as a key there: not empty, no "=", no surrounding blanks, and not
// starting with "[" or ";".
std::optional<std::string> CheckNodeName(std::string_view name);

// Strict parsers for the operator's arguments; nullopt when the text is not one.
std::optional<int> ParsePort(std::string_view text);               // 1 … 65535
std::optional<std::int32_t> ParseUserCount(std::string_view text); // 0 … 2^31-1, decimal
std::optional<int> ParseAllowFlag(std::string_view text);          // "0" or "-1"
std::optional<bool> ParseVip(std::string_view text);               // "yes" or "no"
bool IsLinkTypeDigits(std::string_view text);                      // one or more of 1-4
bool IsDottedIPv4(std::string_view text);

}  // namespace tarvo::service
