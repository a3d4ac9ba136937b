#include "directory/IcmpEcho.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/IcmpSockets.h"

extern char** environ;

namespace tarvo {
namespace {

using Kind = EchoOutcome::Kind;
using Clock = std::chrono::steady_clock;
constexpr std::string_view kData = "1234567890123456768901234567890";

using test::CanOpenIcmpSocket;

// Runs a program without a shell; its exit status, or -1.
int RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Runs `body` in a forked child inside a network namespace of its own, which
// disappears with the child. The body returns "" on success, "skip: why" or a
// failure message.
void InChildNetworkNamespace(const std::function<std::string()>& body) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    std::string message;
    if (::unshare(CLONE_NEWNET) != 0)
      message = "skip: cannot make a network namespace (needs root)";
    else if (RunProgram({"ip", "link", "set", "lo", "up"}) != 0)
      message = "skip: the ip tool cannot bring up loopback";
    else
      message = body();
    (void)!::write(fds[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string message;
  char chunk[256];
  for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) message.append(chunk, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child died, status " << status;
  if (message.rfind("skip: ", 0) == 0) GTEST_SKIP() << message.substr(6);
  EXPECT_EQ(message, "");
}

TEST(IcmpEcho, LoopbackAnswersEachRequest) {
  if (!CanOpenIcmpSocket()) GTEST_SKIP() << "neither a raw nor a datagram ICMP socket can be opened here";
  const auto icmp = MakeIcmpEchoClient();
  for (std::uint16_t sequence : {1, 1, 65535}) {  // the same client again, and the top sequence number
    const EchoOutcome outcome = icmp->Ping("127.0.0.1", kData, sequence, 2000);
    EXPECT_EQ(outcome.kind, Kind::Reply) << "sequence " << sequence;
    EXPECT_EQ(outcome.fromAddress, "127.0.0.1");
    EXPECT_LT(outcome.roundTripMs, 2000u);
  }
}

TEST(IcmpEcho, AnythingButADottedAddressFailsToSend) {
  const auto icmp = MakeIcmpEchoClient();
  for (const char* address : {"", "localhost", "256.1.1.1", "127.0.0.1 ", "1.2.3", "::1"}) {
    EXPECT_EQ(icmp->Ping(address, kData, 1, 200).kind, Kind::SendFailed) << '"' << address << '"';
  }
}

// A peer answering in a second namespace, reached over a veth pair from the
// child's; 10.251.0.3 is on the link but nobody has it.
class IcmpEchoPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunProgram({"ip", "netns", "add", peer_}) != 0) GTEST_SKIP() << "cannot add a network namespace (needs root)";
    created_ = true;
  }
  void TearDown() override {
    if (created_) RunProgram({"ip", "netns", "del", peer_});
  }

  std::string ConnectPeer() const {
    const bool ok = RunProgram({"ip", "link", "add", "name", "tvp0", "type", "veth", "peer", "name", "tvp1", "netns",
                                peer_}) == 0 &&
                    RunProgram({"ip", "addr", "add", "10.251.0.1/24", "dev", "tvp0"}) == 0 &&
                    RunProgram({"ip", "link", "set", "tvp0", "up"}) == 0 &&
                    RunProgram({"ip", "-n", peer_, "addr", "add", "10.251.0.2/24", "dev", "tvp1"}) == 0 &&
                    RunProgram({"ip", "-n", peer_, "link", "set", "tvp1", "up"}) == 0;
    if (!ok) return "skip: cannot build a veth link between namespaces";
    if (!CanOpenIcmpSocket()) return "skip: neither a raw nor a datagram ICMP socket can be opened here";
    return "";
  }

  const std::string peer_ = "tarvo-icmp-" + std::to_string(::getpid());
  bool created_ = false;
};

TEST_F(IcmpEchoPeer, PeerAnswersAndAnEmptyAddressTimesOut) {
  InChildNetworkNamespace([&]() -> std::string {
    if (std::string setup = ConnectPeer(); !setup.empty()) return setup;
    const auto icmp = MakeIcmpEchoClient();
    const EchoOutcome answer = icmp->Ping("10.251.0.2", kData, 9, 2000);
    if (answer.kind != Kind::Reply || answer.fromAddress != "10.251.0.2")
      return "no reply from the peer (got kind " + std::to_string(int(answer.kind)) + " from '" +
             answer.fromAddress + "')";

    const auto start = Clock::now();
    const EchoOutcome silence = icmp->Ping("10.251.0.3", kData, 9, 300);
    const long waited = ElapsedMs(start);
    if (silence.kind != Kind::TimedOut) return "nobody at 10.251.0.3, yet kind " + std::to_string(int(silence.kind));
    if (waited < 300 || waited > 1000) return "waited " + std::to_string(waited) + " ms for a 300 ms time-out";
    return "";
  });
}

