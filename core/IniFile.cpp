/*
 * Holds an INI file as a list of sections, each a list of lines, with case-folded indexes from
 * section name and key to their first occurrence. Parse fills the lists line by line with
 * ini::ClassifyLine, and reads go through FindSection and FindEntry. WriteString edits a line in
 * place or inserts one and keeps both indexes in step. Serialize emits unchanged lines from their
 * raw text and written ones as key=value.
 */
#include "core/IniFile.h"

#include <charconv>
#include <limits>

#include "core/FileIo.h"
#include "core/IniSyntax.h"
#include "core/TextCodec.h"

namespace tarvo {

using ini::LineParts;
using ini::Trim;
using ini::Unquote;

std::size_t IniFile::FoldedHash::operator()(std::string_view s) const noexcept {
  // Both functors fold only ASCII letters, so names that FoldedEqual finds equal always get the
  // same hash, as the map requires.
  return static_cast<std::size_t>(ini::FoldedHash(s));
}

bool IniFile::FoldedEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  return EqualsIgnoreAsciiCase(a, b);
}

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  // Index 0 is the headerless section, so the lines before any header, and every line of a file
  // without headers, land there.
  ini.sections_.push_back(Section{});  // lines before the first header
  ini::ForEachLine(text, [&ini](std::string_view rawLine) {
    const LineParts parts = ini::ClassifyLine(rawLine);
    if (parts.kind == LineParts::Kind::Header) {
      Section sec;
      sec.name = std::string(parts.name);
      sec.hasHeader = true;
      sec.lines.push_back(Line{std::string(rawLine), {}, {}, false, false});
      // try_emplace keeps the first section of a name in the index. A later duplicate keeps its
      // lines for Serialize but is never found by reads or writes.
      ini.sectionIndex_.try_emplace(sec.name, ini.sections_.size());
      ini.sections_.push_back(std::move(sec));
      return;
    }
    const bool entry = parts.kind == LineParts::Kind::Entry;
    ini.AddLine(ini.sections_.back(),
                Line{std::string(rawLine), std::string(parts.name), std::string(parts.value), entry, false});
  });
  return ini;
}

IniFile IniFile::Load(const std::filesystem::path& path) {
  const auto bytes = ReadFileBytes(path);
  if (!bytes) return IniFile{};
  return Parse(DecodeText(*bytes));
}

void IniFile::AddLine(Section& sec, Line line) {
  // As with sections, a duplicate key keeps its line, but the index points at the first one.
  if (line.entry) sec.keyIndex.try_emplace(line.key, sec.lines.size());
  sec.lines.push_back(std::move(line));
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  const auto it = sectionIndex_.find(name);
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Line* IniFile::FindEntry(std::string_view section, std::string_view key) const {
  const Section* sec = FindSection(section);
  if (!sec) return nullptr;
  const auto it = sec->keyIndex.find(key);
  return it == sec->keyIndex.end() ? nullptr : &sec->lines[it->second];
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  const Line* line = FindEntry(section, key);
  return std::string(line ? Unquote(line->value) : def);
}

// Example: " -0x10 " is trimmed, the minus is read, "0x" is stripped, and 10 in base 16 parses as
// 16, giving -16.
std::optional<std::int32_t> IniFile::ParseInteger(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // The size > 2 test leaves a bare "0x" in place, so from_chars stops at the x and the text is
  // rejected.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // from_chars takes a "-" of its own: the one sign has been read already.
  if (text.empty() || text.front() == '-') return std::nullopt;
  std::int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
  if (negative) v = -v;
  // Hexadecimal texts cover the unsigned range and wrap into 32 bits, as "0xFFFFFFFF" is -1.
  if (base == 16 && !negative && v <= std::numeric_limits<std::uint32_t>::max()) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  }
  // Decimal and negative hexadecimal values must fit int32: "2147483648" and "-0x80000001" both
  // give nullopt.
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(v);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const {
  const Line* line = FindEntry(section, key);
  if (!line) return def;
  // A value that is present but not an integer also gives def, so ReadInteger cannot tell it from
  // an absent key; ValueExists can.
  return ParseInteger(Unquote(line->value)).value_or(def);
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindEntry(section, key) != nullptr;
}

bool IniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* sec = FindSection(section)) {
    for (const Line& line : sec->lines) {
      if (line.entry) keys.push_back(line.key);
    }
  }
  return keys;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> values;
  if (const Section* sec = FindSection(section)) {
    for (const Line& line : sec->lines) {
      if (line.entry) values.emplace_back(line.key, line.value);
    }
  }
  return values;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // An IniFile loaded from a missing file has no sections, so the headerless section is made first
  // and index 0 keeps the meaning Parse gives it.
  if (sections_.empty()) sections_.push_back(Section{});
  auto sit = sectionIndex_.find(section);
  if (sit == sectionIndex_.end()) {
    Section sec;
    sec.name = std::string(section);
    sec.hasHeader = true;
    sec.lines.push_back(Line{"[" + sec.name + "]", {}, {}, false, false});
    sit = sectionIndex_.emplace(sec.name, sections_.size()).first;
    sections_.push_back(std::move(sec));
  }
  Section& sec = sections_[sit->second];
  // A changed key keeps its line and the key's spelling as it was read. Only the value is
  // replaced, and the line is then serialized as key=value.
  if (const auto kit = sec.keyIndex.find(key); kit != sec.keyIndex.end()) {
    Line& line = sec.lines[kit->second];
    line.value.assign(value);
    line.raw.clear();
    line.written = true;
    return;
  }
  // After the section's last non-blank line, so blank lines before the next header stay there.
  std::size_t at = sec.lines.size();
  while (at > 1 && !sec.lines[at - 1].written && Trim(sec.lines[at - 1].raw).empty()) --at;
  // Only blank lines follow `at`, so no indexed entry moves.
  sec.keyIndex.emplace(std::string(key), at);
  // Example: the lines ["[S]", "a=1", "", ""] give at = 2, so the new entry follows a=1 and both
  // blank lines stay before the next header. Written lines have an empty raw, which is why the
  // scan also stops at them. The at > 1 bound keeps the entry after the header line.
  sec.lines.insert(sec.lines.begin() + static_cast<std::ptrdiff_t>(at),
                   Line{{}, std::string(key), std::string(value), true, true});
}

std::string IniFile::Serialize() const {
  std::string out;
  for (const Section& sec : sections_) {
    for (const Line& line : sec.lines) {
      if (line.written) {
        out += line.key;
        out += '=';
        out += line.value;
      } else {
        out += line.raw;
      }
      // Every line, the last one included, ends in CR LF; an IniFile with no lines serializes to
      // an empty string.
      out += "\r\n";
    }
  }
  return out;
}

bool IniFile::Save(const std::filesystem::path& path, Durability durability) const {
  return WriteFileAtomic(path, Serialize(), 0600, durability);
}

}  // namespace tarvo
