/*
 * Tests how a mode's route list is parsed and how it is applied and removed, using a recording
 * route table and a fake event loop. RouteListOfMode picks the mode's section and splits each line
 * into destination and mask text. changeRoutetable reads the route-set file, looks up the tunnel
 * interface's metric once, then adds one route per line and processes events after each.
 * RecoveryRoutetable deletes the same routes without a metric lookup. In 程序加速, no route is
 * touched; the process id and tunnel address go into the shared block's header instead.
 * AllToRemoteGW makes both calls do nothing.
 */
#include "routing/RouteApply.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/FileIo.h"
#include "core/TextCodec.h"
#include "routing/SharedBlock.h"
#include "tests/support/FakeEventLoop.h"
#include "tests/support/ScopedShmName.h"
#include "tests/support/TempDir.h"

namespace tarvo {
namespace {

using Lines = std::vector<TRouteLine>;

TEST(RouteListOfMode, SectionSearchAndLineRules) {
  struct Case {
    const char* name;
    const char* text;
    const char* mode;
    Lines expected;
  } cases[] = {
      {"the closing bracket is part of the search: a mode never takes a longer name's section",
       "[游戏加速]\n1.0.0.0=255.0.0.0\n[游戏]\n2.0.0.0=255.0.0.0\n", "游戏", {{"2.0.0.0", "255.0.0.0"}}},
      {"a prefix of a present mode with no section of its own", "[游戏加速]\n1.0.0.0=255.0.0.0\n", "游戏", {}},
      {"header search is case-sensitive", "[Game]\n1.0.0.0=255.0.0.0\n", "game", {}},
      {"missing header: the text before the first section", "9.0.0.0=255.0.0.0\n[a]\n1.0.0.0=255.0.0.0\n", "b",
       {{"9.0.0.0", "255.0.0.0"}}},
      {"missing header in a text without sections: all of it", "9.0.0.0=255.0.0.0", "b", {{"9.0.0.0", "255.0.0.0"}}},
      {"the last section runs to the end of the text, no final line break",
       "[a]\n1.0.0.0=255.0.0.0\n[b]\n2.0.0.0=255.255.0.0\r\n3.0.0.0=255.255.255.0", "b",
       {{"2.0.0.0", "255.255.0.0"}, {"3.0.0.0", "255.255.255.0"}}},
      {"spaces stay where they are", "[a]\n  1.2.3.0 = 255.255.255.0  \n", "a",
       {{"  1.2.3.0 ", " 255.255.255.0  "}}},
      {"CR, LF and CR LF end lines; blank lines and lines without '=' are skipped",
       "[a]\r1.0.0.0=255.0.0.0\r\n\r\n   \n; note\r2.0.0.0=255.0.0.0\n\n\r3.0.0.0=255.0.0.0", "a",
       {{"1.0.0.0", "255.0.0.0"}, {"2.0.0.0", "255.0.0.0"}, {"3.0.0.0", "255.0.0.0"}}},
      {"split at the first '='; empty sides are passed on", "[a]\n1.0.0.0=255=0\n=\n", "a",
       {{"1.0.0.0", "255=0"}, {"", ""}}},
      {"the body ends at the next '[' even inside a line", "[a]\n1.0.0.0=255.0[x]\n2.0.0.0=255.0.0.0\n", "a",
       {{"1.0.0.0", "255.0"}}},
      {"an empty section", "[a]\n[b]\n1.0.0.0=255.0.0.0\n", "a", {}},
  };
  // The pairs come back as untrimmed text, exactly as they stand in the line.
  for (const Case& c : cases) EXPECT_EQ(RouteListOfMode(c.text, c.mode), c.expected) << c.name;
}

// Records what reaches the platform and when, relative to event processing.
class RecordingTable final : public RouteTable {
 public:
  // Routes returns `rows` and counts each read. Adds and deletes are logged and answer !refuse.
  // Interfaces and addresses are empty lists.
  explicit RecordingTable(const test::FakeEventLoop& loop) : loop_(loop) {}

