/*
 * Turns the bytes of files and replies into UTF-8 text. A hand-written UTF-8 check, an iconv
 * wrapper and a byte-per-character Latin-1 mapping feed DecodeText, which tries them in a fixed
 * order: byte-order mark, valid UTF-8, GB18030, then Latin-1, which cannot fail. ASCII-only case
 * helpers sit alongside.
 */
#include "core/TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace tarvo {

// The lead byte fixes the length (2 to 4) and its payload bits, and each follower must be
// 10xxxxxx. Example: C3 A9 gives cp = (0x03 << 6) | 0x29 = 0xE9 with len 2, so it is accepted.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      // A stray continuation byte (80–BF) or a lead of F8–FF.
      return false;
    }
    // A sequence cut off by the end of the input.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      return false;
    }
    i += len;
  }
  return true;
}

namespace {

struct IconvCloser {
  void operator()(iconv_t cd) const { iconv_close(cd); }
};

std::optional<std::string> Iconv(std::string_view bytes, const char* to, const char* from) {
  iconv_t raw = iconv_open(to, from);
  if (raw == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser> cd(raw);
  std::string out;
  // Starts at twice the input plus 16. On E2BIG it doubles and resumes at `used`, so output
  // already converted is kept.
  out.resize(bytes.size() * 2 + 16);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  size_t used = 0;
  while (true) {
    char* outPtr = out.data() + used;
    size_t outLeft = out.size() - used;
    // Once all input is consumed, a call with null input lets iconv write any closing shift
    // sequence.
    const size_t r = iconv(cd.get(), inLeft ? &in : nullptr, &inLeft, &outPtr, &outLeft);
    used = out.size() - outLeft;
    if (r != static_cast<size_t>(-1)) {
      if (inLeft == 0) break;
      continue;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    return std::nullopt;  // EILSEQ or EINVAL: not valid text in that set
  }
  out.resize(used);
  return out;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // Byte 0xE9 becomes C3 A9; bytes below 0x80 stay as they are.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> ConvertToUtf8(std::string_view bytes, const char* charset) {
  return Iconv(bytes, "UTF-8", charset);
}

std::optional<std::string> ConvertFromUtf8(std::string_view utf8, const char* charset) {
  return Iconv(utf8, charset, "UTF-8");
}

std::string DecodeText(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::string_view body = bytes.substr(2);
    if (body.size() % 2) body.remove_suffix(1);  // a stray last byte is no character
    // If the conversion fails, the body (without the mark) is kept as Latin-1.
    if (auto text = ConvertToUtf8(body, "UTF-16LE")) return *text;
    return Latin1ToUtf8(body);
  }
  // The UTF-8 mark is dropped before the validity check, so its three bytes never reach GB18030 or
  // Latin-1.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (IsValidUtf8(bytes)) return std::string(bytes);
  if (auto text = ConvertToUtf8(bytes, "GB18030")) return *text;
  return Latin1ToUtf8(bytes);
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Unequal lengths fail at once. Only A–Z are folded, so bytes of multi-byte UTF-8 must match
// exactly.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace tarvo
