#include <gtest/gtest.h>

#include "tests/connection/MainWindowFixture.h"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

std::vector<Server> NumberedServers(int count) {
  std::vector<Server> servers;
  for (int i = 0; i < count; ++i) {
    servers.push_back({"S" + std::to_string(i), "127.0.2." + std::to_string(i + 1), "no", "香港"});
  }
  return servers;
}

class ProbeSchedulingTest : public MainWindowTest {
 protected:
  std::string Delay(int row) const { return window->ListServer[row].SubItems[kColDelay]; }
  std::string Address(int row) const { return window->ListServer[row].SubItems[kColAddress]; }
  // Lets the probes of `rows` finish and waits until their results are in.
  void Finish(std::initializer_list<int> rows) {
    const int before = state.ProbeThreadCount;
    for (int row : rows) script->Release(Address(row));
    ASSERT_TRUE(loop.PumpUntil([&] { return state.ProbeThreadCount == before - static_cast<int>(rows.size()); }));
  }
};

TEST_F(ProbeSchedulingTest, TenProbesOnTheFirstTickThenOneForEachThatEnded) {
  TFrmMain& w = Open(NumberedServers(25));
  EXPECT_TRUE(w.Timer2.Enabled);
  EXPECT_EQ(state.ProbeThreadCount, 0);

  loop.AdvanceBy(1000ms);
  EXPECT_EQ(state.ProbeThreadCount, 10);
  EXPECT_EQ(w.NextProbeRow, 10);
  ASSERT_TRUE(loop.PumpUntil([&] { return Delay(9) == "检测中..."; }));
  EXPECT_EQ(Delay(10), "-");

  loop.AdvanceBy(3000ms);  // none has ended: nothing more starts
  EXPECT_EQ(w.NextProbeRow, 10);

  Finish({3, 7});
  EXPECT_EQ(Delay(3), "7ms");
  loop.AdvanceBy(1000ms);
  EXPECT_EQ(w.NextProbeRow, 12);  // exactly two more, in row order
  EXPECT_EQ(state.ProbeThreadCount, 10);

  script->ReleaseAll();
  for (int tick = 0; tick < 10 && w.Timer2.Enabled; ++tick) {
    ASSERT_TRUE(loop.PumpUntil([&] { return state.ProbeThreadCount == 0; }));
    loop.AdvanceBy(1000ms);
    EXPECT_LE(state.ProbeThreadCount, 10);
  }
  EXPECT_FALSE(w.Timer2.Enabled);  // stopped once row 24 had its probe
  EXPECT_EQ(w.NextProbeRow, 25);
  ASSERT_TRUE(loop.PumpUntil([&] { return state.ProbeThreadCount == 0; }));
  for (int row = 0; row < 25; ++row) EXPECT_EQ(Delay(row), "7ms") << row;
  for (int row = 0; row < 25; ++row) EXPECT_EQ(script->Pings(Address(row)), 4) << "probed once per rebuild";
}

TEST_F(ProbeSchedulingTest, RebuildWhileProbingLeavesTheNewRowsToTheirOwnProbes) {
  TFrmMain& w = Open(NumberedServers(12));
  loop.AdvanceBy(1000ms);
  ASSERT_TRUE(loop.PumpUntil([&] { return Delay(9) == "检测中..."; }));

  // Same directory, so every new row sits at the index of an old one.
  w.CB_xlsxSelect();
  EXPECT_EQ(w.NextProbeRow, 0);
  EXPECT_EQ(state.ProbeThreadCount, 10);  // the old probes are still running

  script->ReleaseAll();
  ASSERT_TRUE(loop.PumpUntil([&] { return state.ProbeThreadCount == 0; }));
  for (int row = 0; row < 12; ++row) EXPECT_EQ(Delay(row), "-") << row;
  // The old probes stopped after the request that was under way, if any.
  for (int row = 0; row < 10; ++row) EXPECT_LE(script->Pings(Address(row)), 1) << row;

  script->HoldAll();
  loop.AdvanceBy(1000ms);
  EXPECT_EQ(w.NextProbeRow, 10);
  script->ReleaseAll();
  ASSERT_TRUE(loop.PumpUntil([&] { return state.ProbeThreadCount == 0; }));
  EXPECT_EQ(Delay(0), "7ms");
}

// The scheduler lets events run between two starts; a filter change there can
// leave it past the end of a shorter list. The count must then hold only the
// probes that really run, or the lost places never come back.
TEST_F(ProbeSchedulingTest, RebuildBetweenTwoStartsCountsOnlyStartedProbes) {
  TFrmMain& w = Open(NumberedServers(3));
  loop.Post([&] {
    w.CB_xlsx.ItemIndex = w.CB_xlsx.IndexOf(kPaidLines);  // no paid server: an empty list
    w.CB_xlsxSelect();
  });
  loop.AdvanceBy(1000ms);  // starts row 0, then runs the filter change
  EXPECT_EQ(w.RunningProbes(), 1);
  EXPECT_EQ(state.ProbeThreadCount, 1);

  script->ReleaseAll();
  ASSERT_TRUE(loop.PumpUntil([&] { return w.RunningProbes() == 0; }));
  EXPECT_EQ(state.ProbeThreadCount, 0);
}

TEST_F(ProbeSchedulingTest, EmptyListKeepsTheTimerRunningAndStartsNothing) {
  TFrmMain& w = Open({});
  loop.AdvanceBy(5000ms);
  EXPECT_TRUE(w.Timer2.Enabled);
  EXPECT_EQ(state.ProbeThreadCount, 0);
  EXPECT_EQ(w.RunningProbes(), 0);
}

TEST_F(ProbeSchedulingTest, ClosingTheWindowWhileProbesRunWaitsForThemSafely) {
  Open(NumberedServers(3));
  loop.AdvanceBy(1000ms);
  ASSERT_TRUE(loop.PumpUntil([&] { return Delay(2) == "检测中..."; }));
  std::thread release([this] {
    std::this_thread::sleep_for(50ms);
    script->ReleaseAll();
  });
  window.reset();  // blocks until the held probes end, serving their calls
  release.join();
  EXPECT_EQ(state.ProbeThreadCount, 0);
}

}  // namespace
}  // namespace tarvo::test
