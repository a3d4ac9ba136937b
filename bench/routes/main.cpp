// Writing and taking back a long acceleration list: the client's apply and remove
// (one netlink request per route, events processed after each) against iproute2
// reading the same routes from a batch file. Each side runs in a fresh private
// network namespace with a veth link, an address and a default route, so the host's
// table is never touched. Needs root. Prints context lines first and the result
// last as one line.
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/AppState.h"
#include "core/EventLoop.h"
#include "core/FileIo.h"
#include "routing/Netproc.h"
#include "routing/RouteApply.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using tarvo::TAppState;

constexpr int kRoutes = 10000;
constexpr const char* kGateway = "192.168.50.1";
constexpr const char* kMode = "分流";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

[[noreturn]] void Fail(const std::string& why) { throw std::runtime_error(why); }

// Runs a program with fixed arguments of our own making, no shell; its exit status.
int Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Moves this process into a new, empty network namespace and builds the local link:
// lan0 192.168.50.2/24 (its veth peer up) and a default route through 192.168.50.1.
void FreshNamespace() {
  if (unshare(CLONE_NEWNET) != 0) Fail("unshare(CLONE_NEWNET) failed");
  const std::vector<std::vector<std::string>> steps = {
      {"ip", "link", "set", "lo", "up"},
      {"ip", "link", "add", "lan0", "type", "veth", "peer", "name", "lanp"},
      {"ip", "link", "set", "lan0", "up"},
      {"ip", "link", "set", "lanp", "up"},
      {"ip", "addr", "add", "192.168.50.2/24", "dev", "lan0"},
      {"ip", "route", "add", "default", "via", kGateway, "dev", "lan0", "metric", "20"},
  };
  for (const auto& step : steps) {
    if (Run(step) != 0) Fail("setting up the namespace failed at: " + step[0] + " " + step[1] + " " + step[2]);
  }
}

