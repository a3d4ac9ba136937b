// The tarvo-service command line, run as the operator runs it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "core/FileIo.h"
#include "service/AccountStore.h"
#include "service/PasswordHash.h"
#include "tests/support/ReferenceService.h"
#include "tests/support/TempDir.h"

namespace tarvo::test {
namespace {

using service::AccountStore;

// Each test gets a fresh database made by the tool's own init in SetUp; Store reopens it
// read-only, so checks see only what the tool wrote.
class OperatorCommand : public ::testing::Test {
 protected:
  // If init does not exit 0, the test stops before its body runs.
  void SetUp() override { ASSERT_EQ(RunServiceTool({"init", "--db", db_}).exitCode, 0); }

  AccountStore Store() const { return AccountStore::Open(db_, AccountStore::OpenMode::kReadOnly); }

  TempDir dir_;
  // Declared after dir_, so the directory object exists when this path is formed; members are
  // initialized in declaration order.
  std::string db_ = (dir_ / "service.db").string();
};

// Builds an add-node command line from valid defaults with the chosen options replaced; e.g.
// {{"port", "0"}} yields the same line with --port 0.
std::vector<std::string> NodeArgs(const std::string& db, const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> options = {
      {"name", "香港01"}, {"ip", "127.0.0.1"}, {"port", "1723"},        {"proto", "1234"},
      {"info", "专线"},   {"allow", "0"},      {"max-users", "100"}, {"online-users", "10"},
      {"vip", "yes"},     {"area", "香港"},
  };
  // Keys in changes override the defaults; a key not among them adds an option.
  for (const auto& [k, v] : changes) options[k] = v;
  std::vector<std::string> args{"add-node", "--db", db};
  // std::map iterates by key, so options come out in alphabetical order, from --allow to --vip.
  for (const auto& [k, v] : options) {
    args.push_back("--" + k);
    args.push_back(v);
  }
  return args;
}

TEST_F(OperatorCommand, AddNodeRefusesValuesTheClientCouldNotRead) {
  // Each map changes one option to a refused value: a separator such as |, =, ; or a newline
  // inside text, a malformed address, port 0 or 65536, a non-numeric count, or vip in the wrong
  // case.
  const std::map<std::string, std::string> bad[] = {
      {{"name", "香港|01"}}, {{"name", "a=b"}},        {{"name", ""}},
      {{"ip", "1.2.3"}},     {{"ip", "127.0.0.256"}},  {{"ip", "localhost"}},
      {{"port", "0"}},       {{"port", "65536"}},      {{"port", "http"}},
      {{"proto", "5"}},      {{"proto", ""}},          {{"info", "a;b"}},
      {{"info", "a\nb"}},    {{"allow", "1"}},         {{"max-users", "-1"}},
      {{"online-users", "x"}}, {{"vip", "YES"}},       {{"area", "中|国"}},
  };
  for (const auto& change : bad) {
    const ToolResult r = RunServiceTool(NodeArgs(db_, change));
    // Exit 2 with a usage text marks a rejected command line.
    EXPECT_EQ(r.exitCode, 2) << change.begin()->first << "=" << change.begin()->second;
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
  }
  // No rejected call left a node behind.
  EXPECT_TRUE(Store().Nodes().empty());

  // Edge values are accepted: port 65535, allow -1, max-users 0.
  ASSERT_EQ(RunServiceTool(NodeArgs(db_, {{"port", "65535"}, {"allow", "-1"}, {"max-users", "0"}})).exitCode, 0);
  const ToolResult again = RunServiceTool(NodeArgs(db_, {}));
  // A duplicate name is a valid command line whose work fails, so the exit code is 1.
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;

  const auto nodes = Store().Nodes();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].port, 65535);
  EXPECT_EQ(nodes[0].allow, -1);
  EXPECT_EQ(nodes[0].maxUsers, 0);
  EXPECT_EQ(nodes[0].area, "香港");
}

