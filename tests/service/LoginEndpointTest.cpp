// The login endpoint and web pages of a running tarvo-service, over real HTTP.
#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/support/ReferenceService.h"

namespace tarvo::test {
namespace {

// The content type of the client's form posts; the endpoint accepts it with or without a charset
// parameter.
constexpr const char* kForm = "application/x-www-form-urlencoded";

class LoginEndpoint : public ::testing::Test {
 protected:
  // The two nodes cover both sides of several fields: VIP yes and no, allow 0 and -1, a limit of
  // 200 and of 0. Their info values carry a comma, a space and an underscore.
  static void SetUpTestSuite() {
    service_ = new ReferenceService();
    service_->AddUser({"玩家一", "p&ss=word 密码", "游戏加速月卡", "2030-06-30 23:59:59", "12.5GB"});
    service_->AddNode({"香港01", "10.0.0.1", 1723, "12", "香港专线, 低延迟", 0, 200, 25, true, "香港"});
    service_->AddNode({"东京02", "10.0.0.2", 1194, "34", "维护_中", -1, 0, 0, false, "日本"});
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }

  // Posts a raw body so tests control its encoding and content type exactly; each call makes a new
  // client.
  static httplib::Result Post(const std::string& body, const char* type = kForm) {
    httplib::Client client(service_->baseUrl());
    return client.Post(kServiceLoginPath, body, type);
  }

