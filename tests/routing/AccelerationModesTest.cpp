/*
 * Checks that a route-set file yields its acceleration modes in file order, each with a gateway
 * mode and an optional description, in every encoding the file may be stored in. It also checks
 * which mode names get a setup button. The first test writes the same text as GBK, UTF-8 and
 * UTF-16LE with a byte-order mark to one path and loads it each time. A path that was never
 * written loads as a file with no modes.
 */
#include "routing/AccelerationModes.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/TextCodec.h"
#include "tests/support/TempDir.h"

namespace tarvo {
namespace {

// Three modes in an order no sort would give, one without a description, and a
// mode section whose route lines must not be taken for modes.
constexpr std::string_view kRouteSet =
    "[加速模式]\r\n"
    "智能分流=MeToLocalGW\r\n"
    "全部加速=AllToRemoteGW\r\n"
    "程序加速=MeToRemoteGW\r\n"
    "\r\n"
    "[加速模式说明]\r\n"
    "智能分流=列表中的网络直连\r\n"
    "全部加速=全部网络流量经过加速通道\r\n"
    "\r\n"
    "[智能分流]\r\n"
    "10.0.0.0=255.0.0.0\r\n";

// Binary mode writes the bytes as given, so CR LF pairs and the encoded text reach the file
// unchanged. The temporary stream closes at the end of the statement, so the file is complete
// before Load reads it.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(AccelerationModesTest, ReadsModesInFileOrderInEveryEncodingTheFileComesIn) {
  const std::string gbk = ConvertFromUtf8(kRouteSet, "GBK").value();
  const std::string utf16 = "\xFF\xFE" + ConvertFromUtf8(kRouteSet, "UTF-16LE").value();
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"gbk", gbk}, {"utf8", std::string(kRouteSet)}, {"utf16le-bom", utf16}};

  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir / "tvrt", c.bytes);
    const RouteSetFile file = RouteSetFile::Load(dir / "tvrt");
    // The names must come in file order, not sorted, and the route line of the [智能分流] section must
    // not be taken for a mode.
    EXPECT_EQ(file.ModeNames(), (std::vector<std::string>{"智能分流", "全部加速", "程序加速"}));
    EXPECT_EQ(file.GatewayModeOf("智能分流"), "MeToLocalGW");
    EXPECT_EQ(file.DescriptionOf("全部加速"), "全部网络流量经过加速通道");
    EXPECT_EQ(file.DescriptionOf("程序加速"), "");  // listed without a description
    EXPECT_EQ(file.GatewayModeOf("游戏加速"), "");  // not listed at all
    // Text() gives the decoded text with its CR LF kept, so the same UTF-8 search finds the
    // section in all three encodings.
    EXPECT_NE(file.Text().find("[智能分流]\r\n10.0.0.0=255.0.0.0"), std::string::npos);
  }
}

TEST(AccelerationModesTest, MissingFileHasNoModes) {
  test::TempDir dir;
  const RouteSetFile file = RouteSetFile::Load(dir / "absent");
  EXPECT_TRUE(file.ModeNames().empty());
  EXPECT_EQ(file.GatewayModeOf("全部加速"), "");
}

TEST(AccelerationModesTest, SetupButtonOnlyForProgramAndCustomModes) {
  EXPECT_TRUE(ModeHasSetupButton("程序加速"));
  EXPECT_TRUE(ModeHasSetupButton("自定义加速"));
  EXPECT_FALSE(ModeHasSetupButton("全部加速"));
  EXPECT_FALSE(ModeHasSetupButton(""));
}

}  // namespace
}  // namespace tarvo
