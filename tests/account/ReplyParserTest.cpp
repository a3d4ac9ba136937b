#include "account/ReplyParser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/FileIo.h"
#include "core/IniFile.h"
#include "tests/support/TempDir.h"

namespace tarvo {
namespace {

const char* const kSections[] = {"NASLIST", "NASINFO", "NASallow", "NASFZ", "NASPORT", "NASPROTO", "NASVIP", "NASAREA"};

struct Summary {
  std::string traffic, package, expiry;
};

TEST(AccountSummary, FieldsDefaultsAndExpiryCut) {
  struct Case {
    std::string reply;
    Summary want;
  };
  const std::vector<Case> cases = {
      {"1234yes|srvname,月付套餐|expiration,2025-03-01 23:59:59|comblimit,10GB|_nasname,a|",
       {"10GB", "月付套餐", "2025-03-01"}},
      // Keys may stand anywhere and in any order; the first occurrence counts.
      {"|comblimit,5GB|x|expiration,2025-3-1|srvname,A|srvname,B|", {"5GB", "A", "2025-3-1"}},
      {"1234no", {"未能获取", "未能获取", "未能获取"}},
      // 9 characters stay whole, 10 stay whole, 11 are cut to 10.
      {"|expiration,123456789|", {"未能获取", "未能获取", "123456789"}},
      {"|expiration,1234567890|", {"未能获取", "未能获取", "1234567890"}},
      {"|expiration,12345678901|", {"未能获取", "未能获取", "1234567890"}},
      // The cut counts characters, not bytes.
      {"|expiration,二〇二五年三月一日到期|", {"未能获取", "未能获取", "二〇二五年三月一日到"}},
      // A value without a closing "|" is empty.
      {"|srvname,年付", {"未能获取", "", "未能获取"}},
      {"|comblimit,|", {"", "未能获取", "未能获取"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    TAppState state;
    state.TrafficLeft = state.PackageName = state.ExpiryDate = "stale";
    ParseAccountSummary(state, c.reply);
    EXPECT_EQ(state.TrafficLeft, c.want.traffic);
    EXPECT_EQ(state.PackageName, c.want.package);
    EXPECT_EQ(state.ExpiryDate, c.want.expiry);
  }
}

TEST(LoadText, RoundsHalfToEvenAndMarksUnknownLoad) {
  const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> cases = {
      {{"1", "8"}, "12%"},  {{"3", "8"}, "38%"},   {{"2", "3"}, "67%"},   {{"0", "50"}, "0%"},
      {{"50", "50"}, "100%"}, {{"120", "100"}, "120%"}, {{"1", "200"}, "0%"}, {{"2147483647", "1"}, "214748364700%"},
      {{"5", "0"}, "-"},    {{"5", "abc"}, "-"},   {{"abc", "5"}, "-"},   {{"", "5"}, "-"},
      {{"5", ""}, "-"},     {{"1", "8 "}, "-"},    {{"1", "2147483648"}, "-"}, {{"0x10", "20"}, "-"},
  };
  for (const auto& [counts, want] : cases) {
    EXPECT_EQ(LoadText(counts.first, counts.second), want) << counts.first << "/" << counts.second;
  }
}

class ServerDirectory : public ::testing::Test {
 protected:
  ServerDirectory() { state.ServerListPath = (dir / "tvsv").string(); }
  void Parse(std::string_view reply) { ParseServerDirectory(state, reply); }
  IniFile File() const { return IniFile::Load(state.ServerListPath); }

  test::TempDir dir;
  TAppState state;
};

TEST_F(ServerDirectory, TwoRecordsFillEverySection) {
  Parse("1234yes|srvname,月付|_nasname,hk1|IP,10.0.0.1|port,1723|proto,12|info,香港一号|allow,0|maxusers,8|"
        "onlineusers,1|VIP,yes|area,香港;"
        // Fields in another order, no leading or trailing "|", unknown keys ignored.
        "area,华东|VIP,no|onlineusers,3|maxusers,8|allow,-1|info,上海|proto,34|port,1194|IP,10.0.0.2|nasname,sh2|x,y");
  const IniFile f = File();
  for (const char* section : kSections) {
    EXPECT_EQ(f.ReadSection(section), (std::vector<std::string>{"hk1", "sh2"})) << section;
  }
  const std::vector<std::pair<std::string, std::string>> hk = {
      {"NASLIST", "10.0.0.1"}, {"NASINFO", "香港一号"}, {"NASallow", "0"}, {"NASFZ", "12%"},
      {"NASPORT", "1723"},     {"NASPROTO", "12"},      {"NASVIP", "yes"}, {"NASAREA", "香港"}};
  const std::vector<std::pair<std::string, std::string>> sh = {
      {"NASLIST", "10.0.0.2"}, {"NASINFO", "上海"}, {"NASallow", "-1"}, {"NASFZ", "38%"},
      {"NASPORT", "1194"},     {"NASPROTO", "34"},  {"NASVIP", "no"},   {"NASAREA", "华东"}};
  for (const auto& [section, value] : hk) EXPECT_EQ(f.ReadString(section, "hk1", "?"), value) << section;
  for (const auto& [section, value] : sh) EXPECT_EQ(f.ReadString(section, "sh2", "?"), value) << section;
  // The file is UTF-8 text, so Chinese names and regions survive byte for byte.
  EXPECT_NE(ReadFileBytes(state.ServerListPath)->find("hk1=香港\r\n"), std::string::npos);
}

TEST_F(ServerDirectory, SameNameTwiceKeepsTheSecond) {
  Parse("_nasname,a|IP,1.1.1.1|area,旧|maxusers,10|onlineusers,5;nasname,b|IP,2.2.2.2;"
        "nasname,a|IP,3.3.3.3|area,新|maxusers,10|onlineusers,1");
  const IniFile f = File();
  EXPECT_EQ(f.ReadSection("NASLIST"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(f.ReadString("NASLIST", "a", ""), "3.3.3.3");
  EXPECT_EQ(f.ReadString("NASAREA", "a", ""), "新");
  EXPECT_EQ(f.ReadString("NASFZ", "a", ""), "10%");
}

TEST_F(ServerDirectory, IncompleteAndEmptyRecordsDoNotStopTheParse) {
  Parse("_;"                                          // empty record
        "IP,9.9.9.9|port,1;"                          // nothing to key it by
        "nasname,|IP,8.8.8.8;"                        // empty name
        "nasname,[NASINFO]|IP,7.7.7.7;"               // would read back as a section header
        "nasname,a=b|IP,6.6.6.6;"                     // would read back as key "a"
        "nasname, pad |IP,6.6.6.7;"                    // would read back trimmed
        "nasname,bare;"                               // every other key missing
        "nasname,odd|IP,1.2.3.4|maxusers,0|onlineusers,3;"
        "nasname,text|maxusers,many|onlineusers,3;"
        "nasname,ok|IP,5.6.7.8|maxusers,2|onlineusers,1;");  // ends with ";"
  const IniFile f = File();
  for (const char* section : kSections) {
    EXPECT_EQ(f.ReadSection(section), (std::vector<std::string>{"bare", "odd", "text", "ok"})) << section;
  }
  // A missing key is an empty value, never text from elsewhere in the record.
  for (const char* section : {"NASLIST", "NASINFO", "NASallow", "NASPORT", "NASPROTO", "NASVIP", "NASAREA"}) {
    EXPECT_EQ(f.ReadString(section, "bare", "?"), "") << section;
  }
  EXPECT_EQ(f.ReadString("NASFZ", "bare", "?"), "-");
  EXPECT_EQ(f.ReadString("NASFZ", "odd", "?"), "-");
  EXPECT_EQ(f.ReadString("NASFZ", "text", "?"), "-");
  EXPECT_EQ(f.ReadString("NASFZ", "ok", "?"), "50%");
  EXPECT_EQ(f.ReadString("NASLIST", "ok", "?"), "5.6.7.8");
}

TEST_F(ServerDirectory, RecordBoundaries) {
  // Without "_" the whole reply is the directory; line breaks of any kind end a record too.
  Parse("nasname,a|IP,1.1.1.1\r\nnasname,b|IP,2.2.2.2\nnasname,c|IP,3.3.3.3\rnasname,d|IP,4.4.4.4|\r\n");
  const IniFile f = File();
  EXPECT_EQ(f.ReadSectionValues("NASLIST"),
            (std::vector<std::pair<std::string, std::string>>{
                {"a", "1.1.1.1"}, {"b", "2.2.2.2"}, {"c", "3.3.3.3"}, {"d", "4.4.4.4"}}));
  // The directory starts after the first "_", wherever it stands; later ones belong to values.
  Parse("1234yes|srvname,x_|nasname,e_1|IP,5.5.5.5");
  EXPECT_EQ(File().ReadString("NASLIST", "e_1", ""), "5.5.5.5");
}

TEST_F(ServerDirectory, RefreshKeepsEarlierServersAndUpdatesInPlace) {
  Parse("_nasname,a|IP,1.1.1.1|maxusers,4|onlineusers,1;nasname,b|IP,2.2.2.2");
  Parse("_nasname,c|IP,3.3.3.3;nasname,a|IP,1.1.1.9|maxusers,4|onlineusers,3");
  const IniFile f = File();
  EXPECT_EQ(f.ReadSectionValues("NASLIST"), (std::vector<std::pair<std::string, std::string>>{
                                                 {"a", "1.1.1.9"}, {"b", "2.2.2.2"}, {"c", "3.3.3.3"}}));
  EXPECT_EQ(f.ReadString("NASFZ", "a", ""), "75%");
  EXPECT_EQ(f.ReadString("NASFZ", "b", ""), "-");
}

}  // namespace
}  // namespace tarvo
