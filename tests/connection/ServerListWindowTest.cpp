/*
 * Tests the main window's server list against server directories written for each test, which the
 * fixture opens as rows of name, address, paid flag, region and optional link types and allowed
 * flag. The category and region combo boxes filter the rows. Clicking a row copies its server,
 * link types, mode and gateway into the shared state and enables the matching link buttons. The
 * refresh tests run a real login over HTTP against a local server whose reply each test sets. They
 * check that an accepted login merges the new directory and a refused one changes nothing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "tests/connection/MainWindowFixture.h"

namespace tarvo::test {
namespace {

using testing::ElementsAre;

// Covers every filter edge: an empty paid flag shows under both free and paid lines, "hk" and "HK"
// differ only in case, and one row has no region at all.
const std::vector<Server> kMixedServers = {
    {"付费港", "127.0.1.1", "yes", "香港"},
    {"免费港", "127.0.1.2", "no", "香港"},
    {"未标中", "127.0.1.3", "", "中国"},
    {"付费中", "127.0.1.4", "yes", "中国"},
    {"HK小写", "127.0.1.5", "no", "hk"},
    {"HK大写", "127.0.1.6", "no", "HK"},
    {"无地区", "127.0.1.7", "yes", ""},
};

// The cases run in order on one window, and each sets both combo boxes before comparing, so no
// case depends on the one before it.
TEST_F(MainWindowTest, FiltersByCategoryAndExactRegion) {
  Open(kMixedServers);
  const struct {
    std::string_view category;
    std::string_view region;
    std::vector<std::string> rows;
  } cases[] = {
      {kAllLines, kAllRegions, {"付费港", "免费港", "未标中", "付费中", "HK小写", "HK大写", "无地区"}},
      {kFreeLines, kAllRegions, {"免费港", "未标中", "HK小写", "HK大写"}},
      {kPaidLines, kAllRegions, {"付费港", "未标中", "付费中", "无地区"}},
      {kAllLines, "中国", {"未标中", "付费中"}},
      {kFreeLines, "中国", {"未标中"}},
      {kAllLines, "hk", {"HK小写"}},  // the item matches both spellings; the rows match exactly
      {kPaidLines, "", {"无地区"}},
  };
  TFrmMain& w = *window;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.category) + "/" + std::string(c.region));
    // IndexOf looks the text up among the combo items; the rows are then filtered by the category
    // first and the region second.
    w.CB_xlsx.ItemIndex = w.CB_xlsx.IndexOf(c.category);
    w.CB_xlsxSelect();
    w.CB_dq.ItemIndex = w.CB_dq.IndexOf(c.region);
    w.CB_dqSelect();
    EXPECT_EQ(Captions(), c.rows);
  }
}

// The region list starts with "所有" and keeps regions in order of first appearance; "HK" is absent
// because "hk" already stands for it, while the empty region keeps its own item.
TEST_F(MainWindowTest, RegionListHasEveryRegionOnceAndIsBuiltOnlyAtCreation) {
  TFrmMain& w = Open(kMixedServers);
  const std::vector<std::string> regions = {"所有", "香港", "中国", "hk", ""};
  EXPECT_EQ(w.CB_dq.Items, regions);
  EXPECT_EQ(w.CB_dq.ItemIndex, 0);

  // The directory now holds one row with a region the list lacks; reselecting a category reloads
  // the rows from the file but leaves the region items as creation built them.
  WriteDirectory(dir / "tvsv", {{"新", "127.0.1.9", "no", "日本"}});
  w.CB_xlsx.ItemIndex = 1;
  w.CB_xlsxSelect();
  EXPECT_EQ(w.CB_dq.Items, regions);
  EXPECT_THAT(Captions(), ElementsAre("新"));
}

TEST_F(MainWindowTest, RowsCarryTheirCellsAndTheDefaultsOfMissingKeys) {
  TFrmMain& w = Open({{"全", "127.0.1.1", "yes", "香港", "13", "-1"}});
  // A name only in NASLIST makes a row whose other cells all come from missing keys.
  IniFile bare = IniFile::Load(dir / "tvsv");
  bare.WriteString("NASLIST", "空", "127.0.1.2");  // listed, but in no other section
  ASSERT_TRUE(bare.Save(dir / "tvsv"));
  w.loadserverList();

  ASSERT_EQ(w.ListServer.Count(), 2);
  // Row 0 shows every column filled from the directory; row 1 shows the defaults: empty text, "-"
  // placeholders and "0" counts.
  EXPECT_THAT(w.ListServer[0].SubItems,
              ElementsAre("全说明", "-", "12%", "127.0.1.1", "-1", "0", "1723", "13", "yes", "香港"));
  EXPECT_THAT(w.ListServer[1].SubItems, ElementsAre("", "-", "-", "127.0.1.2", "0", "0", "", "", "", ""));
  EXPECT_EQ(w.ListServer[1].Caption, "空");
}

TEST_F(MainWindowTest, MissingDirectoryGivesAnEmptyListWithNothingSelected) {
  TFrmMain& w = Open({});
  // The file is removed after creation, so the reload sees no directory and must clear the list
  // and the selected server.
  std::filesystem::remove(dir / "tvsv");
  w.loadserverList();
  EXPECT_EQ(w.ListServer.Count(), 0);
  EXPECT_EQ(w.ListServer.ItemIndex, -1);
  EXPECT_EQ(state.ServerName, "");
}

// The link-types string names the offered links by digit: "13" enables PPTP and OpenVPN TCP, "24"
// L2TP and UDP, "34" TCP and UDP.
TEST_F(MainWindowTest, SelectingRowsSetsServerLinkTypesAndMode) {
  TFrmMain& w = Open({
      {"香港1", "127.0.1.1", "no", "香港", "24"},
      {"中国1", "127.0.1.2", "no", "中国", "13"},
      {"封禁", "127.0.1.3", "no", "中国", "1234", "-1"},
      {"只OVPN", "127.0.1.4", "no", "中国大陆", "34"},
  });
  // Creation selected row 0 before the mode list existed: the first mode stands.
  EXPECT_EQ(state.ServerName, "香港1");
  EXPECT_EQ(state.JsMode, "游戏加速");

  const struct {
    int row;
    bool staysSelected;
    std::string name, ip, port, links;
    bool pptp, l2tp, tcp, udp;
    std::string mode, gateway;
  } steps[] = {
      {1, true, "中国1", "127.0.1.2", "1723", "13", true, false, true, false, "全部加速", "AllToRemoteGW"},
      // Barred: name and address emptied, everything else as the previous row left it.
      {2, false, "", "", "1723", "13", true, false, true, false, "全部加速", "AllToRemoteGW"},
      {0, true, "香港1", "127.0.1.1", "1723", "24", false, true, false, true, "游戏加速", "MeToRemoteGW"},
      // Only exactly "中国" picks "全部加速".
      {3, true, "只OVPN", "127.0.1.4", "1723", "34", false, false, true, true, "游戏加速", "MeToRemoteGW"},
  };
  // The steps run in order on one window: the barred row's expectations are the ones the row
  // before it left.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.row);
    w.ClickListServerRow(s.row);
    EXPECT_EQ(w.ListServer.ItemIndex, s.staysSelected ? s.row : -1);
    EXPECT_EQ(state.ServerName, s.name);
    EXPECT_EQ(state.ServerIP, s.ip);
    EXPECT_EQ(state.ServerPort, s.port);
    EXPECT_EQ(state.ServerLinkTypes, s.links);
    EXPECT_EQ((std::vector<bool>{w.RdPPTP.Enabled, w.RdL2TP.Enabled, w.RdOpenVPNTCP.Enabled, w.RdOpenVPNUDP.Enabled}),
              (std::vector<bool>{s.pptp, s.l2tp, s.tcp, s.udp}));
    EXPECT_EQ(w.CB_Jsmode.Text(), s.mode);
    EXPECT_EQ(state.JsMode, s.mode);
    EXPECT_EQ(state.GatewayMode, s.gateway);
  }
  // The link type stays the user's choice even where the server does not offer it.
  EXPECT_TRUE(w.RdPPTP.Checked);
  // PPTP stays checked even after rows that disable it.
  EXPECT_EQ(state.LinkMode, "PPTP");
}

// The paid filter leaves only "中国1"; the rebuilt list selects row 0, whose region "中国" picks
// "全部加速" and hides the mode setup button.
TEST_F(MainWindowTest, FilterChangeSelectsRowZeroAndTakesTheModeFromItsRegion) {
  TFrmMain& w = Open({{"香港1", "127.0.1.1", "no", "香港"}, {"中国1", "127.0.1.2", "yes", "中国"}});
  EXPECT_EQ(state.JsMode, "游戏加速");
  w.CB_xlsx.ItemIndex = w.CB_xlsx.IndexOf(kPaidLines);
  w.CB_xlsxSelect();
  EXPECT_EQ(w.ListServer.ItemIndex, 0);
  EXPECT_EQ(state.ServerName, "中国1");
  EXPECT_EQ(state.JsMode, "全部加速");
  EXPECT_FALSE(w.bt_JsmodeSetup.Visible);
}

TEST_F(MainWindowTest, WithoutAnAllTrafficModeChinaRowsLeaveTheModeBoxEmpty) {
  // The route settings offer only "游戏加速", so a "中国" row finds no "全部加速" item to select.
  WriteRouteSet("[加速模式]\r\n游戏加速=MeToRemoteGW\r\n");
  TFrmMain& w = Open({{"香港1", "127.0.1.1", "no", "香港"}, {"中国1", "127.0.1.2", "no", "中国"}});
  w.ClickListServerRow(1);
  EXPECT_EQ(w.CB_Jsmode.ItemIndex, -1);
  EXPECT_EQ(state.JsMode, "游戏加速");  // nothing selected: the mode stays as it was
}

TEST_F(MainWindowTest, WhileConnectedNoRowCanBeSelected) {
  TFrmMain& w = Open({{"A", "127.0.1.1", "no", "香港"}, {"B", "127.0.1.2", "no", "中国", "1"}});
  // A disabled connect button stands for a live connection; the click must then change neither the
  // selection nor the state the earlier selection set.
  w.BtConnect.Enabled = false;  // a connection is up
  w.ListServer.ItemIndex = -1;
  w.ClickListServerRow(1);
  EXPECT_EQ(w.ListServer.ItemIndex, -1);
  EXPECT_EQ(state.ServerName, "A");
  EXPECT_EQ(state.ServerIP, "127.0.1.1");
  EXPECT_TRUE(w.RdL2TP.Enabled);
}

TEST_F(MainWindowTest, RowColoursFollowAllowedAndConnectedCells) {
  TFrmMain& w = Open({{"A", "127.0.1.1", "no", "香港"}, {"封禁", "127.0.1.2", "no", "香港", "1", "-1"}});
  const struct {
    int row;
    const char* connected;
    TColor text, back;
  } cases[] = {
      {0, "0", clBlack, clWhite},
      {0, "1", clWhite, clGreen},  // connected
      {0, "0", clBlack, clWhite},  // disconnected again
      {1, "0", clGray, clWhite},   // barred: grey text, background unchanged
  };
  // Each case redraws the same row after changing its connected cell, so a later case also checks
  // that the previous colours were reset.
  for (const auto& c : cases) {
    w.ListServer[c.row].SubItems[kColConnected] = c.connected;
    w.ListServerCustomDrawItem(c.row);
    EXPECT_EQ(w.ListServer[c.row].TextColor, c.text) << c.row << c.connected;
    EXPECT_EQ(w.ListServer[c.row].BackColor, c.back) << c.row << c.connected;
  }
}

TEST_F(MainWindowTest, DoubleClickPressesConnectOnlyWithASelectedRow) {
  TFrmMain& w = Open({{"A", "127.0.1.1", "no", "香港"}, {"封禁", "127.0.1.2", "no", "香港", "1", "-1"}});
  int connectClicks = 0;
  w.BtConnect.OnClick = [&] { ++connectClicks; };

  w.ListServerDblClick();  // row 0, selected by the rebuild
  EXPECT_EQ(connectClicks, 1);

  w.ClickListServerRow(1);  // the barred row does not stay selected
  w.ListServerDblClick();
  EXPECT_EQ(connectClicks, 1);

  w.ClickListServerRow(0);
  // Double click presses connect whenever a row is selected, without looking at the caption.
  w.BtConnect.Caption = "取消连接";  // an attempt is running: the click cancels it, whatever the caption
  w.ListServerDblClick();
  EXPECT_EQ(connectClicks, 2);
}

// The refresh button logs in again through the real ChkUser against a login server
// on 127.0.0.1.
class RefreshTest : public MainWindowTest {
 protected:
  // The handler reads reply only when a request arrives, so each test can set it after
  // construction.
  RefreshTest() {
    server.Post("/login", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(reply, "text/plain; charset=utf-8");
    });
    // bind_to_any_port picks a free port on the loopback address, so parallel runs do not collide.
    port = server.bind_to_any_port("127.0.0.1");
    // The socket listens from bind on, so a login can come before the accept loop runs.
    thread = std::thread([this] { server.listen_after_bind(); });
    // The config names one login server; "{LoginServer}" in LoginUrl is replaced by that address.
    IniFile config;
    config.WriteString("tarvo", "LoginServerCount", "1");
    config.WriteString("tarvo", "LoginServer1", "http://127.0.0.1:" + std::to_string(port));
    config.WriteString("tarvo", "LoginUrl", "{LoginServer}/login");
    config.Save(dir / "tvcfg");
    state.UserName = "alice";
    state.Password = "pw";
  }
  // stop must come before join; otherwise the listen loop never returns and the destructor hangs.
  ~RefreshTest() override {
    server.stop();
    thread.join();
  }

  httplib::Server server;
  std::string reply;
  int port = 0;
  std::thread thread;
};

TEST_F(RefreshTest, AcceptedLoginAddsTheNewDirectoryKeepingOldEntries) {
  TFrmMain& w = Open({{"旧", "127.0.1.1", "no", "香港"}});
  // The reply begins with "0000yes", then user fields as name,value pairs split by "|"; after "_"
  // come server entries in the same form.
  reply =
      "0000yes|srvname,金卡|expiration,2031-05-06 12:00:00|comblimit,10GB|_"
      "nasname,新|IP,127.0.1.2|port,1701|proto,2|info,新节点|allow,0|maxusers,8|onlineusers,1|VIP,no|area,日本";
  w.btSxClick();
  EXPECT_THAT(Captions(), ElementsAre("旧", "新"));
  EXPECT_EQ(w.ListServer[1].SubItems[kColLoad], "12%");
  EXPECT_EQ(w.Lb_username.Caption, "alice");
  EXPECT_EQ(w.Lb_tclx.Caption, "金卡");
  // Only the date part of the expiration is shown.
  EXPECT_EQ(w.Lb_dqsj.Caption, "2031-05-06");
  EXPECT_EQ(w.Lb_syll.Caption, "10GB");
  EXPECT_EQ(w.CB_dq.Items, (std::vector<std::string>{"所有", "香港"}));  // not rebuilt
}

TEST_F(RefreshTest, RefusedLoginChangesNothing) {
  TFrmMain& w = Open({{"旧", "127.0.1.1", "no", "香港"}});
  w.ClickListServerRow(0);
  w.ListServer[0].SubItems[kColDelay] = "7ms";
  // "no " refuses the login; the server entry after it must not reach the list.
  reply = "0000no |账号已过期|_nasname,新|IP,127.0.1.2";
  w.btSxClick();
  EXPECT_THAT(Captions(), ElementsAre("旧"));
  EXPECT_EQ(w.ListServer[0].SubItems[kColDelay], "7ms");  // not rebuilt
  EXPECT_EQ(w.Lb_tclx.Caption, "");
  EXPECT_TRUE(loop.Messages.empty());
}

}  // namespace
}  // namespace tarvo::test
