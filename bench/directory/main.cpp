// Writing the server directory of a large login reply: the one-save parse against
// the private-profile way of loading, changing and saving the file once per key.
// Prints context lines first and the result last as one line.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "account/ReplyParser.h"
#include "core/AppState.h"
#include "core/FileIo.h"
#include "core/IniFile.h"

namespace {

using tarvo::IniFile;

struct Node {
  std::string name, ip, port, proto, info, allow, maxUsers, onlineUsers, vip, area;
};

std::vector<Node> MakeNodes(int count) {
  static const char* const kAreas[] = {"香港", "华东", "华南", "日本", "美国西部", "台湾"};
  std::vector<Node> nodes;
  nodes.reserve(count);
  for (int i = 0; i < count; ++i) {
    nodes.push_back({"节点" + std::to_string(i + 1),
                     "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
                         std::to_string(i % 256),
                     i % 2 ? "1194" : "1723", i % 3 ? "1234" : "34", "高速线路 " + std::to_string(i % 97),
                     i % 50 ? "0" : "-1", "200", std::to_string(i * 7 % 201), i % 4 ? "no" : "yes",
                     kAreas[i % 6]});
  }
  return nodes;
}

std::string MakeReply(const std::vector<Node>& nodes) {
  std::string reply = "1234yes|srvname,年付套餐|expiration,2030-12-31 23:59:59|comblimit,100GB|_";
  for (const Node& n : nodes) {
    reply += "nasname," + n.name + "|IP," + n.ip + "|port," + n.port + "|proto," + n.proto + "|info," + n.info +
             "|allow," + n.allow + "|maxusers," + n.maxUsers + "|onlineusers," + n.onlineUsers + "|VIP," + n.vip +
             "|area," + n.area + ";";
  }
  return reply;
}

// The way private-profile writes work: every key reads the whole file, changes
// it and writes it back in place (no sync to disk, as those writes do not sync).
void WriteOneKeyAtATime(const std::filesystem::path& file, const std::vector<Node>& nodes) {
  const auto put = [&](const char* section, const std::string& key, const std::string& value) {
    IniFile ini = IniFile::Load(file);
    ini.WriteString(section, key, value);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << ini.Serialize();
  };
  for (const Node& n : nodes) {
    put("NASLIST", n.name, n.ip);
    put("NASINFO", n.name, n.info);
    put("NASallow", n.name, n.allow);
    put("NASFZ", n.name, tarvo::LoadText(n.onlineUsers, n.maxUsers));
    put("NASPORT", n.name, n.port);
    put("NASPROTO", n.name, n.proto);
    put("NASVIP", n.name, n.vip);
    put("NASAREA", n.name, n.area);
  }
}

class Folder {
 public:
  Folder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "bench-directory-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

double Ms(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Best of `runs`, each into a fresh file: the parse as a login meets it.
double TimeParse(const Folder& folder, int nodeCount, int runs, std::string* fileOut = nullptr) {
  const std::string reply = MakeReply(MakeNodes(nodeCount));
  tarvo::TAppState state;
  state.ServerListPath = (folder.path() / ("tvsv" + std::to_string(nodeCount))).string();
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    std::filesystem::remove(state.ServerListPath);
    best = std::min(best, Ms([&] { tarvo::ParseServerDirectory(state, reply); }));
  }
  if (fileOut) *fileOut = tarvo::ReadFileBytes(state.ServerListPath).value_or("");
  return best;
}

double TimeNaive(const Folder& folder, int nodeCount, std::string* fileOut = nullptr) {
  const auto nodes = MakeNodes(nodeCount);
  const auto file = folder.path() / ("naive" + std::to_string(nodeCount));
  const double ms = Ms([&] { WriteOneKeyAtATime(file, nodes); });
  if (fileOut) *fileOut = tarvo::ReadFileBytes(file).value_or("");
  return ms;
}

}  // namespace

int main() {
  Folder folder;
  constexpr int kRuns = 5;

  // Both ways must write the same file, or the comparison means nothing.
  std::string fast, naive;
  TimeParse(folder, 200, 1, &fast);
  TimeNaive(folder, 200, &naive);
  if (fast != naive || fast.empty()) {
    std::fprintf(stderr, "the two ways wrote different files\n");
    return 1;
  }

  std::printf("reply of 10000 nodes: %zu bytes\n", MakeReply(MakeNodes(10000)).size());
  double parsed10k = 0;
  for (const int n : {2500, 5000, 10000}) {
    const double ms = TimeParse(folder, n, kRuns);
    std::printf("directory %d nodes: %.1f ms (best of %d, %.2f us per node)\n", n, ms, kRuns, ms * 1000 / n);
    if (n == 10000) parsed10k = ms;
  }

  // One key at a time rewrites the whole file 8 times per node: each rewrite costs
  // a fixed part plus a part proportional to the file's size, so the total is
  // a*n + b*n^2 and 10000 nodes would take far too long to wait for. Measure two
  // small counts, fit a and b to them, and extrapolate with that model.
  const double n1 = 100, n2 = 400;
  const double t1 = TimeNaive(folder, static_cast<int>(n1));
  const double t2 = TimeNaive(folder, static_cast<int>(n2));
  const double b = std::max(0.0, (t2 / n2 - t1 / n1) / (n2 - n1));
  const double a = t1 / n1 - b * n1;
  const double naive10k = a * 10000 + b * 10000.0 * 10000.0;
  std::printf("one key at a time, %.0f nodes: %.1f ms (measured)\n", n1, t1);
  std::printf("one key at a time, %.0f nodes: %.1f ms (measured)\n", n2, t2);
  std::printf("one key at a time, 10000 nodes: not run; extrapolated as a*n + b*n^2 fitted to the two measured "
              "counts (a = %.3f ms per node, b = %.6f ms per node squared)\n",
              a, b);
  std::printf("directory 10000 nodes: %.1f ms (one key at a time: %.0f ms)\n", parsed10k, naive10k);
  return 0;
}
