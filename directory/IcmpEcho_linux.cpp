// ICMP echo over an IPv4 ICMP socket, and the host-name resolver of the probes.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
// After <netinet/in.h>, which it defers to for the shared definitions.
#include <linux/icmp.h>  // ICMP_FILTER

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "directory/IcmpEcho.h"

#include "core/UniqueFd.h"

namespace tarvo {
namespace {

constexpr std::uint8_t kEchoReply = 0;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::size_t kIcmpHeaderSize = 8;

using Socket = UniqueFd;

// RFC 1071 internet checksum; a packet that carries a correct checksum sums to 0.
std::uint16_t InternetChecksum(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += (std::uint32_t{bytes[i]} << 8) | bytes[i + 1];
  if (size % 2 != 0) sum += std::uint32_t{bytes[size - 1]} << 8;
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum & 0xffff);
}

std::uint16_t ReadBigEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

void WriteBigEndian16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value >> 8);
  p[1] = static_cast<std::uint8_t>(value & 0xff);
}

std::string FormatDotted(const in_addr& address) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&address.s_addr);
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  return text;
}

class LinuxIcmpEchoClient final : public IcmpEchoClient {
 public:
  LinuxIcmpEchoClient() { Open(); }

  EchoOutcome Ping(std::string_view address, std::string_view data, std::uint16_t sequence,
                   int timeoutMs) override {
    EchoOutcome outcome;
    if (!socket_.valid()) Open();  // e.g. the process was out of descriptors before
    sockaddr_in target{};
    target.sin_family = AF_INET;
    if (!socket_.valid() || address.empty() || address.size() > 15 ||
        ::inet_pton(AF_INET, std::string(address).c_str(), &target.sin_addr) != 1) {
      outcome.kind = EchoOutcome::Kind::SendFailed;
      return outcome;
    }

    std::vector<std::uint8_t> request(kIcmpHeaderSize);
    request.insert(request.end(), data.begin(), data.end());
    request[0] = kEchoRequest;
    WriteBigEndian16(&request[4], identifier_);
    WriteBigEndian16(&request[6], sequence);
    WriteBigEndian16(&request[2], InternetChecksum(request.data(), request.size()));

    // The sequence number is the same for every request of a probe, so a reply
    // that came in after the previous request had timed out must not be taken
    // for the answer to this one.
    DiscardQueued();

    const auto start = std::chrono::steady_clock::now();
    if (::sendto(socket_.get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                 sizeof target) != static_cast<ssize_t>(request.size())) {
      outcome.kind = EchoOutcome::Kind::SendFailed;
      return outcome;
    }

    const auto deadline = start + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) break;
      // Round the wait up so that a sub-millisecond rest does not spin.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
      pollfd pfd{socket_.get(), POLLIN, 0};
      const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno != EINTR) break;
      if (ready <= 0) continue;

      sockaddr_in from{};
      socklen_t fromSize = sizeof from;
      const ssize_t got = ::recvfrom(socket_.get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromSize);
      if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
        break;
      }
      if (!IsOurReply(static_cast<std::size_t>(got), data, sequence)) continue;

      const auto elapsed = std::chrono::steady_clock::now() - start;
      outcome.kind = EchoOutcome::Kind::Reply;
      outcome.fromAddress = FormatDotted(from.sin_addr);
      outcome.roundTripMs =
          static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
      return outcome;
    }
    outcome.kind = EchoOutcome::Kind::TimedOut;
    return outcome;
  }

 private:
  void Open() {
    Socket raw(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (raw.valid()) {
      // A raw socket sees every ICMP packet the host receives; let the kernel
      // drop all but echo replies before they reach us.
      icmp_filter filter{~(1U << kEchoReply)};
      ::setsockopt(raw.get(), SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
      socket_ = std::move(raw);
      isRaw_ = true;
      // Distinct for every socket open in this process at the same time, since
      // their descriptor numbers differ; the pid tells processes apart.
      identifier_ = static_cast<std::uint16_t>((::getpid() ^ socket_.get()) & 0xffff);
      return;
    }
    if (errno != EPERM && errno != EACCES) return;
    // The "ping" socket: the kernel picks the identifier and hands this socket
    // only the replies that carry it, without the IP header.
    Socket datagram(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (!datagram.valid()) return;
    socket_ = std::move(datagram);
    isRaw_ = false;
  }

  void DiscardQueued() {
    while (::recv(socket_.get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT) >= 0) {
    }
  }

  bool IsOurReply(std::size_t size, std::string_view data, std::uint16_t sequence) const {
    const std::uint8_t* packet = buffer_.data();
    if (isRaw_) {
      // Raw sockets deliver the IPv4 header in front of the ICMP message.
      if (size < 20 || (packet[0] >> 4) != 4) return false;
      const std::size_t headerSize = std::size_t{packet[0] & 0x0fU} * 4;
      if (headerSize < 20 || size < headerSize) return false;
      packet += headerSize;
      size -= headerSize;
    }
    if (size != kIcmpHeaderSize + data.size()) return false;
    if (packet[0] != kEchoReply || packet[1] != 0) return false;  // skips our own request on loopback
    if (isRaw_ && ReadBigEndian16(packet + 4) != identifier_) return false;
    if (ReadBigEndian16(packet + 6) != sequence) return false;
    if (std::memcmp(packet + kIcmpHeaderSize, data.data(), data.size()) != 0) return false;
    // Raw sockets get the packet before the kernel's own ICMP checks.
    return InternetChecksum(packet, size) == 0;
  }

  Socket socket_;
  bool isRaw_ = false;
  std::uint16_t identifier_ = 0;
  std::array<std::uint8_t, 65536> buffer_{};
};

}  // namespace

std::unique_ptr<IcmpEchoClient> MakeIcmpEchoClient() { return std::make_unique<LinuxIcmpEchoClient>(); }

std::optional<std::string> ResolveAddress(std::string_view host) {
  // 255 bytes is what a host name can hold; a NUL would cut the name short.
  if (host.size() > 255 || host.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string name(host);

  // Numeric texts need no name server. inet_aton also takes the short and
  // octal forms ("127.1", "010.0.0.1") the way the classic resolver does.
  in_addr numeric{};
  if (::inet_pton(AF_INET, name.c_str(), &numeric) == 1 || ::inet_aton(name.c_str(), &numeric) != 0)
    return FormatDotted(numeric);

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address instead of one per socket type
  addrinfo* found = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET && entry->ai_addr != nullptr && entry->ai_addrlen >= sizeof(sockaddr_in))
      return FormatDotted(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
  }
  return std::nullopt;
}

}  // namespace tarvo