  static ReferenceService* service_;
};

ReferenceService* LoginEndpoint::service_ = nullptr;

TEST_F(LoginEndpoint, AcceptedLoginCarriesSummaryAndDirectory) {
  httplib::Client client(service_->baseUrl());
  // httplib form-encodes the values, the way the client does.
  const auto res = client.Post(kServiceLoginPath, httplib::Params{{"username", "玩家一"}, {"password", "p&ss=word 密码"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=UTF-8");
  // Reply shape: TVR:yes, then account fields as key,value pairs split by |, then |_ and the
  // nodes, split by ; with their fields split by |. Values go out as stored, so the comma in
  // 香港01's info appears unescaped.
  EXPECT_EQ(res->body,
            "TVR:yes|srvname,游戏加速月卡|expiration,2030-06-30 23:59:59|comblimit,12.5GB|_"
            "nasname,香港01|IP,10.0.0.1|port,1723|proto,12|info,香港专线, 低延迟|allow,0|maxusers,200|"
            "onlineusers,25|VIP,yes|area,香港;"
            "nasname,东京02|IP,10.0.0.2|port,1194|proto,34|info,维护_中|allow,-1|maxusers,0|"
            "onlineusers,0|VIP,no|area,日本");
}

TEST_F(LoginEndpoint, FormEncodingVariantsAreAccepted) {
  // The registered user's name and password, percent-encoded as UTF-8 bytes.
  const std::string user = "username=%E7%8E%A9%E5%AE%B6%E4%B8%80";
  const std::string pass = "password=p%26ss%3Dword%20%E5%AF%86%E7%A0%81";
  // Lowercase hex escapes and + for the space are accepted the same way.
  const std::string passPlus = "password=p%26ss%3dword+%e5%af%86%e7%a0%81";
  // Field order does not matter, and an unknown extra field is ignored.
  for (const std::string& body : {user + "&" + pass, pass + "&" + user, user + "&" + passPlus + "&remember=1"}) {
    const auto res = Post(body);
    ASSERT_TRUE(res) << body;
    // Characters 4 to 6 of an accepted reply read yes, right after the TVR: prefix.
    EXPECT_EQ(res->body.substr(4, 3), "yes") << body;
  }
  const auto typed = Post(user + "&" + pass, "application/x-www-form-urlencoded; charset=UTF-8");
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->body.substr(4, 3), "yes");
}

TEST_F(LoginEndpoint, EverythingElseIsTheRefusalReply) {
  const std::string user = "username=%E7%8E%A9%E5%AE%B6%E4%B8%80";
  const struct {
    std::string body;
    const char* type;
    const char* why;
  } cases[] = {
      {user + "&password=wrong", kForm, "wrong password"},
      {user + "&password=", kForm, "empty password"},
      {"username=nobody&password=p%26ss%3Dword%20%E5%AF%86%E7%A0%81", kForm, "unknown user"},
      {user, kForm, "no password field"},
      {"password=p%26ss%3Dword%20%E5%AF%86%E7%A0%81", kForm, "no username field"},
      {"", kForm, "empty body"},
      {user + "&password=p%26ss%3Dword%20%E5%AF%86%E7%A0%8", kForm, "broken escape"},
      {"\xff\xfegarbage&&==", kForm, "garbage"},
      {user + "&password=p%26ss%3Dword%20%E5%AF%86%E7%A0%81", "text/plain", "not a form"},
      {user + "&password=p%26ss%3Dword%20%E5%AF%86%E7%A0%81", "application/x-www-form-urlencodedX", "not a form"},
  };
  // Each of these refusals is HTTP 200 with the TVR:no body rather than an error status, so the
  // client parses a single reply form for all of them.
  for (const auto& c : cases) {
    const auto res = Post(c.body, c.type);
    ASSERT_TRUE(res) << c.why;
    EXPECT_EQ(res->status, 200) << c.why;
    EXPECT_EQ(res->body, "TVR:no") << c.why;
  }

  // Fields in the address do not count, only the posted form.
  httplib::Client client(service_->baseUrl());
  // Credentials only in the query string, with an empty form body, are refused.
  const auto res = client.Post(std::string(kServiceLoginPath) +
                                   "?username=%E7%8E%A9%E5%AE%B6%E4%B8%80&password=p%26ss%3Dword%20%E5%AF%86%E7%A0%81",
                               "", kForm);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "TVR:no");
}

TEST_F(LoginEndpoint, OversizedBodyIsRejectedAndTheServerCarriesOn) {
  // A password of 1 << 20 = 1048576 bytes makes the body too large and is answered with status
  // 413.
  const auto res = Post("username=x&password=" + std::string(1 << 20, 'a'));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  // The next request is answered normally, so the oversized one did not stop the server.
  const auto after = Post("username=nobody&password=x");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, "TVR:no");
}

TEST_F(LoginEndpoint, WebPagesAreServedAsUtf8Html) {
  const struct {
    const char* path;
    const char* title;
  } pages[] = {
      {"/", "Tarvo网络加速器"},
      {"/gonggao.html", "公告"},
      {"/member.php?mod=register", "注册新用户"},
      {"/member.php?mod=logging&action=login&viewlostpw=1", "找回密码"},
      {"/home.php", "用户中心"},
      {"/forum-48-1.html", "意见建议"},
      {"/forum-38-1.html", "常见问题"},
  };
  httplib::Client client(service_->baseUrl());
  // Each page must be UTF-8 HTML whose title element holds the expected text.
  for (const auto& p : pages) {
    const auto res = client.Get(p.path);
    ASSERT_TRUE(res) << p.path;
    EXPECT_EQ(res->status, 200) << p.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=UTF-8") << p.path;
    EXPECT_NE(res->body.find(std::string("<title>") + p.title + "</title>"), std::string::npos) << p.path;
  }
  // Near misses do not match: member.php needs a known mod, the dot in gonggao.html is literal,
  // and home.php takes no extra path segment.
  for (const char* missing : {"/member.php", "/member.php?mod=logging", "/gonggaoXhtml", "/nothing", "/home.php/x"}) {
    const auto res = client.Get(missing);
    ASSERT_TRUE(res) << missing;
    EXPECT_EQ(res->status, 404) << missing;
    EXPECT_NE(res->body.find("页面不存在"), std::string::npos) << missing;
  }
}

}  // namespace
}  // namespace tarvo::test
