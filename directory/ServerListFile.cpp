/*
 * Parses the directory text once into sections of key/value views and gives each section a hash
 * index for lookups that ignore ASCII letter case. Parse moves the text into the heap string,
 * records header and entry lines in file order, and then builds every section's index. SectionView
 * reads from those structures without copying. Every view points into text_, so it is valid only
 * while its ServerListFile lives.
 */
#include "directory/ServerListFile.h"

#include <bit>
#include <cstdint>

#include "core/FileIo.h"
#include "core/IniSyntax.h"
#include "core/TextCodec.h"

namespace tarvo {

struct ServerListFile::Section {
  std::string_view name;
  std::vector<Entry> entries;
  std::vector<std::uint32_t> slots;  // open addressing: entry index + 1, 0 for free

  void BuildIndex() {
    // Capacity is a power of two above twice the entry count, so at least one slot stays free and
    // probing always ends; for example, 5 entries give bit_ceil(11) = 16 and mask 15.
    std::size_t capacity = std::bit_ceil(entries.size() * 2 + 1);
    slots.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
      for (std::size_t at = ini::FoldedHash(entries[i].key) & mask;; at = (at + 1) & mask) {
        if (slots[at] == 0) {
          slots[at] = i + 1;
          break;
        }
        // A later key that folds equal to an indexed one gets no slot, so Lookup returns the
        // first, while Entries() still lists both.
        if (EqualsIgnoreAsciiCase(entries[slots[at] - 1].key, entries[i].key)) break;  // first one wins
      }
    }
  }

  const Entry* Lookup(std::string_view key) const {
    if (slots.empty()) return nullptr;
    const std::size_t mask = slots.size() - 1;
    // Linear probing stops at the first free slot, and the key is hashed with the same folded hash
    // as BuildIndex, so spellings that differ only in case start at the same slot.
    for (std::size_t at = ini::FoldedHash(key) & mask; slots[at] != 0; at = (at + 1) & mask) {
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
  ini::ForEachLine(all, [&](std::string_view line) {
    const ini::LineParts parts = ini::ClassifyLine(line);
    if (parts.kind == ini::LineParts::Kind::Header) {
      // current is taken after emplace_back, so a reallocation that moves the earlier sections
      // cannot leave it dangling.
      current = &file.sections_.emplace_back(Section{parts.name, {}, {}});
    } else if (parts.kind == ini::LineParts::Kind::Entry && current) {
      current->entries.push_back(Entry{parts.name, parts.value});
    }
  });
  // Indexes are built only after the whole text is read, since each entries vector keeps growing
  // until the next header.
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
  return e ? ini::Unquote(e->value) : def;
}

}  // namespace tarvo