  struct Call {
    char kind;  // 'A' add, 'D' delete
    TRouteRow row;
    int eventsBefore;  // ProcessEvents calls seen when this call was made
  };
  std::vector<Call> calls;
  int routeReads = 0;
  // When true, every add and delete reports failure.
  bool refuse = false;
  std::vector<TRouteRow> rows;

  std::optional<std::vector<TRouteRow>> Routes() override {
    ++routeReads;
    return rows;
  }
  bool CreateRoute(const TRouteRow& row) override {
    calls.push_back({'A', row, loop_.ProcessEventsCount()});
    return !refuse;
  }
  bool DeleteRoute(const TRouteRow& row) override {
    calls.push_back({'D', row, loop_.ProcessEventsCount()});
    return !refuse;
  }
  std::optional<TMIBIfArray> Interfaces() override { return TMIBIfArray{}; }
  std::optional<TMibIPAddrArray> Addresses() override { return TMibIPAddrArray{}; }
  std::optional<TMibIfRow> Interface(std::uint32_t) override { return std::nullopt; }

 private:
  const test::FakeEventLoop& loop_;
};

// The 游戏 section has three usable lines; the line without '=' and the blank line are skipped. The
// spaces around the second line are kept. 程序加速 is listed but has no section.
constexpr const char* kRouteSet =
    "[加速模式]\n游戏=MeToRemoteGW\n程序加速=MeToLocalGW\n"
    "[游戏]\n"
    "192.0.2.0=255.255.255.0\n"
    "no equals sign\n"
    "\n"
    " 198.51.100.0=255.255.255.0 \n"
    "203.0.113.7=255.255.255.255";

struct ApplyFixture : ::testing::Test {
  test::TempDir dir;
  test::FakeEventLoop loop;
  RecordingTable table{loop};
  Netproc net{table};
  TAppState state;
  TRouteVariables vars{"10.8.0.6", 20, 9};

