// Apply and remove against the real kernel in a private network namespace. Two
// veth pairs stand for the links: lan0 (192.168.50.2/24, default route through
// 192.168.50.1 with metric 20) is the local network, tun0 the tunnel.
#include <gtest/gtest.h>
#include <net/if.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/FileIo.h"
#include "routing/RouteApply.h"
#include "tests/support/FakeEventLoop.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/TempDir.h"

namespace tarvo {
namespace {

using test::Shell;

constexpr const char* kRouteSet =
    "[加速模式]\r\n"
    "全部加速=AllToRemoteGW\r\n"
    "游戏加速=MeToRemoteGW\r\n"
    "游戏=MeToRemoteGW\r\n"
    "无路由=MeToRemoteGW\r\n"
    "智能分流=MeToLocalGW\r\n"
    "\r\n"
    "[全部加速]\r\n"
    "198.18.0.0=255.254.0.0\r\n"
    "\r\n"
    "[游戏加速]\r\n"
    "198.51.100.0=255.255.255.0\r\n"
    "\r\n"
    "[游戏]\r\n"
    "192.0.2.0=255.255.255.0\r\n"
    "203.0.113.0=255.255.255.0\r\n"
    "\r\n"
    "[智能分流]\r\n"
    "10.20.0.0=255.255.0.0\r\n"
    "172.16.0.0=255.240.0.0\r\n"
    "  192.0.2.77 = 255.255.255.255  ";  // last line, no line break; the leading spaces make it no address

void MakeLinks() {
  if (Shell("ip link add lan0 type veth peer name lanp") != 0) test::SkipInChild("this kernel cannot create veth links");
  ASSERT_EQ(Shell("ip link add tun0 type veth peer name tunp && "
                  "ip link set lan0 up && ip link set lanp up && ip link set tun0 up && ip link set tunp up && "
                  "ip addr add 192.168.50.2/24 dev lan0 && "
                  "ip route add default via 192.168.50.1 dev lan0 metric 20"),
            0);
}

// The main table as sorted text, one route a line, for readable differences.
std::vector<std::string> Snapshot(RouteTable& table) {
  std::vector<std::string> out;
  const auto rows = table.Routes();
  EXPECT_TRUE(rows.has_value());
  if (!rows) return out;
  for (const TRouteRow& r : *rows) {
    char ifName[IF_NAMESIZE] = "?";
    if_indextoname(r.IfIndex, ifName);
    out.push_back(DottedQuad(r.Dest) + "/" + DottedQuad(r.Mask) + " via " + DottedQuad(r.NextHop) + " dev " +
                  ifName + " metric " + std::to_string(r.Metric1));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> Plus(std::vector<std::string> rows, const std::vector<std::string>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  std::sort(rows.begin(), rows.end());
  return rows;
}

// What apply and remove work with inside the namespace: the real route table,
// a counting event loop and the route-set file written to `dir`.
struct KernelApply {
  explicit KernelApply(const test::TempDir& dir) {
    state.RoutePath = (dir / "tvrt").string();
    EXPECT_TRUE(WriteFileAtomic(state.RoutePath, kRouteSet));
  }
  std::unique_ptr<RouteTable> table = OpenSystemRouteTable();
  Netproc net{*table};
  test::FakeEventLoop loop;
  TAppState state;
};

struct Case {
  const char* tunnelAddress;  // how tun0 gets its address
  const char* metric;         // the metric the mode's routes must carry
};

TEST(RouteApplyKernel, MeToRemoteGWRoutesThroughTheTunnel) {
  const Case cases[] = {
      // A point-to-point link whose peer route carries metric 30: that is tun0's first route.
      {"ip addr add 10.8.0.6 peer 10.8.0.1 dev tun0 metric 30", "30"},
      // An address alone puts no route on tun0 in the main table.
      {"ip addr add 10.8.0.6/32 dev tun0", "100000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tunnelAddress);
    test::TempDir dir;
    TARVO_IN_NET_NAMESPACE([&] {
      MakeLinks();
      ASSERT_EQ(Shell(c.tunnelAddress), 0);
      KernelApply k(dir);
      auto& [table, net, loop, state] = k;
      // "游戏" is the start of "游戏加速", whose section comes first in the file.
      state.JsMode = "游戏";
      state.GatewayMode = "MeToRemoteGW";
      TRouteVariables vars;
      net.GetDefaultRoute(vars.RouteGateway, vars.RouteMetric, vars.RouteIfIndex);
      vars.RouteGateway = "10.8.0.6";
      vars.RouteIfIndex = if_nametoindex("tun0");

      const auto before = Snapshot(*table);
      ASSERT_EQ(changeRoutetable(state, vars, net, loop, nullptr), TRouteResult::kDone);
      EXPECT_EQ(std::to_string(vars.RouteMetric), c.metric);
      const std::string tail = std::string(" via 10.8.0.6 dev tun0 metric ") + c.metric;
      EXPECT_EQ(Snapshot(*table),
                Plus(before, {"192.0.2.0/255.255.255.0" + tail, "203.0.113.0/255.255.255.0" + tail}));
      EXPECT_EQ(loop.ProcessEventsCount(), 2);
    });
  }
}

TEST(RouteApplyKernel, MeToLocalGWBypassesTheTunnelAndRemoveLeavesNothing) {
  test::TempDir dir;
  TARVO_IN_NET_NAMESPACE([&] {
    MakeLinks();
    KernelApply k(dir);
    auto& [table, net, loop, state] = k;
    state.JsMode = "智能分流";
    state.GatewayMode = "MeToLocalGW";
    // Before dialling: the local default route. Then the tunnel becomes the
    // default route with a better metric.
    TRouteVariables vars;
    net.GetDefaultRoute(vars.RouteGateway, vars.RouteMetric, vars.RouteIfIndex);
    ASSERT_EQ(vars.RouteGateway, "192.168.50.1");
    ASSERT_EQ(Shell("ip addr add 10.8.0.6 peer 10.8.0.1 dev tun0 && ip route add default dev tun0 metric 1"), 0);
    vars.RouteMetric = 0;

    const auto before = Snapshot(*table);
    ASSERT_EQ(changeRoutetable(state, vars, net, loop, nullptr), TRouteResult::kDone);
    EXPECT_EQ(vars.RouteMetric, 20u);  // lan0's first route: its old default route
    const std::string tail = " via 192.168.50.1 dev lan0 metric 20";
    EXPECT_EQ(Snapshot(*table), Plus(before, {"10.20.0.0/255.255.0.0" + tail, "172.16.0.0/255.240.0.0" + tail,
                                              "255.255.255.255/255.255.255.255" + tail}));

    ASSERT_EQ(RecoveryRoutetable(state, vars, net, loop, nullptr), TRouteResult::kDone);
    EXPECT_EQ(Snapshot(*table), before);
    EXPECT_EQ(loop.ProcessEventsCount(), 6);
  });
}

TEST(RouteApplyKernel, AllToRemoteGWAndAMissingSectionLeaveTheTableAlone) {
  test::TempDir dir;
  TARVO_IN_NET_NAMESPACE([&] {
    MakeLinks();
    ASSERT_EQ(Shell("ip addr add 10.8.0.6/24 dev tun0"), 0);
    KernelApply k(dir);
    auto& [table, net, loop, state] = k;
    TRouteVariables vars{"10.8.0.6", 20, if_nametoindex("tun0")};

    const auto before = Snapshot(*table);
    for (auto [mode, gateway] : {std::pair{"全部加速", "AllToRemoteGW"}, std::pair{"无路由", "MeToRemoteGW"}}) {
      state.JsMode = mode;
      state.GatewayMode = gateway;
      EXPECT_EQ(changeRoutetable(state, vars, net, loop, nullptr), TRouteResult::kDone) << mode;
      EXPECT_EQ(Snapshot(*table), before) << mode;
    }
    EXPECT_EQ(loop.ProcessEventsCount(), 0);
  });
}

}  // namespace
}  // namespace tarvo
