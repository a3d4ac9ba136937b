/*
 * Turns a reply body into UTF-8 by the charset named in its Content-Type. CharsetOf extracts that
 * parameter, and DecodeReplyBody lowercases it to choose UTF-8 validation, GB18030 conversion, or
 * byte-by-byte Latin-1 widening. The Latin-1 path never fails.
 */
#include "account/ReplyDecoding.h"

#include "core/TextCodec.h"

namespace tarvo {

namespace {

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Each byte of 0x80 or above becomes two bytes: 0xE9 gives 0xC3 0xA9.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

std::string CharsetOf(std::string_view contentType) {
  // media-type *( ";" name "=" value ), names without regard to case (RFC 9110 8.3.1).
  std::size_t semi = contentType.find(';');
  // Each pass drops text through the next ';' and reads up to the following one. The media type is
  // never examined, and the first charset wins.
  while (semi != std::string_view::npos) {
    contentType.remove_prefix(semi + 1);
    semi = contentType.find(';');
    const std::string_view param = TrimSpaces(contentType.substr(0, semi));
    const std::size_t eq = param.find('=');
    if (eq == std::string_view::npos || !EqualsIgnoreAsciiCase(TrimSpaces(param.substr(0, eq)), "charset")) {
      continue;
    }
    std::string_view value = TrimSpaces(param.substr(eq + 1));
    // For example, "text/html; charset=\"GBK\"" yields GBK. Quotes are removed only in pairs, with
    // no unescaping.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return {};
}

std::optional<std::string> DecodeReplyBody(std::string_view body, std::string_view contentType) {
  const std::string charset = AsciiLower(CharsetOf(contentType));
  if (charset == "utf-8" || charset == "utf8") {
    if (!IsValidUtf8(body)) return std::nullopt;
    return std::string(body);
  }
  if (charset == "gbk" || charset == "gb2312" || charset == "gb18030") return ConvertToUtf8(body, "GB18030");
  return Latin1ToUtf8(body);
}

}  // namespace tarvo
