/*
 * Checks that the acceleration-mode box follows the route-set file. Its items are the mode
 * section's keys in file order, and the first is selected on creation. Each choice sets the mode,
 * the gateway and the description from the file, and shows the setup button for only two modes.
 * With no route-set file, the box stays empty and the saved mode is kept.
 */
#include <gtest/gtest.h>

#include "tests/connection/MainWindowFixture.h"

namespace tarvo::test {
namespace {

TEST_F(MainWindowTest, ModeBoxListsTheFileModesAndFollowsTheChoice) {
  TFrmMain& w = Open({{"A", "127.0.1.1", "no", "香港"}});
  EXPECT_EQ(w.CB_Jsmode.Items, (std::vector<std::string>{"游戏加速", "全部加速", "智能分流", "程序加速", "自定义加速"}));
  EXPECT_EQ(w.CB_Jsmode.ItemIndex, 0);
  EXPECT_EQ(w.LbJsmodeSm.Caption, "只有列表中的游戏服务器经过加速通道");

  // The description is empty for any mode missing from the description section, which lists only
  // two.
  const struct {
    const char* mode;
    bool setupVisible;
    const char* gateway;
    const char* description;
  } cases[] = {
      {"程序加速", true, "MeToRemoteGW", ""},
      {"智能分流", false, "MeToLocalGW", ""},
      {"自定义加速", true, "MeToRemoteGW", ""},
      {"全部加速", false, "AllToRemoteGW", "全部网络流量经过加速通道"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    w.CB_Jsmode.ItemIndex = w.CB_Jsmode.IndexOf(c.mode);
    w.CB_JsmodeSelect();
    EXPECT_EQ(state.JsMode, c.mode);
    EXPECT_EQ(w.bt_JsmodeSetup.Visible, c.setupVisible);
    EXPECT_EQ(state.GatewayMode, c.gateway);
    EXPECT_EQ(w.LbJsmodeSm.Caption, c.description);
  }
}

TEST_F(MainWindowTest, MissingRouteSetLeavesTheSavedModeAlone) {
  // Open then writes no route-set file, and the fresh folder holds none.
  withRouteSet = false;
  state.JsMode = "游戏加速";  // as the user settings left it
  TFrmMain& w = Open({{"A", "127.0.1.1", "no", "中国"}});
  EXPECT_TRUE(w.CB_Jsmode.Items.empty());
  EXPECT_EQ(w.CB_Jsmode.ItemIndex, -1);
  EXPECT_EQ(state.JsMode, "游戏加速");
  // No mode was looked up, so no gateway was set.
  EXPECT_EQ(state.GatewayMode, "");
  EXPECT_FALSE(w.bt_JsmodeSetup.Visible);
}

}  // namespace
}  // namespace tarvo::test
