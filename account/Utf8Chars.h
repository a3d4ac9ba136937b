#pragma once
// Character (code point) positions in UTF-8 text, for rules that count
// characters rather than bytes.
#include <cstddef>
#include <string_view>

namespace tarvo {

// Bytes taken by the first `count` characters of `text` (all of it when shorter).
// A continuation byte never starts a character, so a cut never splits one.
inline std::size_t Utf8PrefixBytes(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  while (i < text.size()) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == 0) break;
      --count;
    }
    ++i;
  }
  return i;
}

// `count` characters of `text` after the first `skip` ones.
inline std::string_view Utf8Substr(std::string_view text, std::size_t skip, std::size_t count) {
  text.remove_prefix(Utf8PrefixBytes(text, skip));
  return text.substr(0, Utf8PrefixBytes(text, count));
}

}  // namespace tarvo
