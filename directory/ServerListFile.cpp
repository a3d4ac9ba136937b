#include "directory/ServerListFile.h"

#include <bit>

#include "core/FileIo.h"
#include "core/TextCodec.h"

namespace tarvo {

namespace {

std::string_view Trim(std::string_view s) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// FNV-1a over the ASCII-folded bytes, so that names differing only in letter case
// meet in the same slot.
std::uint32_t FoldedHash(std::string_view s) {
  std::uint32_t h = 2166136261u;
  for (const char c : s) {
    h ^= static_cast<unsigned char>(FoldAscii(c));
    h *= 16777619u;
  }
  return h;
}

}  // namespace

struct ServerListFile::Section {
  std::string_view name;
  std::vector<Entry> entries;
  std::vector<std::uint32_t> slots;  // open addressing: entry index + 1, 0 for free

  void BuildIndex() {
    std::size_t capacity = std::bit_ceil(entries.size() * 2 + 1);
    slots.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
      for (std::size_t at = FoldedHash(entries[i].key) & mask;; at = (at + 1) & mask) {
        if (slots[at] == 0) {
          slots[at] = i + 1;
          break;
        }
        if (EqualsIgnoreAsciiCase(entries[slots[at] - 1].key, entries[i].key)) break;  // first one wins
      }
    }
  }

  const Entry* Lookup(std::string_view key) const {
    if (slots.empty()) return nullptr;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = FoldedHash(key) & mask; slots[at] != 0; at = (at + 1) & mask) {
      const Entry& e = entries[slots[at] - 1];
      if (EqualsIgnoreAsciiCase(e.key, key)) return &e;
    }
    return nullptr;
  }
};

ServerListFile::ServerListFile() : text_(std::make_unique<std::string>()) {}
ServerListFile::ServerListFile(ServerListFile&&) noexcept = default;
ServerListFile& ServerListFile::operator=(ServerListFile&&) noexcept = default;
ServerListFile::~ServerListFile() = default;

ServerListFile ServerListFile::Load(const std::filesystem::path& path) {
  const auto bytes = ReadFileBytes(path);
  return bytes ? Parse(DecodeText(*bytes)) : ServerListFile{};
}

ServerListFile ServerListFile::Parse(std::string text) {
  ServerListFile file;
  *file.text_ = std::move(text);
  const std::string_view all = *file.text_;
  Section* current = nullptr;  // lines before the first header belong to no section
  std::size_t pos = 0;
  while (pos < all.size()) {
    std::size_t end = all.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = Trim(all.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      file.sections_.push_back(Section{Trim(line.substr(1, close == std::string_view::npos ? close : close - 1)), {}, {}});
      current = &file.sections_.back();
      continue;
    }
    const std::size_t eq = line.find('=');
    if (!current || eq == std::string_view::npos || line.front() == ';') continue;
    current->entries.push_back(Entry{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))});
  }
  for (Section& s : file.sections_) s.BuildIndex();
  return file;
}

ServerListFile::SectionView ServerListFile::operator[](std::string_view name) const {
  for (const Section& s : sections_) {
    if (EqualsIgnoreAsciiCase(s.name, name)) return SectionView(&s);
  }
  return SectionView(nullptr);
}

std::span<const ServerListFile::Entry> ServerListFile::SectionView::Entries() const {
  return section_ ? std::span<const Entry>(section_->entries) : std::span<const Entry>();
}

std::string_view ServerListFile::SectionView::Value(std::string_view key, std::string_view def) const {
  const Entry* e = section_ ? section_->Lookup(key) : nullptr;
  return e ? Unquote(e->value) : def;
}

}  // namespace tarvo
