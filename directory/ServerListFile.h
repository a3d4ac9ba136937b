#pragma once
// A read-only view of the server directory file, made for rebuilding a list of
// ten thousand servers in a few milliseconds. It reads by the rules of IniFile
// (sections and keys matched without regard to ASCII letter case, the first of
// duplicate names wins, names and values trimmed, a value in matching quotes
// returned without them, ";" lines and lines without "=" are no entries) but
// keeps only views into the text and one flat hash index per section, where
// IniFile keeps every line as editable strings.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

class ServerListFile {
 public:
  struct Entry {
    std::string_view key;
    std::string_view value;  // trimmed, quotes kept (as a section's lines read)
  };

  ServerListFile();
  ServerListFile(ServerListFile&&) noexcept;
  ServerListFile& operator=(ServerListFile&&) noexcept;
  ~ServerListFile();

  // Text in any encoding DecodeText accepts; a missing file has no sections.
  static ServerListFile Load(const std::filesystem::path& path);
  static ServerListFile Parse(std::string text);

  struct Section;

  // One section, looked up once and then read many times. An absent section reads
  // as an empty one.
  class SectionView {
   public:
    // Entries in file order (duplicates included).
    std::span<const Entry> Entries() const;
    // The value of `key` without enclosing quotes, or `def`.
    std::string_view Value(std::string_view key, std::string_view def) const;

   private:
    friend class ServerListFile;
    explicit SectionView(const Section* section) : section_(section) {}
    const Section* section_;
  };

  SectionView operator[](std::string_view section) const;

 private:

  std::unique_ptr<std::string> text_;  // owned apart so that moves keep the views valid
  std::vector<Section> sections_;
};

}  // namespace tarvo