// A probe sends the same sequence number every time, so a reply that comes in
// after its request gave up must not pass for the answer to the next one.
TEST_F(IcmpEchoPeer, LateReplyIsNotTakenForTheNextRequest) {
  InChildNetworkNamespace([&]() -> std::string {
    if (std::string setup = ConnectPeer(); !setup.empty()) return setup;
    const auto icmp = MakeIcmpEchoClient();
    if (icmp->Ping("127.0.0.1", kData, 9, 0).kind != Kind::TimedOut) return "a 0 ms wait did not time out";
    const EchoOutcome outcome = icmp->Ping("10.251.0.3", kData, 9, 300);
    if (outcome.kind != Kind::TimedOut)
      return "took kind " + std::to_string(int(outcome.kind)) + " from '" + outcome.fromAddress + "'";
    return "";
  });
}

// Another client's replies reach a raw socket too; they carry the same sequence
// number and data, so only the identifier tells them apart. They must neither
// be taken as the answer nor keep the wait from ending on time.
TEST_F(IcmpEchoPeer, OtherClientsRepliesNeitherAnswerNorStretchTheWait) {
  InChildNetworkNamespace([&]() -> std::string {
    if (std::string setup = ConnectPeer(); !setup.empty()) return setup;
    std::atomic<int> noiseReplies{0};
    // The noise goes on well past the time-out, but not for ever, so a wait
    // that restarts on every packet shows as too long instead of hanging.
    std::thread noise([&] {
      const auto other = MakeIcmpEchoClient();
      for (const auto until = Clock::now() + std::chrono::milliseconds(1500); Clock::now() < until;) {
        if (other->Ping("127.0.0.1", kData, 9, 500).kind == Kind::Reply) ++noiseReplies;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    const auto icmp = MakeIcmpEchoClient();
    const auto start = Clock::now();
    const EchoOutcome outcome = icmp->Ping("10.251.0.3", kData, 9, 500);
    const long waited = ElapsedMs(start);
    noise.join();

    if (outcome.kind != Kind::TimedOut)
      return "took kind " + std::to_string(int(outcome.kind)) + " from '" + outcome.fromAddress + "'";
    if (waited < 500 || waited > 1200) return "waited " + std::to_string(waited) + " ms for a 500 ms time-out";
    if (noiseReplies < 10) return "the other client got only " + std::to_string(noiseReplies.load()) + " replies";
    return "";
  });
}

// Without CAP_NET_RAW the client falls back to the datagram "ping" socket,
// which the namespace's ping_group_range allows or refuses.
TEST(IcmpEcho, UnprivilegedClientUsesThePingSocketWhereAllowed) {
  struct Case {
    const char* groupRange;
    Kind expected;
  } cases[] = {{"0 2147483647", Kind::Reply}, {"1 0", Kind::SendFailed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groupRange);
    InChildNetworkNamespace([&]() -> std::string {
      const char* sysctl = "/proc/sys/net/ipv4/ping_group_range";
      std::ofstream(sysctl) << c.groupRange << '\n';
      std::string first, last;
      std::ifstream(sysctl) >> first >> last;
      if (first + ' ' + last != c.groupRange) return "skip: cannot set ping_group_range";
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) return "skip: cannot drop to an unprivileged user";
      const int raw = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
      if (raw >= 0) {
        ::close(raw);
        return "skip: raw ICMP sockets are open to unprivileged users here";
      }
      const EchoOutcome outcome = MakeIcmpEchoClient()->Ping("127.0.0.1", kData, 4, 2000);
      if (outcome.kind != c.expected) return "kind " + std::to_string(int(outcome.kind));
      if (c.expected == Kind::Reply && outcome.fromAddress != "127.0.0.1") return "from '" + outcome.fromAddress + "'";
      return "";
    });
  }
}

TEST(ResolveAddress, NumericTextsNamesAndFailures) {
  EXPECT_EQ(ResolveAddress("192.168.10.20"), "192.168.10.20");
  EXPECT_EQ(ResolveAddress("127.1"), "127.0.0.1");  // the classic short form
  EXPECT_EQ(ResolveAddress("localhost"), "127.0.0.1");
  // glibc's numeric parser stops at white space, so only the length rule can
  // turn the 256-byte text down.
  EXPECT_EQ(ResolveAddress("127.0.0.1" + std::string(255 - 9, ' ')), "127.0.0.1");
  EXPECT_EQ(ResolveAddress("127.0.0.1" + std::string(256 - 9, ' ')), std::nullopt);
  EXPECT_EQ(ResolveAddress("no-such-host.invalid"), std::nullopt);
  EXPECT_EQ(ResolveAddress(""), std::nullopt);
  EXPECT_EQ(ResolveAddress(std::string("127.0.0.1\0.invalid", 18)), std::nullopt);
}

}  // namespace
}  // namespace tarvo
