#include "core/TextCodec.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(TextCodec, Utf8Validation) {
  EXPECT_TRUE(IsValidUtf8("plain"));
  EXPECT_TRUE(IsValidUtf8("中国"));
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong "/"
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(IsValidUtf8("\xE4\xB8"));          // cut short
  EXPECT_FALSE(IsValidUtf8("\xD6\xD0\xB9\xFA"));  // "中国" in GBK
}

TEST(TextCodec, DecodeTextPicksTheEncoding) {
  EXPECT_EQ(DecodeText("\xD6\xD0\xB9\xFA"), "中国");
  EXPECT_EQ(DecodeText("\xEF\xBB\xBF" "abc"), "abc");
  EXPECT_EQ(DecodeText(std::string("\xFF\xFE\x2D\x4E\xFD\x56", 6)), "中国");
  EXPECT_EQ(DecodeText(std::string("\xFF\xFE" "a\0b", 5)), "a");  // odd last byte dropped
  EXPECT_EQ(DecodeText("\xFF"), "\xC3\xBF");  // no encoding fits: kept byte for byte
}

TEST(TextCodec, AsciiCaseFolding) {
  EXPECT_EQ(AsciiLower("QQ.EXE 中文 Ä"), "qq.exe 中文 Ä");
  EXPECT_TRUE(EqualsIgnoreAsciiCase("NASLIST", "naslist"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase("a", "ab"));
}

}  // namespace
}  // namespace tarvo
