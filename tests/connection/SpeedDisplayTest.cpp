#include "connection/SpeedDisplay.h"

#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/support/NetNamespace.h"

namespace tarvo {
namespace {

using test::Shell;

TEST(SpeedDisplay, RoundToDecimals) {
  struct Case {
    std::int8_t digits;
    double x;
    double expected;
  } cases[] = {
      {1, 12.345, 12.3},
      {1, 12.25, 12.3},  // halves go away from zero
      {1, -12.25, -12.3},
      {0, 2.5, 3},
      {0, -0.5, -1},
      {2, 1.005, 1},   // 1.005 is a little below itself in binary: no decimal rounding fix-up
      {-1, 15, 20},    // negative digits round to tens
      {1, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundToDecimals(c.digits, c.x), c.expected) << int(c.digits) << " " << c.x;
}

TEST(SpeedDisplay, GeneralFormat) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {12.3, "12.3"},
      {5, "5"},
      {0, "0"},
      {-0.0, "0"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},  // 15 significant digits
      {123456789012345, "123456789012345"},
      {1e15, "1E15"},
      {0.00001, "0.00001"},
      {1.5e-6, "1.5E-6"},
      {1234567.5, "1234567.5"},
      {100, "100"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.x), c.text) << c.x;
}

// Sends Ethernet frames out of `ifIndex` whose lengths add up to `total` bytes,
// each at most a full 1514-byte frame. The interface counts exactly these bytes
// as sent, its veth peer as received.
void SendBytes(unsigned ifIndex, std::size_t total) {
  const int fd = ::socket(AF_PACKET, SOCK_RAW, 0);
  ASSERT_GE(fd, 0);
  sockaddr_ll to{};
  to.sll_family = AF_PACKET;
  to.sll_ifindex = static_cast<int>(ifIndex);
  to.sll_halen = ETH_ALEN;
  std::vector<unsigned char> frame(1514, 0);
  std::fill(frame.begin(), frame.begin() + 6, 0xFF);  // broadcast, from a made-up station
  frame[6] = 0x02;
  frame[12] = 0x88;  // an EtherType for local experiments: nothing answers it
  frame[13] = 0xB5;
  while (total > 0) {
    std::size_t len = std::min<std::size_t>(total, frame.size());
    if (total - len > 0 && total - len < 60) len -= 60;  // keep the last frame a real frame's size
    ASSERT_EQ(::sendto(fd, frame.data(), len, 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(len));
    total -= len;
  }
  ::close(fd);
}

// Waits until the peer has counted `bytes` received: the receiving side may count
// a moment after the sender returns.
void AwaitReceived(RouteTable& table, unsigned ifIndex, std::uint64_t bytes) {
  for (int i = 0; i < 200; ++i) {
    if (auto row = table.Interface(ifIndex); row && row->InOctets >= bytes) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(SpeedDisplayKernel, SamplesTheTunnelInterfaceCounters) {
  TARVO_IN_NET_NAMESPACE([] {
    // No IPv6 chatter (router solicitations, address checks) on the new links:
    // the counters must hold only what the test sends.
    std::ofstream("/proc/sys/net/ipv6/conf/default/disable_ipv6") << "1\n";
    if (Shell("ip link add va type veth peer name vb") != 0) test::SkipInChild("this kernel cannot create veth links");
    ASSERT_EQ(Shell("ip link set va up && ip link set vb up"), 0);
    const unsigned va = if_nametoindex("va"), vb = if_nametoindex("vb");
    auto table = OpenSystemRouteTable();
    Netproc net(*table);
    const auto fresh = table->Interface(va);
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->OutOctets + fresh->InOctets, 0u) << "the new link already carried traffic";

    // The tunnel just came up: baselines 0, so the first sample shows the whole count.
    TAppState state;
    TMibIfRow row;
    row.Index = va;
    SendBytes(va, 12345);
    AwaitReceived(*table, vb, 12345);
    EXPECT_EQ(ShowSpeed(state, net, row), "已连接，流速(上行/下行): 12.3kBps/0kBps");
    EXPECT_EQ(state.PrevOutOctets, 12345);
    EXPECT_EQ(state.PrevInOctets, 0);

    SendBytes(va, 12250);
    AwaitReceived(*table, vb, 12345 + 12250);
    EXPECT_EQ(ShowSpeed(state, net, row), "已连接，流速(上行/下行): 12.3kBps/0kBps");
    EXPECT_EQ(state.PrevOutOctets, 12345 + 12250);

    // Seen from the other end the same bytes are received: down.
    TAppState peerState;
    TMibIfRow peer;
    peer.Index = vb;
    EXPECT_EQ(ShowSpeed(peerState, net, peer), "已连接，流速(上行/下行): 0kBps/24.6kBps");

    // The interface is gone: the row keeps its counters, so the sample reads 0
    // and the baselines stay.
    ASSERT_EQ(Shell("ip link del va"), 0);
    EXPECT_EQ(ShowSpeed(state, net, row), "已连接，流速(上行/下行): 0kBps/0kBps");
    EXPECT_EQ(state.PrevOutOctets, 12345 + 12250);
  });
}

}  // namespace
}  // namespace tarvo
