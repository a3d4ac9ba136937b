/*
 * Runs a scripted HTTP server on one background thread. The constructor binds a free loopback port
 * and starts Run, which accepts one connection at a time, reads the whole request, records it, and
 * hands a Connection to the test's handler. The handler writes raw bytes through Connection, whose
 * waits also watch an eventfd. The destructor writes that eventfd to wake every poll and then
 * joins the thread. A mutex guards the recorded request, which the server thread writes and the
 * test thread reads.
 */
#pragma once
// A one-connection-at-a-time HTTP server on 127.0.0.1 whose replies a test writes
// byte for byte, so it can misbehave in ways a real server library would not:
// stall, stream without end, close early, send garbage.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "core/TextCodec.h"

namespace tarvo::test {

// Sole owner of a descriptor; -1 means none, and the destructor closes only non-negative values.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Fills in the port and address in network byte order; port 0 lets bind choose a free port.
inline sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// A loopback port nothing listens on: bound once to learn a free number, then released.
inline std::uint16_t UnusedPort() {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr = Loopback(0);
  socklen_t len = sizeof addr;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("no free loopback port");
  }
  return ntohs(addr.sin_port);
}

class LoopbackServer {
 public:
  // One accepted connection, its request already read.
  class Connection {
   public:
    Connection(int fd, int stopFd, std::string request) : fd_(fd), stopFd_(stopFd), request_(std::move(request)) {}
    const std::string& request() const { return request_; }
    // False once the peer has gone (or the server stops).
    bool Send(std::string_view bytes) const {
      while (!bytes.empty()) {
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents) return false;
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
      }
      return true;
    }
    // Says nothing until the peer gives up (closes) or the server stops.
    void HoldUntilPeerLeaves() const {
      char buf[256];
      while (true) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
        if (::recv(fd_, buf, sizeof buf, 0) <= 0) return;
      }
    }

   private:
    int fd_;
    int stopFd_;
    std::string request_;
  };
  using Handler = std::function<void(const Connection&)>;

  explicit LoopbackServer(Handler handler)
      : handler_(std::move(handler)),
        listen_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
        stop_(::eventfd(0, EFD_CLOEXEC)) {
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    if (::bind(listen_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_.get(), 16) != 0 ||
        ::getsockname(listen_.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer() {
    const std::uint64_t one = 1;
    (void)!::write(stop_.get(), &one, sizeof one);
    thread_.join();
  }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int Connections() const { return connections_; }
  std::string LastRequest() const {
    std::lock_guard lock(mutex_);
    return lastRequest_;
  }

  // A complete reply with a length and the given head fields.
  static std::string Response(int status, std::string_view body, std::string_view contentType = {}) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
    if (!contentType.empty()) out.append("Content-Type: ").append(contentType).append("\r\n");
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
  }
  // The returned handler sends the bytes once and returns, after which Run closes the connection.
  static Handler Replying(std::string bytes) {
    return [bytes = std::move(bytes)](const Connection& c) { c.Send(bytes); };
  }

 private:
  bool Stopping() const {
    pollfd fd{stop_.get(), POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0;
  }

  // Head up to the blank line, then as many body bytes as Content-Length names.
  std::string ReadRequest(int fd) const {
    std::string req;
    std::size_t need = std::string::npos;
    char buf[4096];
    while (need == std::string::npos || req.size() < need) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {stop_.get(), POLLIN, 0}};
      if (::poll(fds, 2, 5000) <= 0 || fds[1].revents) break;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.append(buf, static_cast<std::size_t>(n));
      const std::size_t headEnd = req.find("\r\n\r\n");
      if (need == std::string::npos && headEnd != std::string::npos) {
        const std::string head = AsciiLower(req.substr(0, headEnd));
        const std::size_t cl = head.find("\r\ncontent-length:");
        need = headEnd + 4 + (cl == std::string::npos ? 0 : std::stoul(head.substr(cl + 17)));
      }
    }
    return req;
  }

  void Run() {
    while (true) {
      pollfd fds[2] = {{listen_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
      // A failed accept is skipped and polling resumes.
      UniqueFd conn(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (conn.get() < 0) continue;
      // Counted before the request is read, so a client that connects and sends nothing still
      // counts.
      ++connections_;
      std::string request = ReadRequest(conn.get());
      {
        std::lock_guard lock(mutex_);
        lastRequest_ = request;
      }
      handler_(Connection(conn.get(), stop_.get(), std::move(request)));
      // A stop requested while the handler ran ends the thread here, without accepting another
      // connection.
      if (Stopping()) return;
    }
  }

  Handler handler_;
  UniqueFd listen_;
  UniqueFd stop_;
  std::uint16_t port_ = 0;
  // Atomic because the test thread reads it while the server thread increments it.
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::string lastRequest_;
  std::thread thread_;
};

}  // namespace tarvo::test