TEST_F(OperatorCommand, BadCommandLinesExitWithUsage) {
  const std::string db = db_;
  // Exit 2 with usage covers lines the tool will not run. These include a separator in a value, an
  // empty name and no password on standard input. They also include a missing, repeated or unknown
  // option, an unknown or absent command, and a bad listen address. Exit 1 covers valid lines
  // whose work fails.
  const struct {
    std::vector<std::string> args;
    std::string input;
    int exitCode;
  } cases[] = {
      {{"add-user", "--db", db, "--name", "u", "--package", "月|卡", "--expiry", "e", "--traffic", "t"}, "pw\n", 2},
      {{"add-user", "--db", db, "--name", "u", "--package", "p", "--expiry", "2030_01", "--traffic", "t"}, "pw\n", 2},
      {{"add-user", "--db", db, "--name", "", "--package", "p", "--expiry", "e", "--traffic", "t"}, "pw\n", 2},
      {{"add-user", "--db", db, "--name", "u", "--package", "p", "--expiry", "e", "--traffic", "t"}, "", 2},
      {{"add-user", "--db", db, "--name", "u", "--package", "p", "--expiry", "e"}, "pw\n", 2},
      {{"add-user", "--db", db, "--name", "u", "--package", "p", "--expiry", "e", "--traffic"}, "pw\n", 2},
      {{"add-user", "--db", db, "--db", db, "--name", "u", "--package", "p", "--expiry", "e", "--traffic", "t"},
       "pw\n", 2},
      {{"init", "--db", db, "--colour", "red"}, "", 2},
      {{"frobnicate"}, "", 2},
      {{}, "", 2},
      {{"serve", "--db", db, "--listen", "localhost:8080"}, "", 2},
      {{"serve", "--db", db, "--listen", "127.0.0.1:65536"}, "", 2},
      {{"serve", "--db", db, "--listen", "127.0.0.1"}, "", 2},
      // Work that fails on a valid command line: exit 1, no usage.
      {{"add-user", "--db", db + ".missing", "--name", "u", "--package", "p", "--expiry", "e", "--traffic", "t"},
       "pw\n", 1},
      {{"serve", "--db", db + ".missing", "--listen", "127.0.0.1:0"}, "", 1},
  };
  for (const auto& c : cases) {
    const ToolResult r = RunServiceTool(c.args, c.input);
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(r.exitCode, c.exitCode) << line << "\n" << r.err;
    // Usage text appears exactly when the exit code is 2.
    EXPECT_EQ(r.err.find("usage:") != std::string::npos, c.exitCode == 2) << line << "\n" << r.err;
  }
  // No case created the user, and the cases naming a missing database did not create the file.
  EXPECT_FALSE(Store().FindAccount("u"));
  EXPECT_FALSE(std::filesystem::exists(db + ".missing"));
}

