// The client's own login exchange and reply parsers against a running
// tarvo-service: what a user meets when logging in to the demo.
#include <gtest/gtest.h>

#include <cctype>

#include "account/LoginExchange.h"
#include "account/ReplyParser.h"
#include "core/IniFile.h"
#include "service/DemoData.h"
#include "tests/support/ReferenceService.h"
#include "tests/support/TempDir.h"

namespace tarvo {
namespace {

constexpr const char* kDemoPassword = "demo-Pass-7";

// One ReferenceService is shared by every test in the suite, started in SetUpTestSuite and deleted
// in TearDownTestSuite, while each test gets its own temporary directory and TAppState.
class LoginAgainstService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new test::ReferenceService();
    service_->AddDemo(kDemoPassword);
    // The password mixes form-reserved characters (&, =, +, % and space) with non-ASCII text, so
    // any encoding slip on the client's side shows up as a refusal.
    service_->AddUser({"玩家一", "p&ss=word 密码+%", "月卡", "2030-06-30", "1GB"});
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }

  void SetUp() override {
    // Both paths point into this test's directory; the config names the service as the only login
    // server, and the accepted-login test checks that this server answered.
    state.ConfigPath = (dir / "tvcfg").string();
    state.ServerListPath = (dir / "tvsv").string();
    IniFile cfg;
    cfg.WriteString("tarvo", "LoginServerCount", "1");
    cfg.WriteString("tarvo", "LoginServer1", service_->baseUrl());
    ASSERT_TRUE(cfg.Save(state.ConfigPath));
  }

  bool Login(std::string_view user, std::string_view password) {
    // Cleared first so a failure message shows only this attempt's reply.
    reply.clear();
    return ChkUser(state, user, password, reply, LoginTimeouts{5000, 10000, {}});
  }

  static test::ReferenceService* service_;
  test::TempDir dir;
  TAppState state;
  std::string reply;
};

test::ReferenceService* LoginAgainstService::service_ = nullptr;

TEST_F(LoginAgainstService, DemoLoginGivesTheSummaryAndEveryNode) {
  ASSERT_TRUE(Login("demo", kDemoPassword)) << reply;
  EXPECT_EQ(state.LoginServer, service_->baseUrl());

  ParseAccountSummary(state, reply);
  EXPECT_EQ(state.PackageName, "游戏加速年卡");
  EXPECT_EQ(state.TrafficLeft, "50GB");
  // The service sends a date and time; the client keeps the date.
  ASSERT_EQ(state.ExpiryDate.size(), 10u) << state.ExpiryDate;
  for (std::size_t i = 0; i < 10; ++i) {
    const char c = state.ExpiryDate[i];
    // Characters 4 and 7 must be dashes and the rest digits, as in 2030-06-30.
    EXPECT_TRUE(i == 4 || i == 7 ? c == '-' : std::isdigit(static_cast<unsigned char>(c)) != 0) << state.ExpiryDate;
  }

  ParseServerDirectory(state, reply);
  const IniFile tvsv = IniFile::Load(state.ServerListPath);
  const auto nodes = service::DemoNodes();
  std::vector<std::string> names;
  for (const auto& n : nodes) names.push_back(n.name);
  // ReadSection returns the key names of NASLIST in file order; each field has its own section
  // keyed by node name.
  EXPECT_EQ(tvsv.ReadSection("NASLIST"), names);  // the service's order is the list's order
  for (const auto& n : nodes) {
    EXPECT_EQ(tvsv.ReadString("NASLIST", n.name, "?"), n.ip) << n.name;
    EXPECT_EQ(tvsv.ReadString("NASINFO", n.name, "?"), n.info) << n.name;
    EXPECT_EQ(tvsv.ReadString("NASallow", n.name, "?"), std::to_string(n.allow)) << n.name;
    EXPECT_EQ(tvsv.ReadString("NASPORT", n.name, "?"), std::to_string(n.port)) << n.name;
    EXPECT_EQ(tvsv.ReadString("NASPROTO", n.name, "?"), n.proto) << n.name;
    EXPECT_EQ(tvsv.ReadString("NASVIP", n.name, "?"), n.vip ? "yes" : "no") << n.name;
    EXPECT_EQ(tvsv.ReadString("NASAREA", n.name, "?"), n.area) << n.name;
  }
  // Loads: 37 of 200 is 18.5, which rounds to the even 18; a node without a limit has none.
  EXPECT_EQ(tvsv.ReadString("NASFZ", "上海电信01", "?"), "18%");
  EXPECT_EQ(tvsv.ReadString("NASFZ", "北京联通03", "?"), "100%");
  EXPECT_EQ(tvsv.ReadString("NASFZ", "香港03", "?"), "-");
}

TEST_F(LoginAgainstService, VerdictsForRealAccounts) {
  const struct {
    const char* user;
    const char* password;
    bool accepted;
  } cases[] = {
      {"demo", kDemoPassword, true},
      {"demo", "demo-pass-7", false},  // passwords compare with case
      {"demo", "", false},
      {"nobody", kDemoPassword, false},
      {"玩家一", "p&ss=word 密码+%", true},  // reserved and non-ASCII characters survive the form
      {"玩家一", "p&ss=word 密码 %", false},
  };
  for (const auto& c : cases) {
    // Login returns the verdict; on a mismatch the reply is printed to show what the service sent.
    EXPECT_EQ(Login(c.user, c.password), c.accepted) << c.user << " / " << c.password << ": " << reply;
    if (!c.accepted) {
      // A wrong password and an unknown user get the same TVR:no reply, so the reply does not tell
      // the two apart.
      EXPECT_EQ(reply, "TVR:no") << c.user << " / " << c.password;
    }
  }
}

}  // namespace
}  // namespace tarvo
