#include "core/IniFile.h"

#include <gtest/gtest.h>

#include "core/FileIo.h"
#include "tests/support/TempDir.h"

namespace tarvo {
namespace {

TEST(IniFile, ReadRules) {
  const IniFile ini = IniFile::Parse(
      "; comment=not a key\r\n"
      "[Tarvo]\r\n"
      "  WebUrl = http://a.example \r\n"
      "LoginServerCount=2\n"
      "Hex=0x1F\n"
      "Neg=-7\n"
      "Bad=12abc\n"
      "Empty=\n"
      "Quoted=\"x y\"\n"
      "webUrl=second wins never\n"
      "no equals sign here\n"
      "[tarvo]\n"
      "Later=duplicate section is not read\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"tarvo", "weburl", "http://a.example"},   // names fold case, value trimmed
      {"TARVO", "WEBURL", "http://a.example"},   // first of duplicate keys wins
      {"tarvo", "Empty", ""},                     // present but empty: not the default
      {"tarvo", "Quoted", "x y"},
      {"tarvo", "Missing", "dflt"},
      {"tarvo", "Later", "dflt"},                 // the first section of a name is the one read
      {"nosuch", "WebUrl", "dflt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.expected) << c.section << "/" << c.key;
  }
  EXPECT_EQ(ini.ReadInteger("tarvo", "LoginServerCount", 0), 2);
  EXPECT_EQ(ini.ReadInteger("tarvo", "Hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("tarvo", "Neg", 0), -7);
  EXPECT_EQ(ini.ReadInteger("tarvo", "Bad", 5), 5);
  EXPECT_EQ(ini.ReadInteger("tarvo", "Empty", 5), 5);
  EXPECT_EQ(ini.ReadInteger("tarvo", "Missing", 9), 9);
  EXPECT_EQ(ini.ReadSection("tarvo"),
            (std::vector<std::string>{"WebUrl", "LoginServerCount", "Hex", "Neg", "Bad", "Empty", "Quoted", "webUrl"}));
}

TEST(IniFile, IntegerTexts) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {{"0", 0},       {"42", 42},           {"+3", 3},         {"0x10", 16},
               {"0XfF", 255},  {"0xFFFFFFFF", -1},   {"2147483647", 2147483647},
               {"2147483648", std::nullopt},          {"0x", std::nullopt},
               {"", std::nullopt}, {"1.5", std::nullopt}, {"$10", std::nullopt},
               // One sign at most, and only in front of the whole number.
               {"--5", std::nullopt}, {"+-5", std::nullopt}, {"-+5", std::nullopt},
               {"0x-5", std::nullopt}, {"0x+5", std::nullopt}, {"-0x10", -16}};
  for (const auto& c : cases) EXPECT_EQ(IniFile::ParseInteger(c.text), c.value) << c.text;
}

TEST(IniFile, WritesInPlaceAppendsAtSectionEndAndKeepsOtherLines) {
  IniFile ini = IniFile::Parse(
      "[a]\r\n"
      "x=1\r\n"
      "; note\r\n"
      "y=2\r\n"
      "\r\n"
      "[b]\r\n"
      "z=3\r\n");
  ini.WriteString("A", "X", "10");        // replaced where it stands, key spelling kept
  ini.WriteString("a", "new", "");        // appended after y, before the blank line
  ini.WriteString("c", "k", "v");         // new section at the end
  ini.WriteString("b", "z", "三");
  EXPECT_EQ(ini.Serialize(),
            "[a]\r\nx=10\r\n; note\r\ny=2\r\nnew=\r\n\r\n[b]\r\nz=三\r\n[c]\r\nk=v\r\n");
  EXPECT_EQ(ini.ReadString("a", "NEW", "d"), "");
  EXPECT_EQ(ini.ReadString("c", "k", "d"), "v");
}

TEST(IniFile, ReadsUtf16Utf8AndGbkFiles) {
  test::TempDir dir;
  // "[加速模式]\r\n全部加速=AllToRemoteGW\r\n" in three encodings.
  const std::string utf8 = "[\xE5\x8A\xA0\xE9\x80\x9F\xE6\xA8\xA1\xE5\xBC\x8F]\r\n\xE5\x85\xA8\xE9\x83\xA8\xE5\x8A\xA0\xE9\x80\x9F=AllToRemoteGW\r\n";
  const std::string gbk = "[\xBC\xD3\xCB\xD9\xC4\xA3\xCA\xBD]\r\n\xC8\xAB\xB2\xBF\xBC\xD3\xCB\xD9=AllToRemoteGW\r\n";
  std::string utf16 = "\xFF\xFE";
  for (const char16_t c : std::u16string(u"[加速模式]\r\n全部加速=AllToRemoteGW\r\n")) {
    utf16.push_back(static_cast<char>(c & 0xFF));
    utf16.push_back(static_cast<char>(c >> 8));
  }
  for (const std::string& bytes : {utf8, gbk, utf16, "\xEF\xBB\xBF" + utf8}) {
    ASSERT_TRUE(WriteFileAtomic(dir / "f.ini", bytes));
    const IniFile ini = IniFile::Load(dir / "f.ini");
    EXPECT_EQ(ini.ReadSection("加速模式"), std::vector<std::string>{"全部加速"});
    EXPECT_EQ(ini.ReadString("加速模式", "全部加速", ""), "AllToRemoteGW");
  }
}

TEST(IniFile, MissingFileIsEmptyAndSaveReplacesAtomically) {
  test::TempDir dir;
  IniFile ini = IniFile::Load(dir / "absent.ini");
  EXPECT_FALSE(ini.SectionExists("x"));
  ini.WriteString("userinfo", "username", "bob");
  ASSERT_TRUE(ini.Save(dir / "u.ini"));
  EXPECT_EQ(*ReadFileBytes(dir / "u.ini"), "[userinfo]\r\nusername=bob\r\n");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  // A folder that cannot be written leaves the old file and reports failure.
  EXPECT_FALSE(ini.Save(dir / "no-such-dir" / "u.ini"));
}

}  // namespace
}  // namespace tarvo
