#pragma once
// The HTTP side of the service: the login endpoint and the web pages, served by
// cpp-httplib's thread pool. Each login opens the database read-only for its own
// request, so the operator's commands may add accounts and nodes meanwhile.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace httplib {
class Server;
}

namespace tarvo::service {

// The address the client posts its login form to.
inline constexpr std::string_view kLoginPath = "/radiusmanager/login/LoginFrom2.php";

class ServiceServer {
 public:
  explicit ServiceServer(std::filesystem::path database);
  ServiceServer(const ServiceServer&) = delete;
  ServiceServer& operator=(const ServiceServer&) = delete;
  ~ServiceServer();

  // Binds to host:port; port 0 takes a free one. The bound port, or nullopt.
  std::optional<int> Bind(const std::string& host, int port);
  // Serves until Stop; false when the listening socket failed.
  bool Run();
  // Ends Run from another thread. Only effective once Run has started (IsRunning).
  void Stop();
  bool IsRunning() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::filesystem::path database_;
};

}  // namespace tarvo::service
