// The directory file's fast reader must read exactly what the INI engine reads,
// or a hand-edited or odd file would list other servers than the client writes.
#include "directory/ServerListFile.h"

#include <gtest/gtest.h>

#include "core/IniFile.h"

namespace tarvo {
namespace {

constexpr std::string_view kOddFile =
    "stray=before any section\r\n"
    "[naslist]\r\n"
    "  节点A  =  10.0.0.1  \r\n"
    "; 节点X=10.9.9.9\r\n"
    "no equals sign here\r\n"
    "Node-b=10.0.0.2\n"
    "NODE-B=10.0.0.3\r"
    "=10.0.0.4\r\n"
    "[NASINFO]\r\n"
    "节点A=\"quoted text\"\r\n"
    "node-B='single'\r\n"
    "Node-C=\"unbalanced\r\n"
    "[NASLIST]\r\n"
    "late=10.0.0.9\r\n"
    "[ NASFZ \r\n"
    "节点A=12%\r\n";

TEST(ServerListFileTest, ReadsWhatTheIniEngineReads) {
  const IniFile ini = IniFile::Parse(kOddFile);
  const ServerListFile fast = ServerListFile::Parse(std::string(kOddFile));

  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& e : fast["NASLIST"].Entries()) entries.emplace_back(e.key, e.value);
  EXPECT_EQ(entries, ini.ReadSectionValues("NASLIST"));
  EXPECT_EQ(entries.size(), 4u);  // 节点A, Node-b, NODE-B and the empty name

  const struct {
    const char* section;
    const char* key;
  } lookups[] = {
      {"NASLIST", "节点a"},  {"naslist", "node-b"}, {"NASLIST", "NODE-B"}, {"NASLIST", ""},
      {"NASLIST", "late"},   {"NASLIST", "节点X"},  {"NASINFO", "节点A"},  {"NASINFO", "NODE-b"},
      {"NASINFO", "Node-C"}, {"NASFZ", "节点A"},    {"NASVIP", "节点A"},   {"", "stray"},
  };
  for (const auto& l : lookups) {
    EXPECT_EQ(std::string(fast[l.section].Value(l.key, "<none>")), ini.ReadString(l.section, l.key, "<none>"))
        << "[" << l.section << "] " << l.key;
  }
}

TEST(ServerListFileTest, MovedFileKeepsItsViews) {
  ServerListFile small = ServerListFile::Parse("[S]\nk=v\n");  // short enough for in-place string storage
  ServerListFile moved = std::move(small);
  EXPECT_EQ(moved["S"].Value("k", ""), "v");
}

}  // namespace
}  // namespace tarvo
