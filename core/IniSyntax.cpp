/*
 * Line-level INI parsing whose results are string_views into the caller's text, never copies.
 */
#include "core/IniSyntax.h"

namespace tarvo::ini {

std::string_view Trim(std::string_view s) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Unquote(std::string_view v) {
  // The test needs two characters, so a lone quote is kept; mismatched ends such as "a' are kept
  // too.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

std::uint64_t FoldedHash(std::string_view s) {
  // These are the 64-bit FNV-1a offset basis and prime. Folding happens before each byte is mixed
  // in, so "Key" and "KEY" hash alike.
  std::uint64_t h = 14695981039346656037ull;
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

LineParts ClassifyLine(std::string_view line) {
  const std::string_view t = Trim(line);
  if (t.empty()) return {};
  if (t.front() == '[') {
    const std::size_t close = t.find(']');
    // Without "]" the name is the rest of the line, so "[abc" gives abc; any text after "]" is
    // dropped.
    return {LineParts::Kind::Header, Trim(t.substr(1, close == std::string_view::npos ? close : close - 1)), {}};
  }
  const std::size_t eq = t.find('=');
  if (eq == std::string_view::npos || t.front() == ';') return {};
  return {LineParts::Kind::Entry, Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

}  // namespace tarvo::ini
