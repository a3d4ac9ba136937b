#pragma once
// The line syntax of INI files, shared by the editable IniFile and the read-only
// views made for large files, so that both read a file by the same rules.
#include <cstdint>
#include <string_view>

namespace tarvo::ini {

// Blanks (space, tab, CR, LF) removed at both ends.
std::string_view Trim(std::string_view s);

// A value in matching single or double quotes, without them.
std::string_view Unquote(std::string_view value);

// FNV-1a over the bytes with ASCII letters folded to lower case, so names that
// differ only in letter case hash alike.
std::uint64_t FoldedHash(std::string_view s);

struct LineParts {
  enum class Kind { Other, Header, Entry };
  Kind kind = Kind::Other;
  std::string_view name;   // section name (Header) or key (Entry), trimmed
  std::string_view value;  // trimmed value (Entry), quotes kept
};

// What one line (without its line break) is: "[name]" a section header; "key=value"
// an entry, unless it begins with ";" (a comment); anything else is kept as text.
LineParts ClassifyLine(std::string_view line);

// Calls `fn(line)` for every line of `text`; lines end at CR, LF or CR LF.
template <typename Fn>
void ForEachLine(std::string_view text, Fn&& fn) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      fn(text.substr(pos));
      return;
    }
    fn(text.substr(pos, end - pos));
    pos = end + 1;
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
}

}  // namespace tarvo::ini
