#pragma once
// The reference account service, run for one test: a private database filled
// through the operator commands and `tarvo-service serve` on 127.0.0.1 at a free
// port, stopped and reaped when the object goes away.
//
//   tarvo::test::ReferenceService service;          // empty database, already serving
//   service.AddDemo("secret");                      // account "demo" + the twelve demo nodes
//   service.AddUser({"alice", "pw", "月卡", "2030-01-01", "10GB"});
//   post to service.loginUrl() or use service.baseUrl() as LoginServer1.
//
// The server opens its database per request, so accounts and nodes added after the
// start are served at once. Every failure throws std::runtime_error with the
// command's own message. A test target using this needs
// add_dependencies(<target> tarvo-service) so the executable is built first.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/UniqueFd.h"
#include "tests/support/TempDir.h"

namespace tarvo::test {

inline constexpr const char* kServiceTool = TARVO_BINARY_DIR "/service/tarvo-service";
inline constexpr const char* kServiceLoginPath = "/radiusmanager/login/LoginFrom2.php";

struct ReferenceAccount {
  std::string name;
  std::string password;
  std::string package;
  std::string expiry;
  std::string traffic;
};

struct ReferenceNode {
  std::string name;
  std::string ip;
  int port = 1723;
  std::string proto = "1234";
  std::string info;
  int allow = 0;
  int maxUsers = 100;
  int onlineUsers = 0;
  bool vip = false;
  std::string area;
};

struct ToolResult {
  int exitCode = -1;  // the exit status, or 128 + signal when killed
  std::string out;
  std::string err;
};

namespace detail {

using tarvo::UniqueFd;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

inline Pipe MakePipe() {
  int fds[2];
  // Close-on-exec: a child started by another thread must not hold our pipe ends.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// The input as a readable file (a memfd) so the child reads it at its own pace and
// a child that never reads it cannot block us or raise SIGPIPE.
inline UniqueFd InputFile(std::string_view input) {
  UniqueFd fd(::memfd_create("tarvo-service-input", MFD_CLOEXEC));
  if (fd.get() < 0) throw std::runtime_error("memfd_create failed");
  while (!input.empty()) {
    const ssize_t n = ::write(fd.get(), input.data(), input.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot write the command's input");
    input.remove_prefix(static_cast<std::size_t>(n));
  }
  ::lseek(fd.get(), 0, SEEK_SET);
  return fd;
}

// Starts the tool with the given descriptors as its standard input, output and
// error (-1: /dev/null for input, inherit for output and error). The child dies
// with the thread that started it, so a crashed test leaves no server behind.
inline pid_t Spawn(const std::vector<std::string>& args, int in, int out, int err) {
  std::vector<std::string> words{kServiceTool};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    if (in < 0) in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) ::dup2(in, 0);
    if (out >= 0) ::dup2(out, 1);
    if (err >= 0) ::dup2(err, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

inline int WaitExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads both pipes to their end without letting either fill up.
inline void Drain(int outFd, std::string& out, int errFd, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace detail

// Runs `tarvo-service args...` to its end with `input` on its standard input.
inline ToolResult RunServiceTool(const std::vector<std::string>& args, std::string_view input = {}) {
  detail::UniqueFd in = detail::InputFile(input);
  detail::Pipe out = detail::MakePipe();
  detail::Pipe err = detail::MakePipe();
  const pid_t pid = detail::Spawn(args, in.get(), out.write.get(), err.write.get());
  out.write.reset();
  err.write.reset();
  ToolResult result;
  detail::Drain(out.read.get(), result.out, err.read.get(), result.err);
  result.exitCode = detail::WaitExit(pid);
  return result;
}

class ReferenceService {
 public:
  // An initialised empty database and a running server.
  ReferenceService() : database_(dir_ / "service.db") {
    Run({"init", "--db", database_.string()});
    Start();
  }
  ReferenceService(const ReferenceService&) = delete;
  ReferenceService& operator=(const ReferenceService&) = delete;
  ~ReferenceService() { Stop(); }

  const std::string& baseUrl() const { return baseUrl_; }
  std::string loginUrl() const { return baseUrl_ + kServiceLoginPath; }
  int port() const { return port_; }
  const std::filesystem::path& databasePath() const { return database_; }

  void AddUser(const ReferenceAccount& a) {
    Run({"add-user", "--db", database_.string(), "--name", a.name, "--package", a.package, "--expiry", a.expiry,
         "--traffic", a.traffic},
        a.password + "\n");
  }

  void AddNode(const ReferenceNode& n) {
    Run({"add-node", "--db", database_.string(), "--name", n.name, "--ip", n.ip, "--port", std::to_string(n.port),
         "--proto", n.proto, "--info", n.info, "--allow", std::to_string(n.allow), "--max-users",
         std::to_string(n.maxUsers), "--online-users", std::to_string(n.onlineUsers), "--vip", n.vip ? "yes" : "no",
         "--area", n.area});
  }

  // The account "demo" with `password` and the twelve demo nodes (127.0.0.1-12,
  // regions 中国, 香港, 日本, 美国). Returns the command's output.
  std::string AddDemo(const std::string& password) {
    return Run({"demo", "--db", database_.string()}, password + "\n").out;
  }

  // Stops the server (SIGTERM, then SIGKILL after five seconds) and returns its
  // exit code; -1 when it was not running.
  int Stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    pid_t done = 0;
    while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
    output_.reset();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  ToolResult Run(const std::vector<std::string>& args, std::string_view input = {}) {
    ToolResult r = RunServiceTool(args, input);
    if (r.exitCode != 0)
      throw std::runtime_error("tarvo-service " + args.front() + " failed (" + std::to_string(r.exitCode) +
                               "): " + r.err);
    return r;
  }

  void Start() {
    detail::Pipe out = detail::MakePipe();
    pid_ = detail::Spawn({"serve", "--db", database_.string(), "--listen", "127.0.0.1:0"}, -1, out.write.get(), -1);
    out.write.reset();
    output_ = std::move(out.read);

    // The first line tells the port; the server prints nothing else.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (line.find('\n') == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd p{output_.get(), POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) == 0) {
        Stop();
        throw std::runtime_error("tarvo-service serve printed no port line in time");
      }
      char buf[256];
      const ssize_t n = ::read(output_.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int code = Stop();
        throw std::runtime_error("tarvo-service serve ended before listening (exit " + std::to_string(code) + ")");
      }
      line.append(buf, static_cast<std::size_t>(n));
    }
    constexpr std::string_view kPrefix = "listening on 127.0.0.1:";
    if (!line.starts_with(kPrefix)) {
      Stop();
      throw std::runtime_error("unexpected first line from tarvo-service serve: " + line);
    }
    port_ = std::stoi(line.substr(kPrefix.size()));
    baseUrl_ = "http://127.0.0.1:" + std::to_string(port_);
  }

  TempDir dir_;
  std::filesystem::path database_;
  pid_t pid_ = -1;
  detail::UniqueFd output_;
  int port_ = 0;
  std::string baseUrl_;
};

}  // namespace tarvo::test
