/*
 * Implements the checks the operator commands apply before storing. The text checks return a
 * message naming the value. The number parsers share ParseDecimal, so every number must be plain
 * decimal text filling the whole argument. The other predicates compare against fixed sets.
 */
#include "service/FieldRules.h"

#include <arpa/inet.h>

#include <charconv>

#include "core/TextCodec.h"

namespace tarvo::service {

namespace {

std::optional<long long> ParseDecimal(std::string_view text) {
  // from_chars takes a leading "-" but no "+" or blanks, which is the strictness wanted.
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "007" gives 7, while "+7", " 7", "7x" and values beyond long long give nullopt through ec or
  // the end check.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> CheckFieldText(std::string_view what, std::string_view value) {
  if (value.find_first_of("|;\r\n") != std::string_view::npos)
    return std::string(what) + " may not contain \"|\", \";\" or a line break";
  // The reply is declared UTF-8; bytes that are not would reach the client garbled.
  if (!IsValidUtf8(value)) return std::string(what) + " is not valid UTF-8 text";
  return std::nullopt;
}

std::optional<std::string> CheckSummaryText(std::string_view what, std::string_view value) {
  if (auto error = CheckFieldText(what, value)) return error;
  if (value.find('_') != std::string_view::npos) return std::string(what) + " may not contain \"_\"";
  return std::nullopt;
}

std::optional<std::string> CheckNodeName(std::string_view name) {
  if (auto error = CheckFieldText("node name", name)) return error;
  // Tested before front() and back() below, which need at least one character; an empty name gets
  // through CheckFieldText.
  if (name.empty()) return "node name may not be empty";
  if (name.find('=') != std::string_view::npos) return "node name may not contain \"=\"";
  constexpr std::string_view kBlanks = " \t\v\f";
  if (kBlanks.find(name.front()) != std::string_view::npos || kBlanks.find(name.back()) != std::string_view::npos)
    return "node name may not begin or end with a blank";
  if (name.front() == '[' || name.front() == ';') return "node name may not begin with \"[\" or \";\"";
  return std::nullopt;
}

std::optional<int> ParsePort(std::string_view text) {
  const auto value = ParseDecimal(text);
  // "0" and "65536" are refused; "80" gives 80.
  if (!value || *value < 1 || *value > 65535) return std::nullopt;
  return static_cast<int>(*value);
}

std::optional<std::int32_t> ParseUserCount(std::string_view text) {
  const auto value = ParseDecimal(text);
  if (!value || *value < 0 || *value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::optional<int> ParseAllowFlag(std::string_view text) {
  if (text == "0") return 0;
  if (text == "-1") return -1;
  return std::nullopt;
}

std::optional<bool> ParseVip(std::string_view text) {
  if (text == "yes") return true;
  if (text == "no") return false;
  return std::nullopt;
}

bool IsLinkTypeDigits(std::string_view text) {
  // "13" and "1123" pass; "" and "15" do not.
  return !text.empty() && text.find_first_not_of("1234") == std::string_view::npos;
}

bool IsDottedIPv4(std::string_view text) {
  // inet_pton takes exactly four decimal parts without leading zeros, unlike inet_aton.
  in_addr addr{};
  const std::string s(text);
  return s.size() <= 15 && s.find('\0') == std::string::npos && ::inet_pton(AF_INET, s.c_str(), &addr) == 1;
}

}  // namespace tarvo::service
