#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account/LoginExchange.h"
#include "core/Defaults.h"
#include "core/IniFile.h"
#include "core/TextCodec.h"
#include "tests/account/LoopbackServer.h"
#include "tests/support/TempDir.h"

namespace tarvo {
namespace {

using test::LoopbackServer;

// An accepted reply. The cases below show that acceptance is the exact text "yes" following the
// first four characters.
constexpr std::string_view kYes = "1234yes|srvname,monthly|_nasname,a|IP,1.1.1.1";

class ChkUserTest : public ::testing::Test {
 protected:
  // Each test keeps its configuration file inside its own temporary directory; the 3000 ms read
  // timeout bounds the slow cases.
  ChkUserTest() {
    state.ConfigPath = (dir / "tvcfg").string();
    timeouts.readMs = 3000;
  }

  // Writes the configuration copy: LoginServerCount, LoginServer1..n and, when given, LoginUrl.
  void Configure(const std::vector<std::string>& servers, std::optional<std::string> loginUrl = std::nullopt) {
    IniFile cfg;
    cfg.WriteString("tarvo", "LoginServerCount", std::to_string(servers.size()));
    for (std::size_t i = 0; i < servers.size(); ++i) {
      cfg.WriteString("tarvo", "LoginServer" + std::to_string(i + 1), servers[i]);
    }
    if (loginUrl) cfg.WriteString("tarvo", "LoginUrl", *loginUrl);
    ASSERT_TRUE(cfg.Save(state.ConfigPath));
  }

  bool Login(std::string_view user = "alice", std::string_view password = "secret") {
    return ChkUser(state, user, password, reply, timeouts);
  }

