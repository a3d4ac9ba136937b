// The main window's share of program acceleration, routes and speed: what its
// creation publishes, what the "设置" button opens, and that apply, remove and the
// speed sample reach the window's own route table.
#include <gtest/gtest.h>

#include "core/FileIo.h"
#include "tests/connection/MainWindowFixture.h"

namespace tarvo::test {
namespace {

// A route table that keeps routes in memory and reports fixed counters for
// interface 9: enough to see which table the window talks to.
class MemoryTable final : public RouteTable {
 public:
  std::vector<TRouteRow> rows;
  std::optional<std::vector<TRouteRow>> Routes() override { return rows; }
  bool CreateRoute(const TRouteRow& row) override {
    rows.push_back(row);
    return true;
  }
  bool DeleteRoute(const TRouteRow& row) override {
    std::erase_if(rows, [&](const TRouteRow& r) {
      return r.Dest == row.Dest && r.Mask == row.Mask && r.NextHop == row.NextHop && r.IfIndex == row.IfIndex;
    });
    return true;
  }
  std::optional<TMIBIfArray> Interfaces() override { return TMIBIfArray{}; }
  std::optional<TMibIPAddrArray> Addresses() override { return TMibIPAddrArray{}; }
  std::optional<TMibIfRow> Interface(std::uint32_t index) override {
    if (index != 9) return std::nullopt;
    return TMibIfRow{9, "tun", 0, 12345};
  }
};

const std::vector<Server> kOneServer = {{"港1", "127.0.1.1", "no", "香港"}};

void Choose(TFrmMain& w, std::string_view mode) {
  w.CB_Jsmode.ItemIndex = w.CB_Jsmode.IndexOf(mode);
  ASSERT_GE(w.CB_Jsmode.ItemIndex, 0) << mode;
  w.CB_JsmodeSelect();
}

TEST_F(MainWindowTest, CreationResetsTheBlockAndPublishesTheProcessList) {
  {
    TAppState earlier;  // a block left by an earlier run keeps its header
    ASSERT_TRUE(OpenSharedBlock(earlier, shmName.str()));
    earlier.SharedBlock->SetStatusByte(7);
    earlier.SharedBlock->SetClientProcessId(4321);
    earlier.SharedBlock->AddProxyProcess("old.exe");
  }
  ASSERT_TRUE(WriteFileAtomic(dir / "ProxyAppList.cfg", "QQ.exe\r\nqq.EXE\r\nGame.exe\r\n"));
  TFrmMain& w = Open(kOneServer);
  const SharedMemoryBlock& block = *state.SharedBlock;
  EXPECT_EQ(block.StatusByte(), 0);
  EXPECT_EQ(block.ClientProcessId(), 4321u);
  ASSERT_EQ(block.NameCount(), 2);
  EXPECT_EQ(block.Slot(0), "qq.exe");
  EXPECT_EQ(block.Slot(1), "game.exe");
  EXPECT_EQ(state.ProcessList, (std::vector<std::string>{"QQ.exe", "qq.EXE", "Game.exe"}));
  EXPECT_EQ(state.PhonebookPath, (dir / "pb.dat").string());
  EXPECT_TRUE(loop.Messages.empty());

  // "设置" opens the editor only for program acceleration.
  Choose(w, "游戏加速");
  w.bt_JsmodeSetupClick();
  EXPECT_FALSE(appSetup.Showing);
  Choose(w, kProgramMode);
  EXPECT_TRUE(w.bt_JsmodeSetup.Visible);
  w.bt_JsmodeSetupClick();
  EXPECT_TRUE(appSetup.Showing);
  EXPECT_EQ(appSetup.M_ProsList.Text, "QQ.exe\r\nqq.EXE\r\nGame.exe");
}

TEST_F(MainWindowTest, ProgramAccelerationWithoutABlockIsToldOnce) {
  blockName = "/no/such/block";  // a name the system cannot make a block of
  Open(kOneServer);
  EXPECT_EQ(state.SharedBlock, nullptr);
  EXPECT_TRUE(loop.Messages.empty());  // the first mode is not program acceleration
  Choose(*window, kProgramMode);
  Choose(*window, "游戏加速");
  Choose(*window, kProgramMode);
  EXPECT_EQ(loop.Messages, std::vector<std::string>{std::string(kSharedBlockUnavailableText)});
}

TEST_F(MainWindowTest, RoutesAndSpeedUseTheWindowsRouteTable) {
  auto table = std::make_unique<MemoryTable>();
  MemoryTable& routesSeen = *table;
  routes = std::move(table);
  WriteRouteSet(std::string(kTestRouteSet) + "[游戏加速]\r\n192.0.2.0=255.255.255.0\r\n");
  TFrmMain& w = Open(kOneServer);
  Choose(w, "游戏加速");

  w.Route = {"10.8.0.6", 0, 9};
  w.changeRoutetable();
  ASSERT_EQ(routesSeen.rows.size(), 1u);
  EXPECT_EQ(routesSeen.rows[0].Dest, InetAddr("192.0.2.0"));
  EXPECT_EQ(routesSeen.rows[0].NextHop, InetAddr("10.8.0.6"));
  EXPECT_EQ(routesSeen.rows[0].Metric1, kNoMetric);  // the tunnel had no route of its own
  w.RecoveryRoutetable();
  EXPECT_TRUE(routesSeen.rows.empty());

  w.TunnelIfRow.Index = 9;
  w.showspeed();
  EXPECT_EQ(w.StatusBar1.SimpleText, "已连接，流速(上行/下行): 12.3kBps/0kBps");

  // The file gone while connected: the user is told, the tunnel stays up.
  std::filesystem::remove(dir / "tvrt");
  w.changeRoutetable();
  w.RecoveryRoutetable();
  EXPECT_EQ(loop.Messages, (std::vector<std::string>{std::string(kRouteApplyFileUnreadableText),
                                                     std::string(kRouteRemoveFileUnreadableText)}));
}

}  // namespace
}  // namespace tarvo::test