std::string Network(int i) { return "10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".0"; }

std::size_t RouteCount(tarvo::RouteTable& table) {
  const auto rows = table.Routes();
  if (!rows) Fail("cannot read the route table");
  return rows->size();
}

// The GUI loop as apply and remove see it: it only notes the longest time the
// caller went without letting events run.
class StretchLoop final : public tarvo::EventLoop {
 public:
  void Start() { last_ = Clock::now(); }
  void Stop() { ProcessEvents(); }
  Clock::duration Longest() const { return longest_; }
  // Stretches above 1 ms: how many, and their time together.
  int LongCount() const { return longCount_; }
  Clock::duration LongTotal() const { return longTotal_; }

  void ProcessEvents() override {
    const auto now = Clock::now();
    const auto stretch = now - last_;
    longest_ = std::max(longest_, stretch);
    if (stretch > std::chrono::milliseconds(1)) {
      ++longCount_;
      longTotal_ += stretch;
    }
    last_ = now;
  }
  void RunOnGuiThread(const std::function<void()>& call) override { call(); }
  void RunPendingCalls() override {}
  tarvo::TimerRegistration AddTimer(tarvo::TTimer&) override { return {}; }
  void Sleep(std::chrono::milliseconds) override {}
  void ShowMessage(std::string_view) override {}

 private:
  Clock::time_point last_;
  Clock::duration longest_{};
  int longCount_ = 0;
  Clock::duration longTotal_{};
};

struct ClientResult {
  Clock::duration apply, remove, longest;
  int longCount;
  Clock::duration longTotal;
};

ClientResult RunClient(const std::filesystem::path& routeSet) {
  FreshNamespace();
  auto table = tarvo::OpenSystemRouteTable();
  tarvo::Netproc net(*table);
  TAppState state;
  state.RoutePath = routeSet.string();
  state.JsMode = kMode;
  state.GatewayMode = "MeToLocalGW";
  tarvo::TRouteVariables vars;
  net.GetDefaultRoute(vars.RouteGateway, vars.RouteMetric, vars.RouteIfIndex);
  if (vars.RouteGateway != kGateway) Fail("the namespace has no default route");
  const std::size_t base = RouteCount(*table);

  StretchLoop loop;
  loop.Start();
  auto t0 = Clock::now();
  if (tarvo::changeRoutetable(state, vars, net, loop, nullptr) != tarvo::TRouteResult::kDone) Fail("apply failed");
  const auto apply = Clock::now() - t0;
  loop.Stop();
  if (RouteCount(*table) != base + kRoutes) Fail("apply did not add every route");

  loop.Start();
  t0 = Clock::now();
  if (tarvo::RecoveryRoutetable(state, vars, net, loop, nullptr) != tarvo::TRouteResult::kDone) Fail("remove failed");
  const auto remove = Clock::now() - t0;
  loop.Stop();
  if (RouteCount(*table) != base) Fail("remove left routes behind");
  return {apply, remove, loop.Longest(), loop.LongCount(), loop.LongTotal()};
}

struct BatchResult {
  Clock::duration add, del;
};

BatchResult RunIpBatch(const std::filesystem::path& addFile, const std::filesystem::path& delFile) {
  FreshNamespace();
  auto table = tarvo::OpenSystemRouteTable();
  const std::size_t base = RouteCount(*table);
  auto t0 = Clock::now();
  if (Run({"ip", "-batch", addFile.string()}) != 0) Fail("ip -batch (add) failed");
  const auto add = Clock::now() - t0;
  if (RouteCount(*table) != base + kRoutes) Fail("ip -batch did not add every route");
  t0 = Clock::now();
  if (Run({"ip", "-batch", delFile.string()}) != 0) Fail("ip -batch (del) failed");
  const auto del = Clock::now() - t0;
  if (RouteCount(*table) != base) Fail("ip -batch left routes behind");
  return {add, del};
}

// Runs both sides with scratch files in `dir`; the exit status.
int Bench(const std::filesystem::path& dir) {
  // The route set of a mode with 10,000 networks, as the client's working copy;
  // the same routes as iproute2 batch lines.
  std::string routeSet = std::string("[加速模式]\r\n") + kMode + "=MeToLocalGW\r\n\r\n[" + kMode + "]\r\n";
  std::string addLines, delLines;
  for (int i = 0; i < kRoutes; ++i) {
    const std::string net = Network(i);
    routeSet += net + "=255.255.255.0\r\n";
    const std::string route = net + "/24 via " + kGateway + " dev lan0";
    addLines += "route add " + route + " metric 20\n";
    delLines += "route del " + route + "\n";
  }
  const auto routeSetFile = dir / "tvrt", addFile = dir / "add.batch", delFile = dir / "del.batch";
  if (!tarvo::WriteFileAtomic(routeSetFile, routeSet) || !tarvo::WriteFileAtomic(addFile, addLines) ||
      !tarvo::WriteFileAtomic(delFile, delLines)) {
    Fail("cannot write the scratch files");
  }

  const ClientResult client = RunClient(routeSetFile);
  const BatchResult batch = RunIpBatch(addFile, delFile);

  const double us = 1e6 / kRoutes;
  const double clientUs = Seconds(client.apply + client.remove) * us;
  const double batchUs = Seconds(batch.add + batch.del) * us;
  std::printf("apply: %.2f us/route, remove: %.2f us/route (events after every route)\n", Seconds(client.apply) * us,
              Seconds(client.remove) * us);
  std::printf("stretches over 1 ms between events: %d, together %.2f ms\n", client.longCount,
              std::chrono::duration<double, std::milli>(client.longTotal).count());
  std::printf("ip -batch add: %.2f us/route, del: %.2f us/route\n", Seconds(batch.add) * us,
              Seconds(batch.del) * us);
  std::printf("routes %d apply+remove: %.2f us/route; ip -batch: %.2f us/route; ratio %.2f; "
              "longest stretch without events: %.2f ms\n",
              kRoutes, clientUs, batchUs, clientUs / batchUs,
              std::chrono::duration<double, std::milli>(client.longest).count());
  return 0;
}

}  // namespace

int main() {
  if (geteuid() != 0) {
    std::fprintf(stderr, "bench_routes: needs root: it builds its own network namespace\n");
    return 1;
  }
  char dirTemplate[] = "/tmp/bench-routes-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) {
    std::fprintf(stderr, "bench_routes: cannot make a scratch folder\n");
    return 1;
  }
  int status = 1;
  try {
    status = Bench(dirTemplate);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_routes: %s\n", e.what());
  }
  std::filesystem::remove_all(dirTemplate);
  return status;
}
