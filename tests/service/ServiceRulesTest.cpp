/*
 * Tests the service's input checks: text rules for directory and summary fields, node names, the
 * command-line argument parsers and the form-body decoder. Each test runs a table of good and bad
 * inputs through one function, and streams the input into the failure message so a failing case
 * names itself.
 */
#include <gtest/gtest.h>

#include "service/FieldRules.h"
#include "service/FormBody.h"

namespace tarvo::service {
namespace {

TEST(FieldRules, TextThatWouldBreakTheReplyIsRefused) {
  struct Case {
    std::string value;
    bool field;    // may stand in a directory field
    bool summary;  // may stand in a summary field
  } cases[] = {
      {"香港 CN2, 游戏专线", true, true},
      {"", true, true},
      {"a|b", false, false},
      {"a;b", false, false},
      {"a\rb", false, false},
      {"a\nb", false, false},
      {"2026_01_01", true, false},  // the first "_" starts the directory
      {"\xff\xfe", false, false},   // not UTF-8, which the reply declares
  };
  for (const auto& c : cases) {
    // The checks return an optional error, so an empty result means the text is accepted; negating
    // has_value turns that into the expected bool.
    EXPECT_EQ(!CheckFieldText("v", c.value).has_value(), c.field) << c.value;
    EXPECT_EQ(!CheckSummaryText("v", c.value).has_value(), c.summary) << c.value;
  }
}

TEST(FieldRules, NodeNamesMustSurviveAsDirectoryFileKeys) {
  for (const char* good : {"香港01", "Tokyo 2", "a,b"}) EXPECT_FALSE(CheckNodeName(good)) << good;
  for (const char* bad : {"", "a=b", " lead", "trail ", "[x]", ";x", "a|b"}) EXPECT_TRUE(CheckNodeName(bad)) << bad;
}

TEST(FieldRules, ArgumentParsers) {
  EXPECT_EQ(ParsePort("1"), 1);
  EXPECT_EQ(ParsePort("65535"), 65535);
  // The last case is larger than any 64-bit integer, so an overflow must be refused rather than
  // wrapped.
  for (const char* bad : {"0", "65536", "-1", "+80", " 80", "80a", "", "99999999999999999999"})
    EXPECT_FALSE(ParsePort(bad)) << bad;

  EXPECT_EQ(ParseUserCount("0"), 0);
  EXPECT_EQ(ParseUserCount("2147483647"), 2147483647);
  for (const char* bad : {"-1", "2147483648", "1.5", ""}) EXPECT_FALSE(ParseUserCount(bad)) << bad;

  EXPECT_EQ(ParseAllowFlag("0"), 0);
  EXPECT_EQ(ParseAllowFlag("-1"), -1);
  EXPECT_FALSE(ParseAllowFlag("1"));
  EXPECT_EQ(ParseVip("yes"), true);
  EXPECT_EQ(ParseVip("no"), false);
  EXPECT_FALSE(ParseVip("YES"));

  for (const char* good : {"1", "4", "1234", "31"}) EXPECT_TRUE(IsLinkTypeDigits(good)) << good;
  for (const char* bad : {"", "0", "5", "12a", "1 2"}) EXPECT_FALSE(IsLinkTypeDigits(bad)) << bad;

  for (const char* good : {"127.0.0.1", "0.0.0.0", "255.255.255.255"}) EXPECT_TRUE(IsDottedIPv4(good)) << good;
  for (const char* bad : {"1.2.3", "256.1.1.1", "01.2.3.4", "1.2.3.4.5", "0x7f.0.0.1", "localhost", "::1", ""})
    EXPECT_FALSE(IsDottedIPv4(bad)) << bad;
  // The nine-byte view holds a valid address, then a NUL, then more bytes; it must fail, so the
  // check reads the whole view rather than stopping at the NUL.
  EXPECT_FALSE(IsDottedIPv4(std::string_view("1.2.3.4\0x", 9)));
}

TEST(FormBody, DecodesFieldsAndRejectsBrokenEscapes) {
  // Here '+' decodes to a space, %26 and %3D decode to '&' and '=', an empty pair between '&&'
  // does not fail the parse, and only the first '=' splits a name from its value.
  const auto fields = ParseFormBody("username=%E7%8E%A9%E5%AE%B6&password=a+b%26c%3D&&flag&x=1=2");
  ASSERT_TRUE(fields);
  EXPECT_EQ(FormValue(*fields, "username"), "玩家");
  EXPECT_EQ(FormValue(*fields, "password"), "a b&c=");
  EXPECT_EQ(FormValue(*fields, "flag"), "");  // a field without "=" has an empty value
  EXPECT_EQ(FormValue(*fields, "x"), "1=2");
  EXPECT_FALSE(FormValue(*fields, "missing"));

  const auto twice = ParseFormBody("username=first&username=second");
  ASSERT_TRUE(twice);
  EXPECT_EQ(FormValue(*twice, "username"), "first");

  // A '%' needs two hex digits after it, in names as well as values.
  for (const char* bad : {"password=%", "password=%4", "password=%zz", "%G0=x"}) EXPECT_FALSE(ParseFormBody(bad)) << bad;
  EXPECT_TRUE(ParseFormBody(""));
}

}  // namespace
}  // namespace tarvo::service
