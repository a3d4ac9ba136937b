#pragma once
// INI files with the rules of Windows private-profile files: section and key names
// compared without regard to ASCII letter case, the first of duplicate names wins,
// integers decimal or "0x" hexadecimal, a changed key keeps its place in the file,
// a new key goes after the last line of its section and a new section at the end,
// an empty value is written "Key=". Lines that are not entries (comments, blank
// lines, text without "=") are kept as they stand.
//
// The whole file is held in memory; changes are made there and written with one
// Save, so writing many keys costs one file write, not one per key.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/FileIo.h"

namespace tarvo {

class IniFile {
 public:
  IniFile() = default;

  // Parses text (already UTF-8). Load reads a file in any encoding DecodeText
  // accepts; a missing or unreadable file gives an empty IniFile.
  static IniFile Parse(std::string_view text);
  static IniFile Load(const std::filesystem::path& path);

  // The value of `key`, or `def` when the section or key is absent. A value in
  // matching single or double quotes is returned without them.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  // Decimal or "0x" hexadecimal 32-bit integer; anything else gives `def`.
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  bool SectionExists(std::string_view section) const;

  // Key names of a section in file order (duplicates included, as stored).
  std::vector<std::string> ReadSection(std::string_view section) const;
  // (key, value) pairs of a section in file order.
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;

  // Replaces the key's value in place, or appends "key=value" at the end of the
  // section (the section itself is appended at the end of the file when absent).
  void WriteString(std::string_view section, std::string_view key, std::string_view value);

  // The file as UTF-8 text with CR LF line ends.
  std::string Serialize() const;
  // Writes atomically (see WriteFileAtomic); false on failure.
  bool Save(const std::filesystem::path& path, Durability durability = Durability::kSurvivesCrash) const;

  static std::optional<std::int32_t> ParseInteger(std::string_view text);

 private:
  // Hashing and comparison that ignore ASCII letter case, so lookups by
  // string_view need no folded copy of the name.
  struct FoldedHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept;
  };
  struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
  };
  template <typename T>
  using FoldedMap = std::unordered_map<std::string, T, FoldedHash, FoldedEqual>;

  struct Line {
    std::string raw;    // the line as read; empty once an entry is written, which is then "key=value"
    std::string key;    // trimmed key; empty for a line that is not an entry
    std::string value;  // trimmed value
    bool entry = false;
    bool written = false;
  };
  struct Section {
    std::string name;  // empty for the lines before the first header
    bool hasHeader = false;
    std::vector<Line> lines;
    FoldedMap<std::size_t> keyIndex;  // key -> its first entry
  };

  const Section* FindSection(std::string_view name) const;
  const Line* FindEntry(std::string_view section, std::string_view key) const;
  void AddLine(Section& sec, Line line);

  std::vector<Section> sections_;
  FoldedMap<std::size_t> sectionIndex_;  // name -> its first section
};

}  // namespace tarvo
