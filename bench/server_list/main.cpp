// The main window's server list with a 10,000-node directory file: a full rebuild
// (read and parse the file, build every row, select row 0; goal under 30 ms), and
// the GUI-thread work of one probe result (its ShowDelay and ProbeDone calls).
// Prints context lines first and the result last as one line.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "account/ReplyParser.h"
#include "connection/MainWindow.h"
#include "core/AppState.h"
#include "directory/ServerList.h"
#include "directory/TSpeed.h"
#include "tests/support/FakeEventLoop.h"

namespace {

constexpr int kNodes = 10000;

// A login reply's directory part, written by the client's own parser.
std::string MakeReply(int count) {
  static const char* const kAreas[] = {"香港", "华东", "华南", "日本", "美国西部", "台湾", "中国"};
  std::string reply = "1234yes|srvname,年付套餐|expiration,2030-12-31|comblimit,100GB|_";
  for (int i = 0; i < count; ++i) {
    reply += "nasname,节点" + std::to_string(i + 1) + "|IP,10." + std::to_string(i / 65536 % 256) + "." +
             std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + "|port," + (i % 2 ? "1194" : "1723") +
             "|proto," + (i % 3 ? "1234" : "34") + "|info,高速线路 " + std::to_string(i % 97) + "|allow," +
             (i % 50 ? "0" : "-1") + "|maxusers,200|onlineusers," + std::to_string(i * 7 % 201) + "|VIP," +
             (i % 4 ? "no" : "yes") + "|area," + kAreas[i % 7] + ";";
  }
  return reply;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  using Clock = std::chrono::steady_clock;
  char folder[] = "/tmp/bench-server-list-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  const std::filesystem::path dir = folder;

  tarvo::TAppState state;
  state.ServerListPath = (dir / "tvsv").string();
  state.RoutePath = (dir / "tvrt").string();
  state.ConfigPath = (dir / "tvcfg").string();
  tarvo::ParseServerDirectory(state, MakeReply(kNodes));
  std::printf("directory file: %d nodes, %ju bytes\n", kNodes,
              static_cast<std::uintmax_t>(std::filesystem::file_size(dir / "tvsv")));

  double rebuildMs = 0;
  double perResultUs = 0;
  {
    tarvo::test::FakeEventLoop loop;
    tarvo::MainWindowServices services;
    services.login = [](tarvo::TAppState&, std::string_view, std::string_view, std::string&) { return false; };
    tarvo::TFrmMain window(state, loop, std::move(services));
    window.LoadDqList();

    std::vector<double> rebuilds;
    for (int i = 0; i < 21; ++i) {
      const auto start = Clock::now();
      window.loadserverList();
      rebuilds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    rebuildMs = Median(rebuilds);
    std::printf("rebuild: %d rows, median of %zu: %.2f ms (min %.2f, max %.2f)\n", window.ListServer.Count(),
                rebuilds.size(), rebuildMs, *std::min_element(rebuilds.begin(), rebuilds.end()),
                *std::max_element(rebuilds.begin(), rebuilds.end()));

    // One result per row, spread over the whole list, as ten probes at a time would
    // deliver them: the delay text into the row, then the count down.
    std::vector<tarvo::TListItemRef> refs;
    for (int row = 0; row < window.ListServer.Count(); ++row) refs.push_back(window.ListServer.RefOf(row));
    std::vector<double> rounds;
    for (int round = 0; round < 21; ++round) {
      state.ProbeThreadCount = static_cast<std::int32_t>(refs.size());
      const auto start = Clock::now();
      for (const auto& ref : refs) {
        tarvo::ProbeHost::ShowDelay(window.ListServer, ref, "52ms");
        tarvo::ProbeHost::ProbeDone(state);
      }
      rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                       static_cast<double>(refs.size()));
    }
    perResultUs = Median(rounds);
    std::printf("probe results: %zu per round, median of %zu rounds: %.4f us each\n", refs.size(), rounds.size(),
                perResultUs);
  }

  std::filesystem::remove_all(dir);
  std::printf("server list %d rows: %.2f ms; per probe result: %.4f us\n", kNodes, rebuildMs, perResultUs);
  return 0;
}