  void SetUp() override {
    state.RoutePath = (dir / "tvrt").string();
    state.JsMode = "游戏";
    state.GatewayMode = "MeToRemoteGW";
    ASSERT_TRUE(WriteFileAtomic(state.RoutePath, kRouteSet));
  }
};

TEST_F(ApplyFixture, OnePlatformCallPerRouteWithEventsBetween) {
  // The tunnel interface's first route carries metric 42; another interface's
  // earlier route must not be taken.
  table.rows = {{InetAddr("10.0.0.0"), InetAddr("255.0.0.0"), 0, 3, 1}, {InetAddr("10.8.0.0"), InetAddr("255.255.255.0"), 0, 9, 42}};
  table.refuse = true;  // refused routes are skipped, the next still tried

  // Apply still reports kDone although every add was refused.
  ASSERT_EQ(changeRoutetable(state, vars, net, loop, nullptr), TRouteResult::kDone);
  EXPECT_EQ(vars.RouteMetric, 42u);
  EXPECT_EQ(table.routeReads, 1) << "the table is read once for the metric, never per route";
  ASSERT_EQ(table.calls.size(), 3u);
  const char* dests[] = {"192.0.2.0", " 198.51.100.0", "203.0.113.7"};
  const char* masks[] = {"255.255.255.0", "255.255.255.0 ", "255.255.255.255"};
  for (int i = 0; i < 3; ++i) {
    const auto& call = table.calls[i];
    EXPECT_EQ(call.kind, 'A');
    EXPECT_EQ(call.row.Dest, InetAddr(dests[i])) << i;  // the leading space makes it 255.255.255.255
    EXPECT_EQ(call.row.Mask, InetAddr(masks[i])) << i;
    EXPECT_EQ(call.row.NextHop, InetAddr("10.8.0.6"));
    EXPECT_EQ(call.row.IfIndex, 9u);
    EXPECT_EQ(call.row.Metric1, 42u);
    EXPECT_EQ(call.eventsBefore, i) << "events are processed after each route, before the next";
  }
  EXPECT_EQ(table.calls[1].row.Dest, 0xFFFFFFFFu);
  EXPECT_EQ(loop.ProcessEventsCount(), 3);

  // Remove: no metric lookup, the same routes deleted with the same gateway and interface.
  table.calls.clear();
  // This value shows that remove keeps it: remove reads no metric, so routeReads stays 1.
  vars.RouteMetric = 7;
  ASSERT_EQ(RecoveryRoutetable(state, vars, net, loop, nullptr), TRouteResult::kDone);
  EXPECT_EQ(table.routeReads, 1);
  ASSERT_EQ(table.calls.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(table.calls[i].kind, 'D');
    EXPECT_EQ(table.calls[i].row.Dest, InetAddr(dests[i]));
    EXPECT_EQ(table.calls[i].row.NextHop, InetAddr("10.8.0.6"));
    EXPECT_EQ(table.calls[i].row.IfIndex, 9u);
    // Remove's event count goes on from the 3 that apply left.
    EXPECT_EQ(table.calls[i].eventsBefore, 3 + i);
  }
  EXPECT_EQ(loop.ProcessEventsCount(), 6);
}

TEST_F(ApplyFixture, AHandlerChangingTheVariablesMidwayDoesNotSplitTheList) {
  loop.Post([&] { vars.RouteGateway = "10.99.0.1"; });
  ASSERT_EQ(changeRoutetable(state, vars, net, loop, nullptr), TRouteResult::kDone);
  ASSERT_EQ(table.calls.size(), 3u);
  for (const auto& call : table.calls) EXPECT_EQ(call.row.NextHop, InetAddr("10.8.0.6"));
}

TEST_F(ApplyFixture, RouteSetFileInChineseWindowsEncodings) {
  const std::string utf8 = "[加速模式]\r\n游戏=MeToRemoteGW\r\n[游戏]\r\n192.0.2.0=255.255.255.0\r\n";
  const auto gbk = ConvertFromUtf8(utf8, "GBK");
  const auto utf16 = ConvertFromUtf8(utf8, "UTF-16LE");
  ASSERT_TRUE(gbk && utf16);
  // The same one-route file, as GBK and as UTF-16LE with a byte-order mark, must each give exactly
  // one add.
  for (const std::string& bytes : {*gbk, "\xFF\xFE" + *utf16}) {
    ASSERT_TRUE(WriteFileAtomic(state.RoutePath, bytes));
    table.calls.clear();
    ASSERT_EQ(changeRoutetable(state, vars, net, loop, nullptr), TRouteResult::kDone);
    ASSERT_EQ(table.calls.size(), 1u);
    EXPECT_EQ(table.calls[0].row.Dest, InetAddr("192.0.2.0"));
  }
}

TEST_F(ApplyFixture, UnreadableRouteSetFileIsReportedAndTouchesNothing) {
  // With the file gone, apply returns kRouteFileUnreadable before reading the table, so the metric
  // stays 20. The same holds for remove in MeToLocalGW, and no events are processed.
  ASSERT_EQ(::unlink(state.RoutePath.c_str()), 0);
  EXPECT_EQ(changeRoutetable(state, vars, net, loop, nullptr), TRouteResult::kRouteFileUnreadable);
  EXPECT_EQ(vars.RouteMetric, 20u);
  state.GatewayMode = "MeToLocalGW";
  EXPECT_EQ(RecoveryRoutetable(state, vars, net, loop, nullptr), TRouteResult::kRouteFileUnreadable);
  EXPECT_TRUE(table.calls.empty());
  EXPECT_EQ(table.routeReads, 0);
  EXPECT_EQ(loop.ProcessEventsCount(), 0);
}

// The block's header as the redirector reads it: raw bytes of a second mapping.
struct Header {
  std::uint32_t pid;
  std::uint32_t address;  // network byte order
};
// Reads the first 16 bytes through a separate descriptor. It answers an all-zero Header if the
// name cannot be opened or fewer than 16 bytes arrive.
Header ReadHeader(const std::string& name) {
  Header h{};
  const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
  if (fd < 0) return h;
  unsigned char raw[16] = {};
  if (::pread(fd, raw, sizeof raw, 0) == 16) {
    // The cast keeps raw[3] << 24 out of signed int arithmetic, where a top byte of 128 or more
    // would overflow.
    h.pid = raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<std::uint32_t>(raw[3]) << 24;
    std::memcpy(&h.address, raw + 8, 4);
  }
  ::close(fd);
  return h;
}

TEST_F(ApplyFixture, ProgramAccelerationWritesTheHeaderAndNoRoute) {
  test::ScopedShmName name;
  ASSERT_TRUE(OpenSharedBlock(state, name.str()));
  state.JsMode = "程序加速";
  state.GatewayMode = "MeToLocalGW";
  // This mode reaches kDone without the route-set file.
  ASSERT_EQ(::unlink(state.RoutePath.c_str()), 0);  // not needed in this mode
  int queries = 0;
  std::string address = "10.8.0.6";
  // The query counts its calls and returns the current `address`, so a later change shows up on
  // the next call.
  const TunnelAddressQuery query = [&] {
    ++queries;
    return address;
  };

  ASSERT_EQ(changeRoutetable(state, vars, net, loop, query), TRouteResult::kDone);
  Header h = ReadHeader(name.str());
  EXPECT_EQ(h.pid, static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(h.address, InetAddr("10.8.0.6"));
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&h.address);
  EXPECT_EQ(bytes[0], 10);  // first octet in the lowest byte
  EXPECT_EQ(bytes[3], 6);

  // Remove asks again and writes what it gets now.
  address = "10.8.0.9";
  ASSERT_EQ(RecoveryRoutetable(state, vars, net, loop, query), TRouteResult::kDone);
  EXPECT_EQ(ReadHeader(name.str()).address, InetAddr("10.8.0.9"));
  // Apply and remove each asked once.
  EXPECT_EQ(queries, 2);

  // No connection to ask: the value of an empty address.
  ASSERT_EQ(changeRoutetable(state, vars, net, loop, nullptr), TRouteResult::kDone);
  // With no query, the address is empty, and InetAddr("") gives 0xFFFFFFFF.
  EXPECT_EQ(ReadHeader(name.str()).address, 0xFFFFFFFFu);

  EXPECT_TRUE(table.calls.empty());
  // Apply looks the metric up as in every mode (here the tunnel has no route); remove does not.
  EXPECT_EQ(table.routeReads, 2);
  // The table has no rows, so interface 9 has no route and no metric.
  EXPECT_EQ(vars.RouteMetric, kNoMetric);

  // Without a block the query still runs and nothing breaks.
  state.SharedBlock.reset();
  EXPECT_EQ(changeRoutetable(state, vars, net, loop, query), TRouteResult::kDone);
  EXPECT_EQ(queries, 3);
}

TEST_F(ApplyFixture, AllToRemoteGWDoesNothingEvenInProgramAcceleration) {
  test::ScopedShmName name;
  ASSERT_TRUE(OpenSharedBlock(state, name.str()));
  // The header is preset to pid 1 and address 2, so any write would show.
  state.SharedBlock->SetClientProcessId(1);
  state.SharedBlock->SetTunnelAddress(2);
  state.GatewayMode = "AllToRemoteGW";
  int queries = 0;
  const TunnelAddressQuery query = [&] {
    ++queries;
    return std::string("10.8.0.6");
  };
  for (const char* mode : {"程序加速", "游戏"}) {
    state.JsMode = mode;
    EXPECT_EQ(changeRoutetable(state, vars, net, loop, query), TRouteResult::kDone);
    EXPECT_EQ(RecoveryRoutetable(state, vars, net, loop, query), TRouteResult::kDone);
  }
  const Header h = ReadHeader(name.str());
  EXPECT_EQ(h.pid, 1u);
  EXPECT_EQ(h.address, 2u);
  // In AllToRemoteGW the query never runs, the header is left alone, the table is never read and
  // the metric stays 20.
  EXPECT_EQ(queries, 0);
  EXPECT_TRUE(table.calls.empty());
  EXPECT_EQ(table.routeReads, 0);
  EXPECT_EQ(vars.RouteMetric, 20u);
}

}  // namespace
}  // namespace tarvo
