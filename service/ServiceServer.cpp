#include "service/ServiceServer.h"

#include <httplib.h>

#include "core/TextCodec.h"
#include "service/AccountStore.h"
#include "service/FormBody.h"
#include "service/LoginReply.h"
#include "service/PasswordHash.h"
#include "service/WebPages.h"

namespace tarvo::service {

namespace {

constexpr std::string_view kReplyType = "text/plain; charset=UTF-8";
// A login form is two short fields; anything much larger is not one.
constexpr std::size_t kMaxBody = 64 * 1024;

bool IsFormPost(const httplib::Request& req) {
  const std::string type = AsciiLower(req.get_header_value("Content-Type"));
  constexpr std::string_view kForm = "application/x-www-form-urlencoded";
  return type.starts_with(kForm) && (type.size() == kForm.size() || type[kForm.size()] == ';');
}

// Only the form body counts: fields in the address would put passwords into
// addresses, and the client never sends them there.
std::string LoginReplyFor(const httplib::Request& req, const std::filesystem::path& database) {
  if (!IsFormPost(req)) return RefusedReply();
  const auto fields = ParseFormBody(req.body);
  if (!fields) return RefusedReply();
  const auto name = FormValue(*fields, "username");
  const auto password = FormValue(*fields, "password");
  if (!name || !password) return RefusedReply();

  const AccountStore store = AccountStore::Open(database, AccountStore::OpenMode::kReadOnly);
  const auto account = store.FindAccount(*name);
  if (!account || !VerifyPassword(account->passwordHash, *password)) return RefusedReply();
  return AcceptedReply(*account, store.Nodes());
}

}  // namespace

ServiceServer::ServiceServer(std::filesystem::path database)
    : server_(std::make_unique<httplib::Server>()), database_(std::move(database)) {
  server_->set_payload_max_length(kMaxBody);

  server_->Post(std::string(kLoginPath), [this](const httplib::Request& req, httplib::Response& res) {
    try {
      res.set_content(LoginReplyFor(req, database_), std::string(kReplyType));
      res.status = 200;
    } catch (const std::exception&) {
      // A database the service cannot read is its own fault, not a refusal of the
      // account: an error status makes the client try its next login server.
      res.status = 503;
      res.set_content("service unavailable", std::string(kReplyType));
    }
  });

  const auto page = [](const httplib::Request& req, httplib::Response& res) {
    if (auto html = WebPage(req.path, req.params)) {
      res.set_content(*html, std::string(kHtmlType));
    } else {
      res.status = 404;
      res.set_content(NotFoundPage(), std::string(kHtmlType));
    }
  };
  for (const char* path : {"/", "/gonggao.html", "/member.php", "/home.php", "/forum-48-1.html", "/forum-38-1.html"})
    server_->Get(path, page);

  server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.status == 404 && res.body.empty()) res.set_content(NotFoundPage(), std::string(kHtmlType));
  });
}

ServiceServer::~ServiceServer() = default;

std::optional<int> ServiceServer::Bind(const std::string& host, int port) {
  if (port == 0) {
    const int bound = server_->bind_to_any_port(host);
    if (bound <= 0) return std::nullopt;
    return bound;
  }
  if (!server_->bind_to_port(host, port)) return std::nullopt;
  return port;
}

bool ServiceServer::Run() { return server_->listen_after_bind(); }

void ServiceServer::Stop() { server_->stop(); }

bool ServiceServer::IsRunning() const { return server_->is_running(); }

}  // namespace tarvo::service
