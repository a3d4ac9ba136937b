#include "directory/TSpeed.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

#include "directory/ServerList.h"
#include "tests/support/FakeEventLoop.h"
#include "tests/support/ScriptedEcho.h"

namespace tarvo {
namespace {

using test::EchoScript;
using test::FakeEventLoop;

// One server row as the list builds it, probed the way the scheduler does it:
// counted first, then started.
struct ProbeBench {
  FakeEventLoop loop;
  TAppState state;
  TListView list;

  explicit ProbeBench(const std::string& address) {
    TListItem& row = list.Add();
    row.Caption = "S1";
    row.SubItems[kColDelay] = "-";
    row.SubItems[kColAddress] = address;
  }
  void StartProbe(ProbeHost& host) {
    ++state.ProbeThreadCount;
    host.Start(list.RefOf(0), list[0].SubItems[kColAddress], 0);
  }
  std::string Delay() const { return list[0].SubItems[kColDelay]; }
};

TEST(TSpeedTest, ShowsProbingThenTheResultAndCountsItselfDown) {
  auto script = EchoScript::Make();
  script->HoldAll();
  ProbeBench bench("127.0.0.1");
  ProbeHost host(bench.loop, bench.list, bench.state, script->Tools());

  bench.StartProbe(host);
  ASSERT_TRUE(bench.loop.PumpUntil([&] { return bench.Delay() == "检测中..."; }));
  EXPECT_EQ(bench.state.ProbeThreadCount, 1);

  script->ReleaseAll();
  ASSERT_TRUE(bench.loop.PumpUntil([&] { return host.Running() == 0; }));
  EXPECT_EQ(bench.Delay(), "7ms");  // four replies of 10 ms: 70 % of the mean
  EXPECT_EQ(bench.state.ProbeThreadCount, 0);
  EXPECT_EQ(script->Pings("127.0.0.1"), 4);
}

TEST(TSpeedTest, UnexpectedErrorsShowErrorAndStillCountDownExactlyOnce) {
  const struct {
    const char* name;
    void (*spoil)(ProbeTools&);
  } cases[] = {
      {"echo client cannot be made",
       [](ProbeTools& t) { t.makeEchoClient = []() -> std::unique_ptr<IcmpEchoClient> { throw std::runtime_error("no socket"); }; }},
      {"no echo client", [](ProbeTools& t) { t.makeEchoClient = [] { return std::unique_ptr<IcmpEchoClient>(); }; }},
      {"resolver throws",
       [](ProbeTools& t) { t.resolve = [](std::string_view) -> std::optional<std::string> { throw std::bad_alloc(); }; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto script = EchoScript::Make();
    ProbeTools tools = script->Tools();
    c.spoil(tools);
    ProbeBench bench("127.0.0.1");
    ProbeHost host(bench.loop, bench.list, bench.state, tools);

    bench.StartProbe(host);
    ASSERT_TRUE(bench.loop.PumpUntil([&] { return host.Running() == 0; }));
    EXPECT_EQ(bench.state.ProbeThreadCount, 0);
    EXPECT_EQ(bench.Delay(), "错误");
  }
}

TEST(TSpeedTest, ClosingWindowStopsItsProbesAndServesTheirLastCalls) {
  auto script = EchoScript::Make();
  ProbeTools tools = script->Tools();
  tools.sleep = nullptr;  // the real 400 ms pauses, which a stop cuts short
  ProbeBench bench("127.0.0.1");
  {
    ProbeHost host(bench.loop, bench.list, bench.state, tools);
    bench.StartProbe(host);
    ASSERT_TRUE(bench.loop.PumpUntil([&] { return bench.Delay() == "检测中..."; }));
  }  // returns only once the probe has ended; its calls ran on this thread meanwhile
  EXPECT_EQ(bench.state.ProbeThreadCount, 0);
  EXPECT_LE(script->Pings("127.0.0.1"), 1);  // it did not go on with the series
}

// The real echo client, resolver and sleep against the loopback address.
TEST(TSpeedTest, RealProbeOfLoopback) {
  if (::geteuid() != 0) GTEST_SKIP() << "ICMP sockets need root here (ping_group_range refuses datagram ICMP)";
  ProbeBench bench("127.0.0.1");
  ProbeHost host(bench.loop, bench.list, bench.state);
  bench.StartProbe(host);
  ASSERT_TRUE(bench.loop.PumpUntil([&] { return host.Running() == 0; }, std::chrono::seconds(30)));
  EXPECT_THAT(bench.Delay(), testing::MatchesRegex("<1ms|[0-9]+ms"));
  EXPECT_EQ(bench.state.ProbeThreadCount, 0);
}

}  // namespace
}  // namespace tarvo