  test::TempDir dir;
  TAppState state;
  LoginTimeouts timeouts;
  std::string reply;
};

// The first address is a port nothing listens on, so its connection is refused and the second
// server answers. LoginServer then records the server that answered.
TEST_F(ChkUserTest, UnreachableServerIsSkipped) {
  LoopbackServer good(LoopbackServer::Replying(LoopbackServer::Response(200, kYes)));
  const std::string dead = "http://127.0.0.1:" + std::to_string(test::UnusedPort());
  Configure({dead, good.Base()});
  EXPECT_TRUE(Login());
  EXPECT_EQ(reply, kYes);
  EXPECT_EQ(state.LoginServer, good.Base());
}

// A well-formed "no" reply is a verdict, not a failure. The second server is never contacted, and
// the refusal text is returned as the reply.
TEST_F(ChkUserTest, RefusalFromTheFirstServerIsFinal) {
  const std::string refusal = "1234no|msg,密码错误|";
  LoopbackServer first(LoopbackServer::Replying(LoopbackServer::Response(200, refusal, "text/html; charset=utf-8")));
  LoopbackServer second(LoopbackServer::Replying(LoopbackServer::Response(200, kYes)));
  Configure({first.Base(), second.Base()});
  EXPECT_FALSE(Login());
  EXPECT_EQ(reply, refusal);
  EXPECT_EQ(state.LoginServer, first.Base());
  EXPECT_EQ(second.Connections(), 0);
}

TEST_F(ChkUserTest, VerdictAndBodyDecoding) {
  const std::string gbk = *ConvertFromUtf8("1234yes|area,华东|", "GBK");
  struct Case {
    std::string contentType;
    std::string body;
    bool accepted;
    std::string text;  // replyText, UTF-8
  };
  // Each case gives the Content-Type, the raw body, the expected verdict and the expected UTF-8
  // reply. The verdict is read on decoded characters, not bytes. In the ISO-8859-1 case, "ab" plus
  // two bytes makes four characters, so the following "yes" is accepted.
  const std::vector<Case> cases = {
      {"", "1234yes", true, "1234yes"},
      {"text/plain", "1234YES", false, "1234YES"},
      {"", "123yes", false, "123yes"},
      {"", "1234ye", false, "1234ye"},
      {"", "", false, ""},
      // Characters, not bytes: four Chinese characters then the verdict.
      {"text/html; charset=UTF-8", "成功登录yes", true, "成功登录yes"},
      {"text/html; charset=GBK", gbk, true, "1234yes|area,华东|"},
      {"text/html;charset=\"gb2312\"", gbk, true, "1234yes|area,华东|"},
      // No charset, ISO-8859-1 or an unknown one: one character per byte.
      {"", "\xe9\xe9\xe9\xe9yes", true, "ééééyes"},
      {"text/html; charset=ISO-8859-1", "ab\xc3\xa9yes", true, "abÃ©yes"},
      {"text/html; charset=x-klingon", "\xc3\xa9", false, "Ã©"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contentType + " / " + c.text);
    LoopbackServer server(LoopbackServer::Replying(LoopbackServer::Response(200, c.body, c.contentType)));
    Configure({server.Base()});
    EXPECT_EQ(Login(), c.accepted);
    EXPECT_EQ(reply, c.text);
  }
}

// Both spellings of the proxy variable point at a server that would refuse. The login still
// succeeds and that server sees no connection, which shows ChkUser connects directly. The
// variables are removed before any expectation runs.
TEST_F(ChkUserTest, ProxyVariablesOfTheEnvironmentAreIgnored) {
  LoopbackServer proxy(LoopbackServer::Replying(LoopbackServer::Response(200, "1234no")));
  LoopbackServer server(LoopbackServer::Replying(LoopbackServer::Response(200, kYes)));
  Configure({server.Base()});
  ::setenv("http_proxy", proxy.Base().c_str(), 1);
  ::setenv("HTTP_PROXY", proxy.Base().c_str(), 1);
  const bool accepted = Login();
  ::unsetenv("http_proxy");
  ::unsetenv("HTTP_PROXY");
  EXPECT_TRUE(accepted);
  EXPECT_EQ(proxy.Connections(), 0);
}

// The name and password contain a space, the form delimiters &, = and +, a percent sign and UTF-8
// text. Each must be percent-encoded (the space as %20), with username sent before password.
TEST_F(ChkUserTest, FormIsPercentEncodedInOrder) {
  LoopbackServer server(LoopbackServer::Replying(LoopbackServer::Response(200, kYes)));
  Configure({server.Base()});
  EXPECT_TRUE(Login("张三 &=+", "p@ss/%中"));
  const std::string request = server.LastRequest();
  EXPECT_EQ(request.rfind("POST /radiusmanager/login/LoginFrom2.php HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
  EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4),
            "username=%E5%BC%A0%E4%B8%89%20%26%3D%2B&password=p%40ss%2F%25%E4%B8%AD");
}

// LoginUrl is a template in which every {LoginServer} is replaced by the chosen server's address;
// here it appears twice.
TEST_F(ChkUserTest, AddressTemplate) {
  LoopbackServer server(LoopbackServer::Replying(LoopbackServer::Response(200, kYes)));
  // Every placeholder is replaced.
  Configure({server.Base()}, "{LoginServer}/in?from={LoginServer}");
  EXPECT_TRUE(Login());
  EXPECT_EQ(server.LastRequest().rfind("POST /in?from=" + server.Base() + " HTTP/1.1\r\n", 0), 0u);

  // A server without its LoginServer<n> key is the built-in default address.
  IniFile cfg;
  cfg.WriteString("tarvo", "LoginServerCount", "1");
  cfg.WriteString("tarvo", "LoginUrl", server.Base() + "/in?s={LoginServer}");
  ASSERT_TRUE(cfg.Save(state.ConfigPath));
  EXPECT_TRUE(Login());
  EXPECT_EQ(state.LoginServer, kDefaultLoginServer);
  EXPECT_EQ(server.LastRequest().rfind("POST /in?s=" + std::string(kDefaultLoginServer) + " HTTP/1.1\r\n", 0), 0u);
}

// An empty, zero, negative or non-numeric LoginServerCount, or a missing configuration file, means
// no server at all. Login fails, leaves reply and state.LoginServer unchanged, and never contacts
// the trap listed as LoginServer1.
TEST_F(ChkUserTest, NoServerConfiguredMakesNoRequest) {
  LoopbackServer trap(LoopbackServer::Replying(LoopbackServer::Response(200, kYes)));
  for (const char* count : {"", "0", "-1", "many"}) {
    SCOPED_TRACE(count);
    IniFile cfg;
    if (*count) cfg.WriteString("tarvo", "LoginServerCount", count);
    cfg.WriteString("tarvo", "LoginServer1", trap.Base());
    ASSERT_TRUE(cfg.Save(state.ConfigPath));
    reply = "as passed";
    state.LoginServer = "before";
    EXPECT_FALSE(Login());
    EXPECT_EQ(reply, "as passed");
    EXPECT_EQ(state.LoginServer, "before");
  }
  state.ConfigPath = (dir / "missing").string();
  EXPECT_FALSE(Login());
  EXPECT_EQ(reply, "as passed");
  EXPECT_EQ(trap.Connections(), 0);
}

// Replies that are no usable answer: the attempt fails and the next server is asked.
TEST_F(ChkUserTest, UnusableAnswersMoveOnToTheNextServer) {
  // Serves only as the redirect target; its zero connection count at the end shows that redirects
  // are not followed.
  LoopbackServer trap(LoopbackServer::Replying(LoopbackServer::Response(200, kYes)));
  const std::string okHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
  struct Case {
    const char* what;
    LoopbackServer::Handler handler;
  };
  const std::vector<Case> cases = {
      {"status 500", LoopbackServer::Replying(LoopbackServer::Response(500, kYes))},
      {"redirect not followed", LoopbackServer::Replying("HTTP/1.1 302 Found\r\nLocation: " + trap.Base() +
                                                         "/\r\nContent-Length: 0\r\n\r\n")},
      {"silent server", [](const LoopbackServer::Connection& c) { c.HoldUntilPeerLeaves(); }},
      {"stalls after the head",
       [okHead](const LoopbackServer::Connection& c) {
         if (c.Send(okHead + "1234yes")) c.HoldUntilPeerLeaves();
       }},
      {"endless body",
       [okHead](const LoopbackServer::Connection& c) {
         // Stops by itself after 64 MiB so a client that never gives up fails instead of hanging.
         const std::string chunk(1 << 16, 'x');
         if (!c.Send(okHead + "1234yes")) return;
         // The loop also ends early once Send fails, which happens when the client has closed the
         // connection.
         for (int i = 0; i < 1024 && c.Send(chunk); ++i) {
         }
       }},
      {"declared length over 16 MiB",
       LoopbackServer::Replying("HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\n1234yes")},
      {"closed without a reply", [](const LoopbackServer::Connection&) {}},
      {"body shorter than declared", LoopbackServer::Replying("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n1234yes")},
      {"not HTTP", LoopbackServer::Replying("SSH-2.0-OpenSSH_9.2\r\n\r\n1234yes")},
      {"bad UTF-8", LoopbackServer::Replying(LoopbackServer::Response(200, "1234yes\xff", "text/html; charset=utf-8"))},
      {"bad GBK", LoopbackServer::Replying(LoopbackServer::Response(200, "1234yes\x81", "text/html; charset=gbk"))},
  };
  // A short timeout makes the silent and stalling cases fail quickly. Each bad server is tried
  // first alone, expecting kServerFailureText, and then ahead of a good server, expecting
  // fallback.
  timeouts.readMs = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackServer bad(c.handler);
    Configure({bad.Base()});
    reply.clear();
    EXPECT_FALSE(Login());
    EXPECT_EQ(reply, kServerFailureText);
    EXPECT_EQ(state.LoginServer, bad.Base());

    LoopbackServer good(LoopbackServer::Replying(LoopbackServer::Response(200, kYes)));
    Configure({bad.Base(), good.Base()});
    EXPECT_TRUE(Login());
    EXPECT_EQ(reply, kYes);
    EXPECT_EQ(state.LoginServer, good.Base());
  }
  EXPECT_EQ(trap.Connections(), 0);
}

// Exactly 16 MiB is accepted, while the case declaring one byte more is refused. The reply keeps
// every byte of the body.
TEST_F(ChkUserTest, BodyOfExactlySixteenMiBIsAccepted) {
  std::string body(std::size_t{16} << 20, 'x');
  body.replace(0, 7, "1234yes");
  // No length is declared, so the limit is checked while the body streams in.
  LoopbackServer server(LoopbackServer::Replying("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body));
  Configure({server.Base()});
  EXPECT_TRUE(Login());
  EXPECT_EQ(reply.size(), body.size());
}

// Runs a program without a shell; true when it exits with 0.
bool RunProgram(std::vector<std::string> args) {
  const pid_t pid = ::fork();
  // In the child: builds a null-terminated argv pointing into args and runs exec. _exit(127) runs
  // only when exec failed, and it skips the exit handlers the child copied from the test process.
  if (pid == 0) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  // True only when the fork succeeded, the child was reaped, and it exited normally with status 0.
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(ChkUserTest, HttpsChecksTheServerCertificate) {
  const std::string cert = (dir / "cert.pem").string();
  const std::string key = (dir / "key.pem").string();
  if (!RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
            "subjectAltName=IP:127.0.0.1", "-batch"})) {
    GTEST_SKIP() << "the openssl command cannot make a test certificate here";
  }
  httplib::SSLServer server(cert.c_str(), key.c_str());
  ASSERT_TRUE(server.is_valid());
  server.Post("/radiusmanager/login/LoginFrom2.php",
              [](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(kYes), "text/html"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });
  Configure({"https://127.0.0.1:" + std::to_string(port)});

  EXPECT_FALSE(Login());  // self-signed and not trusted
  EXPECT_EQ(reply, kServerFailureText);

  timeouts.caFile = cert;
  EXPECT_TRUE(Login());
  EXPECT_EQ(reply, kYes);

  // stop makes listen_after_bind return, so the serving thread can be joined before server is
  // destroyed.
  server.stop();
  serving.join();
}

}  // namespace
}  // namespace tarvo
