#include "routing/Netproc.h"

#include <gtest/gtest.h>
#include <net/if.h>

#include <cstring>

#include "tests/support/NetNamespace.h"

namespace tarvo {
namespace {

using test::Shell;

TEST(Netproc, InetAddrAndDottedQuad) {
  std::uint32_t value = InetAddr("1.2.3.4");
  unsigned char bytes[4];
  std::memcpy(bytes, &value, 4);
  EXPECT_EQ(bytes[0], 1);  // network order: first octet in the lowest byte
  EXPECT_EQ(bytes[3], 4);

  struct Case {
    const char* text;
    const char* dotted;
  } cases[] = {
      {"192.168.1.20", "192.168.1.20"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"10.1", "10.0.0.1"},  // the short and octal/hex forms inet_addr reads
      {"010.0.0.1", "8.0.0.1"},
      {"0x7f.1", "127.0.0.1"},
      {"1.2.3.256", "255.255.255.255"},  // not an address
      {"abc", "255.255.255.255"},
      {"", "255.255.255.255"},
  };
  for (const auto& c : cases) EXPECT_EQ(DottedQuad(InetAddr(c.text)), c.dotted) << '"' << c.text << '"';
}

// A platform whose tables cannot be read: every lookup must answer its
// "nothing found" value and leave its outputs alone.
class UnreadableTable : public RouteTable {
 public:
  std::optional<std::vector<TRouteRow>> Routes() override { return std::nullopt; }
  bool CreateRoute(const TRouteRow&) override { return false; }
  bool DeleteRoute(const TRouteRow&) override { return false; }
  std::optional<TMIBIfArray> Interfaces() override { return std::nullopt; }
  std::optional<TMibIPAddrArray> Addresses() override { return std::nullopt; }
  std::optional<TMibIfRow> Interface(std::uint32_t) override { return std::nullopt; }
};

TEST(Netproc, LookupsWhenTablesCannotBeRead) {
  UnreadableTable table;
  Netproc net(table);
  std::string gateway = "10.0.0.1";
  std::uint32_t metric = 5, ifIndex = 7;
  net.GetDefaultRoute(gateway, metric, ifIndex);
  EXPECT_EQ(metric, kNoMetric);
  EXPECT_EQ(gateway, "10.0.0.1");
  EXPECT_EQ(ifIndex, 7u);
  EXPECT_EQ(net.MetricOfInterface(1), kNoMetric);
  EXPECT_EQ(net.AddressOfInterface(1), "!not_found!");
  EXPECT_EQ(net.InterfaceOfAddress("127.0.0.1"), 0u);
  TMIBIfArray rows{{9, "kept", 1, 2}};
  net.GetIfRows(rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Name, "kept");
  TMibIfRow row{3, "tun", 100, 200};
  EXPECT_FALSE(net.GetIfEntry(row));
  EXPECT_EQ(row.InOctets, 100u);
  EXPECT_EQ(row.OutOctets, 200u);
}

// In the namespace: the veth pair va (10.1.0.1/24) and vb (10.2.0.1/24), both up.
void MakeVethPair() {
  if (Shell("ip link add va type veth peer name vb") != 0) test::SkipInChild("this kernel cannot create veth links");
  ASSERT_EQ(Shell("ip link set va up && ip link set vb up && ip addr add 10.1.0.1/24 dev va && "
                  "ip addr add 10.2.0.1/24 dev vb"),
            0);
}

const TRouteRow* FindRoute(const std::vector<TRouteRow>& rows, const char* dest) {
  for (const auto& row : rows) {
    if (row.Dest == InetAddr(dest)) return &row;
  }
  return nullptr;
}

TEST(NetprocKernel, DefaultRouteIsTheLowestMetricBelowTheLimit) {
  TARVO_IN_NET_NAMESPACE([] {
    MakeVethPair();
    auto table = OpenSystemRouteTable();
    Netproc net(*table);
    const std::uint32_t va = if_nametoindex("va"), vb = if_nametoindex("vb");

    // Default routes at the limit or above it (compared unsigned) never count.
    net.AddRoute("0.0.0.0", "0.0.0.0", "10.1.0.2", kNoMetric, va);
    net.AddRoute("0.0.0.0", "0.0.0.0", "10.2.0.2", 4000000000u, vb);
    std::string gateway = "unchanged";
    std::uint32_t metric = 1, ifIndex = 77;
    net.GetDefaultRoute(gateway, metric, ifIndex);
    EXPECT_EQ(metric, kNoMetric);
    EXPECT_EQ(gateway, "unchanged");
    EXPECT_EQ(ifIndex, 77u);

    net.AddRoute("0.0.0.0", "0.0.0.0", "10.1.0.2", 20, va);
    net.AddRoute("0.0.0.0", "0.0.0.0", "10.2.0.2", 10, vb);
    net.GetDefaultRoute(gateway, metric, ifIndex);
    EXPECT_EQ(gateway, "10.2.0.2");
    EXPECT_EQ(metric, 10u);
    EXPECT_EQ(ifIndex, vb);

    // Destination 0 with any mask is a default route: the tunnel's half-default too.
    net.AddRoute("0.0.0.0", "128.0.0.0", "10.1.0.3", 5, va);
    net.GetDefaultRoute(gateway, metric, ifIndex);
    EXPECT_EQ(gateway, "10.1.0.3");
    EXPECT_EQ(metric, 5u);
    EXPECT_EQ(ifIndex, va);
  });
}

TEST(NetprocKernel, HostRouteAddedAndDeleted) {
  TARVO_IN_NET_NAMESPACE([] {
    MakeVethPair();
    auto table = OpenSystemRouteTable();
    Netproc net(*table);
    const std::uint32_t va = if_nametoindex("va");

    net.AddRoute("10.9.9.9", "255.255.255.255", "10.1.0.2", 7, va);
    auto routes = table->Routes();
    ASSERT_TRUE(routes);
    const TRouteRow* row = FindRoute(*routes, "10.9.9.9");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Mask, 0xFFFFFFFFu);
    EXPECT_EQ(row->NextHop, InetAddr("10.1.0.2"));
    EXPECT_EQ(row->IfIndex, va);
    EXPECT_EQ(row->Metric1, 7u);
    EXPECT_EQ(Shell("ip route show 10.9.9.9/32 proto static | grep -q via"), 0) << "written as a static route";

    // Refused routes are left out without a word: a gateway not on the link, a
    // mask that is not a prefix, the same route again.
    net.AddRoute("10.8.0.0", "255.255.0.0", "10.50.0.1", 7, va);
    net.AddRoute("10.7.0.0", "255.0.255.0", "10.1.0.2", 7, va);
    net.AddRoute("10.9.9.9", "255.255.255.255", "10.1.0.2", 7, va);
    const auto sizeBefore = routes->size();
    routes = table->Routes();
    ASSERT_TRUE(routes);
    EXPECT_EQ(routes->size(), sizeBefore);

    net.DeleteRoute("10.9.9.9", "255.255.255.255", "10.1.0.2", va);
    routes = table->Routes();
    ASSERT_TRUE(routes);
    EXPECT_EQ(FindRoute(*routes, "10.9.9.9"), nullptr);
    net.DeleteRoute("10.9.9.9", "255.255.255.255", "10.1.0.2", va);  // already gone: nothing happens
    EXPECT_EQ(table->Routes()->size(), sizeBefore - 1);
  });
}

TEST(NetprocKernel, MetricOfInterfaceTakesTheFirstRouteByDestination) {
  TARVO_IN_NET_NAMESPACE([] {
    MakeVethPair();
    ASSERT_EQ(Shell("ip link add vc type veth peer name vd && ip link set vc up"), 0);
    auto table = OpenSystemRouteTable();
    Netproc net(*table);
    // va's own link route 10.1.0.0/24 has metric 0; a route with a lower
    // destination comes first in the table.
    net.AddRoute("10.0.5.0", "255.255.255.0", "10.1.0.2", 30, if_nametoindex("va"));
    EXPECT_EQ(net.MetricOfInterface(if_nametoindex("va")), 30u);
    EXPECT_EQ(net.MetricOfInterface(if_nametoindex("vb")), 0u);
    EXPECT_EQ(net.MetricOfInterface(if_nametoindex("vc")), kNoMetric);  // no route at all
  });
}

TEST(NetprocKernel, InterfacesAndTheirFirstAddresses) {
  TARVO_IN_NET_NAMESPACE([] {
    MakeVethPair();
    ASSERT_EQ(Shell("ip link add vc type veth peer name vd && ip link set vc up"), 0);
    auto table = OpenSystemRouteTable();
    Netproc net(*table);
    const std::uint32_t va = if_nametoindex("va"), vb = if_nametoindex("vb");

    EXPECT_EQ(net.InterfaceOfAddress("10.1.0.1"), va);
    EXPECT_EQ(net.AddressOfInterface(vb), "10.2.0.1");
    EXPECT_EQ(net.AddressOfInterface(if_nametoindex("lo")), "127.0.0.1");
    EXPECT_EQ(net.InterfaceOfAddress("10.77.0.1"), 0u);
    EXPECT_EQ(net.InterfaceOfAddress("10.1.0.1 "), 0u);  // exact text only
    EXPECT_EQ(net.AddressOfInterface(if_nametoindex("vc")), "!not_found!");
    EXPECT_EQ(net.AddressOfInterface(0), "!not_found!");

    // Only an interface's first address (in address order) is matched, and
    // when several interfaces share it the last in interface order wins.
    ASSERT_EQ(Shell("ip addr add 10.0.0.5/24 dev va && ip addr add 10.0.0.5/24 dev vb"), 0);
    EXPECT_EQ(net.AddressOfInterface(va), "10.0.0.5");
    EXPECT_EQ(net.InterfaceOfAddress("10.1.0.1"), 0u);
    TMIBIfArray interfaces;
    net.GetIfRows(interfaces);
    std::uint32_t last = 0;
    for (const auto& row : interfaces) {
      if (row.Index == va || row.Index == vb) last = row.Index;
    }
    EXPECT_EQ(net.InterfaceOfAddress("10.0.0.5"), last);
  });
}

}  // namespace
}  // namespace tarvo