TEST_F(OperatorCommand, PasswordIsStoredOnlyAsAHash) {
  const std::string password = "Secret-密码-4711";
  // The password comes on standard input; only its first line counts, without the CR LF.
  const ToolResult r = RunServiceTool(
      {"add-user", "--db", db_, "--name", "玩家", "--package", "月卡", "--expiry", "2030-01-01", "--traffic", "1GB"},
      password + "\r\nsecond line is ignored\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The password is not echoed on standard output.
  EXPECT_EQ(r.out.find(password), std::string::npos);

  const auto bytes = ReadFileBytes(db_);
  ASSERT_TRUE(bytes);
  // Neither the whole password nor a part of it appears in the raw bytes of the database file.
  EXPECT_EQ(bytes->find(password), std::string::npos);
  EXPECT_EQ(bytes->find("Secret"), std::string::npos);

  const auto account = Store().FindAccount("玩家");
  ASSERT_TRUE(account);
  // $argon2id$ is the standard prefix of an Argon2id encoded hash.
  EXPECT_TRUE(account->passwordHash.starts_with("$argon2id$")) << account->passwordHash;
  EXPECT_TRUE(service::VerifyPassword(account->passwordHash, password));  // the CR LF was not taken in
  EXPECT_FALSE(service::VerifyPassword(account->passwordHash, password + "\r"));

  const ToolResult twice = RunServiceTool(
      {"add-user", "--db", db_, "--name", "玩家", "--package", "x", "--expiry", "x", "--traffic", "x"}, "other\n");
  EXPECT_EQ(twice.exitCode, 1);
  // The second add-user exits 1 and the first password still verifies, so the account was not
  // overwritten.
  EXPECT_TRUE(service::VerifyPassword(Store().FindAccount("玩家")->passwordHash, password));
}

// True when `text` has the shape of `pattern`, where "#" stands for any digit.
bool HasShape(std::string_view text, std::string_view pattern) {
  // Lengths are compared first, so std::equal never reads past the end of pattern; e.g.
  // "2030-01-01 23:59:59" matches "####-##-## 23:59:59".
  return text.size() == pattern.size() && std::equal(text.begin(), text.end(), pattern.begin(), [](char t, char p) {
           return p == '#' ? std::isdigit(static_cast<unsigned char>(t)) != 0 : t == p;
         });
}

// The 12 letters and digits after "password: " on a line of their own; empty when absent.
std::string PrintedPassword(const std::string& out) {
  const std::size_t at = out.find("password: ");
  if (at == std::string::npos) return {};
  // 10 is the length of "password: "; with no newline after it, find returns npos and substr takes
  // the rest of the text.
  const std::string value = out.substr(at + 10, out.find('\n', at) - at - 10);
  const bool alnum = std::all_of(value.begin(), value.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
  // Anything other than exactly 12 letters and digits counts as absent.
  return value.size() == 12 && alnum ? value : std::string();
}

TEST(DemoCommand, MakesTheDemoAccountWithARandomPasswordAndLoopbackNodes) {
  TempDir dir;
  const std::string db = (dir / "demo.db").string();  // demo makes the database itself
  const ToolResult r = RunServiceTool({"demo", "--db", db});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("demo account: demo\n"), std::string::npos) << r.out;
  const std::string password = PrintedPassword(r.out);
  ASSERT_FALSE(password.empty()) << r.out;

  const AccountStore store = AccountStore::Open(db, AccountStore::OpenMode::kReadOnly);
  const auto account = store.FindAccount("demo");
  ASSERT_TRUE(account);
  EXPECT_TRUE(service::VerifyPassword(account->passwordHash, password));
  EXPECT_TRUE(HasShape(account->expiry, "####-##-## 23:59:59")) << account->expiry;

  const auto nodes = store.Nodes();
  ASSERT_EQ(nodes.size(), 12u);
  std::set<std::string> areas, ips, names;
  int refused = 0, unlimited = 0, paid = 0;
  for (const auto& n : nodes) {
    areas.insert(n.area);
    ips.insert(n.ip);
    names.insert(n.name);
    // Each bool adds 0 or 1 to its counter.
    refused += n.allow == -1;
    unlimited += n.maxUsers == 0;
    paid += n.vip;
  }
  EXPECT_EQ(areas, (std::set<std::string>{"中国", "香港", "日本", "美国"}));
  std::set<std::string> loopback;
  for (int i = 1; i <= 12; ++i) loopback.insert("127.0.0." + std::to_string(i));
  EXPECT_EQ(ips, loopback);
  EXPECT_EQ(names.size(), 12u);
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(unlimited, 1);
  EXPECT_GT(paid, 0);
  EXPECT_LT(paid, 12);

  // A second run changes nothing; another database gets another password.
  EXPECT_EQ(RunServiceTool({"demo", "--db", db}).exitCode, 1);
  EXPECT_EQ(AccountStore::Open(db, AccountStore::OpenMode::kReadOnly).Nodes().size(), 12u);
  const ToolResult other = RunServiceTool({"demo", "--db", (dir / "other.db").string()});
  ASSERT_EQ(other.exitCode, 0);
  EXPECT_NE(PrintedPassword(other.out), password);
}

TEST(DemoCommand, TakesAPasswordFromStandardInputWithoutPrintingIt) {
  TempDir dir;
  const std::string db = (dir / "demo.db").string();
  const ToolResult r = RunServiceTool({"demo", "--db", db}, "given-pass\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The password given on standard input is not printed, and it is the one the demo account
  // verifies with.
  EXPECT_EQ(r.out.find("given-pass"), std::string::npos);
  const auto account = AccountStore::Open(db, AccountStore::OpenMode::kReadOnly).FindAccount("demo");
  ASSERT_TRUE(account);
  EXPECT_TRUE(service::VerifyPassword(account->passwordHash, "given-pass"));
}

// Starts `serve` on a free port; returns its pid and the first line it printed.
std::pair<pid_t, std::string> StartServe(const std::string& db) {
  // The child's standard output goes to the pipe. The parent drops its own write end, so a child
  // that exits before writing a newline ends the read with EOF instead of leaving it blocked.
  detail::Pipe out = detail::MakePipe();
  const pid_t pid = detail::Spawn({"serve", "--db", db, "--listen", "127.0.0.1:0"}, -1, out.write.get(), -1);
  out.write.reset();
  std::string line;
  char c;
  while (line.find('\n') == std::string::npos && ::read(out.read.get(), &c, 1) == 1) line += c;
  // The line is returned as read, possibly without a newline if the child stopped early; callers
  // check its form.
  return {pid, line};
}

TEST_F(OperatorCommand, ServePrintsThePortLineAndStopsOnTermOrInt) {
  for (const int sig : {SIGTERM, SIGINT}) {
    // Started the way a shell starts a background job: with SIGINT ignored, which
    // the child inherits. Blocked and waited for, it still arrives.
    const auto previous = ::signal(SIGINT, sig == SIGINT ? SIG_IGN : SIG_DFL);
    const auto [pid, line] = StartServe(db_);
    ::signal(SIGINT, previous);
    constexpr std::string_view kPrefix = "listening on 127.0.0.1:";
    ASSERT_TRUE(line.starts_with(kPrefix) && line.ends_with("\n")) << line;
    // The port is the text between the prefix and the trailing newline; port 0 in the listen
    // address lets the system choose it.
    const std::string port = line.substr(kPrefix.size(), line.size() - kPrefix.size() - 1);
    // Must be non-empty and all digits before stoi reads it.
    ASSERT_TRUE(HasShape(port, std::string(port.size(), '#')) && !port.empty()) << line;
    httplib::Client client("127.0.0.1", std::stoi(port));
    // A GET on / shows the server is answering before it is signalled.
    const auto res = client.Get("/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    ::kill(pid, sig);
    // Either signal must end the server with exit code 0.
    EXPECT_EQ(detail::WaitExit(pid), 0) << "signal " << sig;
  }
}

TEST_F(OperatorCommand, ServeOnABusyPortFails) {
  // A listening socket held on a loopback port makes that port busy for the server.
  detail::UniqueFd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 in addr lets bind pick a free port, which getsockname then reads back.
  ASSERT_EQ(::bind(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(sock.get(), 1), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(sock.get(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string listen = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

  const ToolResult r = RunServiceTool({"serve", "--db", db_, "--listen", listen});
  // A failed listen is exit 1, with cannot listen on stderr and nothing on stdout, so no listening
  // line was printed.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot listen"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
}

}  // namespace
}  // namespace tarvo::test
